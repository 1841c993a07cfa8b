#!/usr/bin/env python3
"""Writes the reference songs and the small XI set of tests/reference/data.

The inputs are committed; run this only to recreate them. Every song is deterministic (fixed
seeds), every XI file is tiny, so the stored modules stay small.
"""
import random
import struct
import sys
from pathlib import Path

out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "data")


def varlen(v):
    b = [v & 0x7F]
    v >>= 7
    while v:
        b.insert(0, 0x80 | (v & 0x7F))
        v >>= 7
    return bytes(b)


def track(events):
    """events: (absolute tick, bytes); sorted stably by tick, then an end of track."""
    body = b""
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += varlen(tick - now) + data
        now = tick
    body += varlen(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def smf(tracks, division, fmt=1):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def tempo(us):
    return b"\xff\x51\x03" + us.to_bytes(3, "big")


def conductor(rng, ticks, changes):
    ev = [(0, b"\xff\x03\x04Song"), (0, b"\xff\x58\x04\x04\x02\x18\x08"), (0, tempo(500000))]
    for _ in range(changes):
        ev.append((rng.randrange(ticks), tempo(rng.randrange(250000, 1200000))))
    return track(ev)


def voice(rng, channel, ticks, division, notes, lo, hi, controllers=True):
    """A channel's track: programs, controllers, wheel, overlapping notes, some zero velocities."""
    ch = channel - 1
    ev = [(0, bytes([0xC0 | ch, rng.randrange(128)]))]
    for _ in range(notes):
        t = rng.randrange(ticks)
        key = rng.randrange(lo, hi)
        vel = rng.choice([0, 1, 40, 90, 127]) if rng.random() < 0.1 else rng.randrange(30, 128)
        length = rng.choice([division // 8, division // 4, division // 2, division, 3 * division])
        ev.append((t, bytes([0x90 | ch, key, vel])))
        ev.append((t + length, bytes([0x80 | ch, key, 64])))
    if controllers:
        for _ in range(notes // 2):
            t = rng.randrange(ticks)
            roll = rng.random()
            if roll < 0.6:
                cc = rng.choice([1, 7, 10, 11, 64])
                ev.append((t, bytes([0xB0 | ch, cc, rng.randrange(128)])))
            elif roll < 0.9:
                v = rng.randrange(16384)
                ev.append((t, bytes([0xE0 | ch, v & 0x7F, v >> 7])))
            else:
                ev.append((t, bytes([0xC0 | ch, rng.randrange(128)])))
    return track(ev)


def dense():
    """Eight channels and drums over 12 bars at 96 ticks: every event type, tempo changes."""
    rng = random.Random(1)
    division, ticks = 96, 96 * 4 * 12
    tracks = [conductor(rng, ticks, 6)]
    for channel in (1, 2, 3, 4, 5, 6, 7, 8):
        tracks.append(voice(rng, channel, ticks, division, 60, 24, 100))
    tracks.append(voice(rng, 10, ticks, division, 120, 35, 82, controllers=False))
    return smf(tracks, division)


def wide():
    """Sixteen channels at once, chords, keys out of the module's range, 480 ticks a quarter."""
    rng = random.Random(2)
    division, ticks = 480, 480 * 4 * 6
    tracks = [conductor(rng, ticks, 2)]
    for channel in range(1, 17):
        tracks.append(voice(rng, channel, ticks, division, 40, 0, 128))
    return smf(tracks, division)


def triplets():
    """Triplet and swing timing between rows, one channel, a long held note and a rest."""
    rng = random.Random(3)
    division = 120
    ev = [(0, b"\xc0\x05")]
    t = 0
    for bar in range(8):
        for step in range(12):
            tick = t + step * division // 3 + rng.choice([0, 7, 13])
            key = 48 + (bar * 5 + step * 3) % 36
            ev.append((tick, bytes([0x90, key, 100])))
            ev.append((tick + division // 4, bytes([0x80, key, 0])))
        t += 4 * division
    ev.append((t, b"\x90\x3c\x50"))
    ev.append((t + 8 * division, b"\x80\x3c\x00"))
    return smf([conductor(rng, t, 1), track(ev)], division)


def xi(name, samples, keymap=None):
    """An XI file: samples are (name, 8-bit bytes, loop kind); keymap gives each key's sample."""
    head = b"Extended Instrument: " + name.encode().ljust(22, b"\0") + b"\x1a"
    head += b"FastTracker v2.00   " + struct.pack("<H", 0x0102)
    head += bytes(keymap or [0] * 96)
    env = [(0, 64), (10, 48), (40, 32), (80, 0)]
    head += b"".join(struct.pack("<HH", x, y) for x, y in env).ljust(48, b"\0")
    head += bytes(48)
    head += bytes([len(env), 0, 1, 0, 0, 0, 0, 0, 0b011, 0, 0, 0, 0, 0])
    head += struct.pack("<H", 256) + bytes(22)
    head += struct.pack("<H", len(samples))
    headers = b""
    data = b""
    for sname, raw, loop in samples:
        headers += struct.pack("<III", len(raw), len(raw) // 4 if loop else 0,
                               len(raw) // 2 if loop else 0)
        headers += bytes([48, 0, loop, 128, 0, 0]) + sname.encode().ljust(22, b"\0")
        prev = 0
        for b in raw:  # delta-coded, as the file stores sample data
            data += bytes([(b - prev) & 0xFF])
            prev = b
    return head + headers + data


def wave(n, period, shape):
    out = []
    for i in range(n):
        p = (i % period) / period
        v = {"square": 60 if p < 0.5 else -60, "saw": int(120 * p) - 60,
             "tri": int(240 * p) - 60 if p < 0.5 else 180 - int(240 * p)}[shape]
        out.append(v & 0xFF)
    return out


def write_set(folder):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "square.xi").write_bytes(xi("Square", [("sq", wave(128, 32, "square"), 1)]))
    (folder / "saw.xi").write_bytes(xi("Saw", [("saw", wave(96, 24, "saw"), 1)]))
    (folder / "tri.xi").write_bytes(xi("Tri", [("tri", wave(64, 16, "tri"), 0)]))
    keymap = [0] * 96
    for key in range(96):
        keymap[key] = (key // 3) % 4
    kit = [("k%d" % s, wave(80 + 16 * s, 5 + s, "saw"), 0) for s in range(4)]
    (folder / "kit.xi").write_bytes(xi("Kit", kit, keymap))
    lines = ["[Patches]"]
    files = ["square.xi", "saw.xi", "tri.xi"]
    for p in range(128):
        mapped = p < 100
        lines.append("Name%d=%s" % (p, "Program %d" % p if mapped else ""))
        lines.append("Inst%d=%s" % (p, files[p % 3] if mapped else ""))
    lines += ["DrumChan=10", "DrumInst=kit.xi", ""]
    (folder / "set.mxp").write_text("\n".join(lines))


songs = out / "songs"
songs.mkdir(parents=True, exist_ok=True)
(songs / "dense.mid").write_bytes(dense())
(songs / "wide.mid").write_bytes(wide())
(songs / "triplets.mid").write_bytes(triplets())
write_set(out / "set")
