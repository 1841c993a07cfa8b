#include "midi/song_scan.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "midi/format1_image.h"
#include "midi/midi_file.h"
#include "midi/track_tokens.h"

namespace {
// An event's place in time order: its tick, then its place in the file.
struct When {
  uint32_t tick;
  uint64_t order;
  bool operator<(const When& o) const { return tick != o.tick ? tick < o.tick : order < o.order; }
};

struct ProgramChange {
  When when;
  uint8_t program;
};

// One pass over the file's events in file order, handing each channel message and tempo
// change to `take` with its place in time; false with midiError set where the reader fails.
class Pass {
public:
  Pass(const std::string& path, const Extensions& x) : path_(path), x_(x) {}

  template <typename Take>
  bool run(SongScan& s, Take take) {
    auto in = std::make_unique<ByteReader>();
    bool split = false;
    if (int16_t code = openMidiSource(*in, path_.c_str(), x_.on(Ext::Format0), split)) {
      return fail(code);
    }
    if (!readHeader(*in, s)) return false;
    if (split) s.format = 0;
    uint64_t order = 0;
    for (uint16_t track = 0; track < s.tracks; ++track) {
      char tag[4];
      in->read(tag, sizeof tag);
      in->u32be();  // the chunk length: the track ends at its end-of-track event instead
      if (!in->ok() || std::memcmp(tag, "MTrk", 4) != 0) return fail(kMidiTrackExpected);
      TrackTokenizer tokens(*in);
      uint32_t tick = 0;
      for (bool done = false; !done;) {
        TrackToken t;
        if (!tokens.next(t)) return fail(kMidiTrackExpected);
        tick += t.delta;
        if (!event(*in, t, When{tick, order++}, take, done)) return false;
      }
      s.lengthTicks = std::max<uint64_t>(s.lengthTicks, tick);
    }
    if (split) s.tracks = 1;
    return true;
  }

private:
  static bool fail(int16_t code) {
    setMidiError(code);
    return false;
  }

  static bool readHeader(ByteReader& in, SongScan& s) {
    char tag[4];
    in.read(tag, sizeof tag);
    in.u32be();
    s.format = in.u16be();
    s.tracks = in.u16be();
    s.division = in.u16be();
    if (!in.ok() || std::memcmp(tag, "MThd", 4) != 0) return fail(kMidiNotMidi);
    if (s.format != 1) return fail(kMidiNotFormat1);
    if (s.division == 0 || (s.division & 0x8000)) return fail(kMidiBadDivision);
    return true;
  }

  template <typename Take>
  static bool event(ByteReader& in, const TrackToken& t, When when, Take& take, bool& done) {
    switch (t.kind) {
      case TokenKind::Channel: take(t, when, 0); break;
      case TokenKind::Orphan: break;
      case TokenKind::SysEx: in.skip(t.length); break;
      case TokenKind::Meta:
        if (t.metaType == 0x2F) done = true;
        if (t.metaType != 0x51) {
          in.skip(t.length);
          break;
        }
        {
          uint32_t micros = uint32_t{in.u8()} << 16;
          micros |= uint32_t{in.u8()} << 8;
          micros |= in.u8();
          if (in.ok()) take(t, when, micros);
        }
        break;
      case TokenKind::UnknownMeta:
        setMidiErrorMeta(t.metaType);
        return fail(kMidiUnknownMeta);
      case TokenKind::BadStatus:
        setMidiErrorMeta(t.status);
        return fail(kMidiUnknownEvent);
    }
    return in.ok() || fail(kMidiTrackExpected);
  }

  const std::string& path_;
  const Extensions& x_;
};

double secondsOf(const SongScan& s) {
  if (s.division == 0) return 0;
  double seconds = 0;
  uint64_t at = 0;
  double perTick = 500000.0 / s.division / 1e6;
  for (const TempoChange& t : s.tempos) {
    uint64_t upTo = std::min(t.tick, s.lengthTicks);
    seconds += static_cast<double>(upTo - std::min(at, upTo)) * perTick;
    at = std::max(at, upTo);
    perTick = t.microsPerQuarter / static_cast<double>(s.division) / 1e6;
  }
  return seconds + static_cast<double>(s.lengthTicks - std::min(at, s.lengthTicks)) * perTick;
}

bool isNote(const TrackToken& t) { return t.type == 9 && t.data2 != 0; }

// The changes kept stay within the reader's budget in bytes, vectors growing by doubling.
std::size_t maxScanChanges(const Extensions& x) {
  return uint64_t{gridEntryBudget(x)} * kGridEntryCost / sizeof(ProgramChange) / 2;
}
}  // namespace

// The first pass counts notes and drum keys and keeps the tempo and program changes; the
// program of each note is known only once every track is read (a program change may stand in a
// later track), so a second pass looks it up when any channel with notes changes programs.
std::optional<SongScan> scanSong(const std::string& path, int drumChannel, const Extensions& x) {
  SongScan s;
  Pass pass(path, x);
  std::vector<std::pair<When, uint32_t>> tempos;
  std::array<std::vector<ProgramChange>, 16> programs;
  std::size_t kept = 0;
  const std::size_t budget = maxScanChanges(x);
  bool overBudget = false;
  auto first = [&](const TrackToken& t, When when, uint32_t micros) {
    if (isNote(t) && t.kind == TokenKind::Channel) {
      ChannelUse& use = s.channels[t.channel - 1];
      ++use.notes;
      if (t.channel == drumChannel) use.drumKeys.insert(t.data1);
      return;
    }
    bool tempo = t.kind == TokenKind::Meta;
    if (!tempo && t.type != 12) return;
    if (kept == budget) {
      overBudget = true;
      return;
    }
    ++kept;
    if (tempo) {
      tempos.emplace_back(when, micros);
    } else {
      programs[t.channel - 1].push_back({when, static_cast<uint8_t>(t.data1 & 0x7F)});
    }
  };
  if (!pass.run(s, first)) return std::nullopt;
  if (overBudget) {
    setMidiError(kMidiNoMemory);
    return std::nullopt;
  }
  std::sort(tempos.begin(), tempos.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [when, micros] : tempos) s.tempos.push_back({when.tick, micros});
  // Where a note's program is known without the second pass: its channel never changes it.
  bool defaultProgram = x.on(Ext::DefaultProgram);
  auto play = [&](int channel, int program, uint32_t count) {
    ChannelUse& use = s.channels[channel - 1];
    if (channel == drumChannel) {
      use.drumKits.insert(std::max(program, 0));
    } else if (program >= 0) {
      use.programs.insert(program);
    } else {
      use.notesBeforeProgram += count;
    }
  };
  int before = defaultProgram ? 0 : -1;  // the program of notes before any change
  bool lookUp = false;
  for (int c = 0; c < 16; ++c) {
    auto& list = programs[c];
    std::sort(list.begin(), list.end(),
              [](const ProgramChange& a, const ProgramChange& b) { return a.when < b.when; });
    if (s.channels[c].notes == 0) continue;
    if (list.empty()) play(c + 1, before, s.channels[c].notes);
    lookUp |= !list.empty();
  }
  auto second = [&](const TrackToken& t, When when, uint32_t) {
    if (t.kind != TokenKind::Channel || !isNote(t)) return;
    const auto& list = programs[t.channel - 1];
    if (list.empty()) return;
    auto after = std::upper_bound(list.begin(), list.end(), when,
                                  [](const When& w, const ProgramChange& p) { return w < p.when; });
    play(t.channel, after == list.begin() ? before : (after - 1)->program, 1);
  };
  if (lookUp) {
    SongScan again;
    if (!pass.run(again, second)) return std::nullopt;
  }
  s.seconds = secondsOf(s);
  return s;
}
