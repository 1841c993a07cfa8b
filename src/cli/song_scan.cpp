/*
 * Reads a MIDI file whole, gathers the events of its tracks in one vector and replays them in time
 * order to tally what each channel plays. scanSong sets the order of the steps: scanTrack collects
 * events and gives the length, replay fills the channels and tempos, and secondsOf needs both the
 * length and the sorted tempos. Track data is read through Cursor, so a file cut short yields
 * zeros instead of reads past the buffer.
 */
#include "cli/song_scan.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {
// One event that the scan replays in time order.
struct Event {
  uint64_t tick;
  uint8_t status;  // channel message status, or 0x51 for a tempo change
  uint8_t data1;
  uint8_t data2;
  uint32_t tempo;
};

// A bounded cursor over one chunk: reads past the end give 0 and stop the cursor.
class Cursor {
public:
  Cursor(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t end)
      : b_(bytes), at_(at), end_(std::min(end, bytes.size())) {}
  bool more() const { return at_ < end_; }
  uint8_t u8() { return at_ < end_ ? b_[at_++] : (at_ = end_, 0); }
  uint8_t peek() const { return at_ < end_ ? b_[at_] : 0; }
  // Each byte gives seven bits and its high bit says that another follows: 0x81 0x48 is (1 << 7) |
  // 0x48 = 200. At most four bytes are taken.
  uint32_t varLen() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && more(); ++i) {
      uint8_t c = u8();
      v = (v << 7) | (c & 0x7F);
      if ((c & 0x80) == 0) break;
    }
    return v;
  }
  // Comparing n with what is left, instead of adding first, keeps a huge length from a damaged
  // file from wrapping. This needs at_ <= end_.
  void skip(uint32_t n) { at_ = n > end_ - at_ ? end_ : at_ + n; }
  std::size_t pos() const { return at_; }

private:
  const std::vector<uint8_t>& b_;
  std::size_t at_, end_;
};

uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) {
  return at + 4 <= b.size()
             ? (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (b[at + 2] << 8) | b[at + 3]
             : 0;
}

// Reads the events of one track up to its end-of-track event (as the MIDI reader does, the
// chunk's length is not used); answers the track's end tick.
uint64_t scanTrack(Cursor& c, std::vector<Event>& events) {
  uint64_t tick = 0;
  uint8_t running = 0;
  while (c.more()) {
    tick += c.varLen();
    // A byte with its high bit clear is already data, so it stays unread and the last status
    // applies again (running status).
    uint8_t status = c.peek() & 0x80 ? c.u8() : running;
    if (status == 0xFF) {
      uint8_t type = c.u8();
      uint32_t len = c.varLen();
      // The length is read before this test so that the cursor stands behind the event, where
      // scanSong looks for the next track.
      if (type == 0x2F) break;
      if (type == 0x51 && len == 3) {
        uint32_t t = uint32_t{c.u8()} << 16;
        t |= uint32_t{c.u8()} << 8;
        t |= c.u8();
        events.push_back({tick, 0x51, 0, 0, t});
      } else {
        c.skip(len);
      }
    } else if (status == 0xF0 || status == 0xF7) {
      c.skip(c.varLen());
    } else if (status >= 0x80) {
      running = status;
      uint8_t d1 = c.u8();
      uint8_t kind = status & 0xF0;
      // Program change and channel pressure have one data byte; reading a second would swallow the
      // next event's delta time.
      uint8_t d2 = kind == 0xC0 || kind == 0xD0 ? 0 : c.u8();
      events.push_back({tick, status, d1, d2, 0});
    } else {
      break;  // data without a status: nothing more of this track can be read
    }
  }
  return tick;
}

void replay(std::vector<Event>& events, int drumChannel, bool defaultProgram, SongScan& s) {
  // The sort must be stable: a program change that comes before a note on the same tick has to
  // stay before it.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.tick < b.tick; });
  std::array<int, 16> program;
  program.fill(defaultProgram ? 0 : -1);
  for (const Event& e : events) {
    if (e.status == 0x51) {
      s.tempos.push_back({e.tick, e.tempo});
      continue;
    }
    int ch = e.status & 0x0F;
    if ((e.status & 0xF0) == 0xC0) program[ch] = e.data1 & 0x7F;
    // A note-on with velocity 0 is a note-off and is not counted.
    if ((e.status & 0xF0) != 0x90 || e.data2 == 0) continue;
    ChannelUse& use = s.channels[ch];
    ++use.notes;
    // drumChannel counts from 1 and ch from 0, so a drumChannel of 0 matches no channel.
    if (ch + 1 == drumChannel) {
      use.drumKeys.insert(e.data1);
      use.drumKits.insert(std::max(program[ch], 0));
    } else if (program[ch] < 0) {
      ++use.notesBeforeProgram;
    } else {
      use.programs.insert(program[ch]);
    }
  }
}

double secondsOf(const SongScan& s) {
  if (s.division == 0) return 0;
  double seconds = 0;
  uint64_t at = 0;
  // Until the first tempo change a quarter lasts 500000 microseconds. With division 480, a length
  // of 960 ticks and a change to 250000 at tick 480, the result is 0.5 + 0.25 = 0.75 seconds.
  double perTick = 500000.0 / s.division / 1e6;
  for (const TempoChange& t : s.tempos) {
    uint64_t upTo = std::min(t.tick, s.lengthTicks);
    seconds += static_cast<double>(upTo - std::min(at, upTo)) * perTick;
    at = std::max(at, upTo);
    perTick = t.microsPerQuarter / static_cast<double>(s.division) / 1e6;
  }
  return seconds + static_cast<double>(s.lengthTicks - std::min(at, s.lengthTicks)) * perTick;
}
}  // namespace

std::optional<SongScan> scanSong(const std::string& path, int drumChannel, bool defaultProgram) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The 14 bytes cover every header field read below.
  if (in.bad() || b.size() < 14 || !std::equal(b.begin(), b.begin() + 4, "MThd")) {
    return std::nullopt;
  }
  SongScan s;
  s.format = static_cast<uint16_t>(b[8] << 8 | b[9]);
  s.tracks = static_cast<uint16_t>(b[10] << 8 | b[11]);
  s.division = static_cast<uint16_t>(b[12] << 8 | b[13]);
  std::vector<Event> events;
  std::size_t at = 8 + be32(b, 4);
  for (int t = 0; t < s.tracks && at + 8 <= b.size(); ++t) {
    if (!std::equal(b.begin() + at, b.begin() + at + 4, "MTrk")) break;
    Cursor c(b, at + 8, b.size());
    s.lengthTicks = std::max(s.lengthTicks, scanTrack(c, events));
    at = c.pos();
  }
  replay(events, drumChannel, defaultProgram, s);
  s.seconds = secondsOf(s);
  return s;
}
