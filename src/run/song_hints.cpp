/*
 * Scans a MIDI file's raw bytes for features the module would lose, and words them as hints.
 * readSongUse loads the file, walks its chunks and hands each track to readTrack, which feeds one
 * shared Scan; after the last track, tempoDrift compares the song's clock with the module's.
 * songHints turns the resulting SongUse into hints for the extensions that are off. patternWarning
 * stands apart and works from the pattern count and the grid.
 */
#include "run/song_hints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "convert/speed_bpm.h"

namespace {
constexpr std::size_t kLargestSong = 64u << 20;
constexpr int kFirstLostKey = 96;  // keys 96 and up have no XM note
constexpr double kDriftShown = 5;  // ms per minute below which the tempo is taken as exact

// The bytes of a regular file (a FIFO or a device would block or never end), read at once into
// room for the size the file has; a file that grows meanwhile is read on to its end.
std::optional<std::vector<uint8_t>> readAll(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The path may name something else by now, so the open must not block on a FIFO and the type is
  // tested again on the descriptor.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<uint64_t>(st.st_size) <= kLargestSong;
  // The extra byte leaves room for the read that returns 0 at the end, so a file of unchanged size
  // needs no second allocation.
  std::vector<uint8_t> bytes(ok ? static_cast<std::size_t>(st.st_size) + 1 : 0);
  std::size_t have = 0;
  while (ok) {
    // The buffer holds at least one byte, so doubling makes progress. The cap is one byte above
    // the limit, which lets an oversized file show itself and be refused.
    if (have == bytes.size()) bytes.resize(std::min(2 * have, kLargestSong + 1));
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    have += static_cast<std::size_t>(n);
    ok = have <= kLargestSong;
  }
  ::close(fd);
  if (!ok) return std::nullopt;
  bytes.resize(have);
  return bytes;
}

// Bounded reads over the file's bytes: past the end everything reads as 0 and ok() turns false.
class Bytes {
public:
  Bytes(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ >= n_; }
  std::size_t at() const { return at_; }
  uint8_t u8() {
    if (at_ >= n_) {
      ok_ = false;
      return 0;
    }
    return p_[at_++];
  }
  uint8_t peek() const { return at_ < n_ ? p_[at_] : 0; }
  uint32_t be(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | u8();
    return v;
  }
  // Seven bits per byte, high bit set on all but the last: 0x81 0x48 gives 1 * 128 + 72 = 200. It
  // stops after four bytes, so a damaged length cannot run on.
  uint32_t varLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = u8();
      v = v << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    return v;
  }
  void skip(std::size_t n) {
    // Skipping exactly to the end is fine; going further stops at the end and clears ok().
    if (n > n_ - std::min(at_, n_)) ok_ = false;
    at_ = std::min(n_, at_ + n);
  }
  bool tag(const char* t) {
    // On a mismatch the position stays put, so the caller can still step over the four bytes
    // itself.
    bool same = at_ + 4 <= n_ && std::memcmp(p_ + at_, t, 4) == 0;
    if (same) at_ += 4;
    return same;
  }

private:
  const uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

struct TempoAt {
  uint64_t tick;
  uint32_t micros;
};

// The state of the scan over every track.
struct Scan {
  SongUse use;
  int drumChannel = 0;  // 1..16, 0 none
  std::vector<TempoAt> tempos;
  uint64_t endTick = 0;
  bool programSeen[16] = {};
  int rpn[16][2] = {};  // registered parameter number, MSB and LSB (127: none)
  std::set<int> kits;

  void channelMessage(uint8_t status, uint8_t a, uint8_t b) {
    int k = status & 0x0F;
    bool drum = drumChannel == k + 1;
    switch (status >> 4) {
      case 0x9:
        // A note-on with velocity 0 is a note-off. Drum notes are left out because the melodic
        // program and key range checks do not concern them.
        if (b == 0 || drum) break;
        if (!programSeen[k]) ++use.notesBeforeProgram;
        if (a >= kFirstLostKey) ++use.notesAboveRange;
        break;
      case 0xB: controller(k, a, b); break;
      case 0xC:
        programSeen[k] = true;
        if (drum && a != 0) kits.insert(a);
        break;
    }
  }

  void controller(int k, uint8_t number, uint8_t value) {
    // Each event counts, so one press and release of a pedal adds 2.
    if (number == 64 || number == 66) ++use.pedalEvents;
    if (number == 101) rpn[k][0] = value;
    if (number == 100) rpn[k][1] = value;
    // Data entry sets the bend range while RPN 0 is selected on the channel. The value farthest
    // from the default 2 is kept: after 12, a later 5 changes nothing, as 3 is less than 10.
    if (number == 6 && rpn[k][0] == 0 && rpn[k][1] == 0 && value != 2) {
      use.bendRange = std::abs(value - 2) > std::abs(use.bendRange - 2) ? value : use.bendRange;
    }
  }
};

void readTrack(Bytes& t, Scan& s) {
  uint64_t tick = 0;
  uint8_t status = 0;
  while (!t.atEnd() && t.ok()) {
    tick += t.varLen();
    // A byte below 0x80 here is data under running status, so it is left unread and the previous
    // status applies again.
    if (t.peek() & 0x80) status = t.u8();
    if (status == 0xFF) {
      uint8_t type = t.u8();
      uint32_t length = t.varLen();
      // A tempo event carries three bytes of microseconds per quarter note; one with another
      // length is skipped like other meta events.
      if (type == 0x51 && length == 3) {
        s.tempos.push_back({tick, t.be(3)});
      } else {
        t.skip(length);
      }
      if (type == 0x2F) break;
      status = 0;  // meta and system events end running status
    } else if (status == 0xF0 || status == 0xF7) {
      t.skip(t.varLen());
      status = 0;
    } else if (status >= 0x80) {
      uint8_t a = t.u8();
      // Program change and channel pressure have one data byte; reading two would put the rest of
      // the track out of step.
      bool two = (status >> 4) != 0xC && (status >> 4) != 0xD;
      uint8_t b = two ? t.u8() : 0;
      s.channelMessage(status, a, b);
    } else {
      break;  // data without a status: the track is damaged from here
    }
  }
  // The song lasts as long as its longest track.
  s.endTick = std::max(s.endTick, tick);
}

// Seconds of one pattern row as the module plays it at this tempo (the converter's pair).
double moduleRowSeconds(uint32_t micros, uint32_t rowsPerQuarter) {
  // Rows per minute: 16 rows a quarter at 500000 microseconds gives 960000000 / 500000 = 1920. The
  // product fits 32 bits for the 16 rows at most that tempoDrift passes, and max() keeps a zero
  // tempo from dividing.
  uint32_t rate = (rowsPerQuarter * 60000000u / std::max<uint32_t>(micros, 1)) & 0xFFFF;
  SpeedBpm t = findSpeedAndBpm(static_cast<int>(rate));
  // A tick lasts 2.5 / bpm seconds and a row has speed ticks, so speed 6 at 125 bpm gives 0.12 s.
  return t.speed * 2.5 / t.bpm;
}

// How far the module's clock runs from the song's, in ms per minute of the song.
double tempoDrift(Scan& s, uint16_t division, const ConvSettings& settings) {
  // With the high bit set the division counts SMPTE time instead of ticks per quarter, so the sums
  // below would not hold.
  if (division == 0 || (division & 0x8000) != 0 || s.endTick == 0) return 0;
  // Grid 0 has 16 rows to a quarter, and each further step halves that: 8, 4, 2.
  uint32_t rowsPerQuarter = 16u >> std::clamp<int>(settings.quantize, 0, 3);
  // Tempo events were gathered track by track, so they need ordering by time; the stable sort
  // keeps file order for those on the same tick.
  std::stable_sort(s.tempos.begin(), s.tempos.end(),
                   [](const TempoAt& a, const TempoAt& b) { return a.tick < b.tick; });
  std::erase_if(s.tempos, [](const TempoAt& t) { return t.micros == 0; });
  // With no tempo event the row length comes from the grid through an integer division: at grid 0
  // it is 5 / 160 = 0.03125 s.
  double fixedRow = s.tempos.empty()
                        ? 2 * 2.5 / (160 / (std::clamp<int>(settings.quantize, 0, 3) + 1))
                        : moduleRowSeconds(s.tempos.front().micros, rowsPerQuarter);
  double song = 0, module = 0;
  // MIDI's default tempo, 120 quarters a minute, holds for the song until its first tempo event.
  uint32_t micros = 500000;
  double row = fixedRow;
  uint64_t from = 0;
  // Adds the stretch since the last change to both clocks, so it must run before micros and row
  // take their new values.
  auto span = [&](uint64_t to) {
    double quarters = static_cast<double>(to - from) / division;
    song += quarters * micros / 1e6;
    module += quarters * rowsPerQuarter * row;
    from = to;
  };
  for (const TempoAt& t : s.tempos) {
    if (t.tick >= s.endTick) break;
    span(t.tick);
    micros = t.micros;
    // With tempo changes off, the module keeps the row length of the first tempo throughout.
    if (settings.tempo) row = moduleRowSeconds(micros, rowsPerQuarter);
  }
  span(s.endTick);
  // A song of 120 s whose module lasts 121 s drifts 1 / 2 * 1000 = 500 ms per minute. Fast and
  // slow stretches can cancel out, since the totals are compared.
  return song > 0 ? std::fabs(module - song) / (song / 60) * 1000 : 0;
}

// The MIDI data of a RIFF "RMID" file starts at its header; any other file is read as it is.
std::size_t midiStart(const std::vector<uint8_t>& b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return 0;
  // When no header turns up in the first 256 bytes the result is 0, and readSongUse then refuses
  // the file at its MThd check.
  for (std::size_t i = 12; i + 4 <= std::min<std::size_t>(b.size(), 256); ++i) {
    if (std::memcmp(b.data() + i, "MThd", 4) == 0) return i;
  }
  return 0;
}
}  // namespace

std::optional<SongUse> readSongUse(const std::string& path, const ConvSettings& settings) {
  std::optional<std::vector<uint8_t>> bytes = readAll(path);
  if (!bytes) return std::nullopt;
  std::size_t start = midiStart(*bytes);
  Bytes f(bytes->data() + start, bytes->size() - start);
  if (!f.tag("MThd")) return std::nullopt;
  uint32_t headerLength = f.be(4);
  Scan s;
  s.drumChannel = settings.drumChan;
  // 127 stands for no parameter selected; left at 0, a stray data entry would pass for a bend
  // range.
  for (auto& r : s.rpn) r[0] = r[1] = 127;
  s.use.format = static_cast<uint16_t>(f.be(2));
  f.be(2);  // the track count: every track chunk is read
  uint16_t division = static_cast<uint16_t>(f.be(2));
  // A header may be longer than the six bytes read above; the surplus is stepped over to reach the
  // first chunk.
  f.skip(headerLength > 6 ? headerLength - 6 : 0);
  while (f.ok() && !f.atEnd()) {
    bool track = f.tag("MTrk");
    // An unknown chunk's name is passed over so that its length can be read and the chunk skipped.
    if (!track) f.skip(4);
    uint32_t length = f.be(4);
    if (!f.ok()) break;
    std::size_t at = f.at();
    // A track cut short by the end of the file is still scanned as far as it goes.
    length = static_cast<uint32_t>(std::min<std::size_t>(length, bytes->size() - start - at));
    if (track) {
      // The track gets its own reader, so damage inside it ends that track alone and f still moves
      // on by the chunk's length.
      Bytes t(bytes->data() + start + at, length);
      readTrack(t, s);
    }
    f.skip(length);
  }
  s.use.drumKits.assign(s.kits.begin(), s.kits.end());
  s.use.tempoDriftMs = tempoDrift(s, division, settings);
  return s.use;
}

namespace {
std::string count(uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string flagOf(Ext e) { return std::string("--") + extensionInfo(e).flag; }
}  // namespace

std::vector<SongHint> songHints(const SongUse& u, const Extensions& x) {
  std::vector<SongHint> hints;
  if (u.format == 0 && !x.on(Ext::Format0)) {
    hints.push_back({"format0", 0, "format 0 file", flagOf(Ext::Format0)});
  }
  if (u.pedalEvents > 0 && !x.on(Ext::SustainPedal)) {
    hints.push_back({"sustainPedal", double(u.pedalEvents),
                     "sustain pedal: " + count(u.pedalEvents, "event", "events"),
                     flagOf(Ext::SustainPedal)});
  }
  if (u.bendRange != 2 && !x.on(Ext::BendRange)) {
    hints.push_back({"bendRange", double(u.bendRange),
                     "bend range: " + count(u.bendRange, "semitone", "semitones") +
                         " set by RPN 0, the module bends 2",
                     flagOf(Ext::BendRange)});
  }
  // The limit is applied before rounding, so 4.9 ms gives no hint and 5.4 ms is shown as 5.
  if (u.tempoDriftMs >= kDriftShown && !x.on(Ext::ExactTempo)) {
    double ms = std::round(u.tempoDriftMs);
    hints.push_back({"tempoDrift", ms,
                     "tempo drift: " + std::to_string(static_cast<long>(ms)) + " ms per minute",
                     flagOf(Ext::ExactTempo)});
  }
  if (!u.drumKits.empty() && !x.on(Ext::DrumKits)) {
    std::string kits;
    for (int k : u.drumKits) kits += (kits.empty() ? "" : " ") + std::to_string(k);
    bool one = u.drumKits.size() == 1;
    hints.push_back({"drumKits", double(u.drumKits.size()),
                     std::string("drum kits: ") + (one ? "program " : "programs ") + kits +
                         " on the drum channel " + (one ? "plays" : "play") +
                         " the set's main kit (DrumInst)",
                     flagOf(Ext::DrumKits)});
  }
  if (u.notesBeforeProgram > 0 && !x.on(Ext::DefaultProgram)) {
    hints.push_back({"notesBeforeProgram", double(u.notesBeforeProgram),
                     "notes before a program change: " +
                         count(u.notesBeforeProgram, "note has", "notes have") + " no instrument",
                     flagOf(Ext::DefaultProgram)});
  }
  if (u.notesAboveRange > 0 && !x.on(Ext::FoldHighNotes)) {
    hints.push_back({"notesAboveRange", double(u.notesAboveRange),
                     "notes above the range: " + count(u.notesAboveRange, "note", "notes") +
                         " at key 96 and up",
                     flagOf(Ext::FoldHighNotes)});
  }
  return hints;
}

std::string patternWarning(uint32_t patterns, int16_t quantize) {
  if (patterns <= kPlayerPatternLimit) return std::string();
  static const char* const grids[] = {"64", "32", "16", "8"};
  std::string fit = "not even -q 8 fits";
  uint32_t p = patterns;
  // Tries the coarser grids in turn, rounding odd counts up: 500 patterns at grid 0 become 250,
  // then 125, so "-q 16 would fit". At grid 3 nothing coarser is left and the default text stands.
  for (int q = std::clamp<int>(quantize, 0, 3) + 1; q <= 3; ++q) {
    p = (p + 1) / 2;
    if (p <= kPlayerPatternLimit) {
      fit = std::string("-q ") + grids[q] + " would fit";
      break;
    }
  }
  return std::to_string(patterns) + " patterns: Schism Tracker and libmodplug play only the "
         "first " + std::to_string(kPlayerPatternLimit) + "; " + fit;
}
