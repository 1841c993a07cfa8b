// The Standard MIDI File reader of MIDIfile: header, track chunks, channel messages, meta events.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "core/progress.h"
#include "midi/format1_image.h"
#include "midi/midi_file.h"

namespace {
struct MidiErrorRecord {
  int16_t code;
  int16_t meta;
};

MidiErrorRecord& errorRecord() {
  static thread_local MidiErrorRecord current{};
  return current;
}

constexpr uint32_t kPumpEvery = 20;  // events between two calls of the message pump
// Only the first loop markers can matter; a file full of them must not fill the memory.
constexpr std::size_t kMaxLoopMarkers = 256;

// The quantisation code as a shift, held to the four codes a row length exists for.
int quantizeShift(const ConvSettings& s) { return std::clamp<int>(s.quantize, 0, 3); }
}  // namespace

int16_t midiError() { return errorRecord().code; }
int16_t midiErrorMeta() { return errorRecord().meta; }
void setMidiError(int16_t code) { errorRecord().code = code; }
void setMidiErrorMeta(int16_t meta) { errorRecord().meta = meta; }

const char* midiErrorText() {
  static thread_local char message[64];
  const char* fixed = "?";
  switch (midiError()) {
    case kMidiCantOpen: fixed = "Can't open the file"; break;
    case kMidiNotMidi: fixed = "The file is not a MIDI file"; break;
    case kMidiNotFormat1: fixed = kMidiNotFormat1Text; break;
    case kMidiTrackExpected: fixed = "A track was expected"; break;
    case kMidiAllTracksRead: fixed = "All tracks have been read"; break;
    case kMidiUnknownMeta:
      std::snprintf(message, sizeof message, "Unknown meta-event (%d)", midiErrorMeta());
      return message;
    case kMidiUnknownEvent:
      std::snprintf(message, sizeof message, "Unknown MIDI event (%d)", midiErrorMeta());
      return message;
    case kMidiBadDivision: fixed = "The MIDI file's time division is not supported"; break;
    case kMidiNoMemory: fixed = kMidiNoMemoryText; break;
    default: break;
  }
  std::snprintf(message, sizeof message, "%s", fixed);
  return message;
}

bool MIDIfile::fail(int16_t code) {
  setMidiError(code);
  return false;
}

// Reads the whole file into the grid. Running out of memory ends the read like a bad file: the
// grid built so far stays for the destructor to free.
bool MIDIfile::load(const char* path) {
  bool ok = false;
  try {
    ok = loadFile(path);
  } catch (const std::bad_alloc&) {
    ok = fail(kMidiNoMemory);
  }
  file.reset();
  return ok;
}

bool MIDIfile::loadFile(const char* path) {
  freeGrid();
  std::memset(stats.get(), 0, sizeof(MidiStats));
  std::memset(songName, 0, sizeof songName);
  channelMask = 0;
  tracksRead = 0;
  longestTrack = 0;
  loopMarkers.clear();
  split_ = false;
  if (!openSource(path)) return false;
  if (!readHeader()) return false;

  // A reporter's step count is 16 bits signed; a file announcing more tracks steps past it.
  int steps = std::min<int>(stats->tracks + 1, INT16_MAX);
  ProgInt progress(static_cast<int16_t>(steps), "Loading MIDI File");
  newBlock();
  while (readTrack()) ++progress;
  if (midiError() != kMidiAllTracksRead) return false;
  stats->bars = longestTrack / (4u * division) + 1;
  stats->channels = static_cast<uint32_t>(std::popcount(channelMask));
  if (split_) {
    stats->format = 0;
    stats->tracks = 1;
  }
  std::stable_sort(tempoMap.begin(), tempoMap.end(),
                   [](const TempoPoint& a, const TempoPoint& b) { return a.tick < b.tick; });
  ++progress;
  return true;
}

// With the Format0 extension the whole file is read, unwrapped from RMID and split into its
// format 1 image, which the reader then reads in place of the file.
bool MIDIfile::openSource(const char* path) {
  file = std::make_unique<ByteReader>();
  int16_t code = openMidiSource(*file, path, extensions_.on(Ext::Format0), split_);
  return code == 0 || fail(code);
}

// The 14 header bytes: tag, length (unused), format, track count, division.
bool MIDIfile::readHeader() {
  char tag[4];
  file->read(tag, sizeof tag);
  file->u32be();
  uint16_t format = file->u16be();
  uint16_t tracks = file->u16be();
  uint16_t ticks = file->u16be();
  if (!file->ok() || std::memcmp(tag, "MThd", 4) != 0) return fail(kMidiNotMidi);
  if (format != 1) return fail(kMidiNotFormat1);
  // A time-code division (bit 15) counts frames, not quarter notes; 0 would divide by zero.
  if (ticks == 0 || (ticks & 0x8000)) return fail(kMidiBadDivision);
  stats->format = format;
  stats->tracks = tracks;
  division = ticks;
  ticksPerPattern = static_cast<uint32_t>(division) * (4u << quantizeShift(settings_));
  return true;
}

// Reads one track chunk up to its end-of-track event; code 5 when no track is left to read.
bool MIDIfile::readTrack() {
  if (tracksRead == stats->tracks) return fail(kMidiAllTracksRead);
  char tag[4];
  file->read(tag, sizeof tag);
  file->u32be();  // the chunk length: the track ends at its end-of-track event instead
  if (!file->ok() || std::memcmp(tag, "MTrk", 4) != 0) return fail(kMidiTrackExpected);

  ++tracksRead;
  trackTime = 0;
  roundOffset = settings_.roundDown ? 0 : ticksPerPattern >> 7;
  tokens_.emplace(*file);
  eventCount = 0;
  done = false;
  forgetAllMerges();
  while (!done) {
    if (++eventCount % kPumpEvery == 0) pumpMessages();
    if (!readEvent()) return false;
  }
  if (trackTime > longestTrack) longestTrack = trackTime;
  return true;
}

// One event: its delta time, its place on the grid, then the event itself by its kind.
// An event at the time of the one before it (delta 0: chords, note-offs) keeps that place.
bool MIDIfile::readEvent() {
  TrackToken t;
  bool whole = tokens_->next(t);
  trackTime += t.delta;
  if (t.delta != 0 || eventCount == 1) placeEvent();
  if (!whole) return fail(kMidiTrackExpected);
  switch (t.kind) {
    case TokenKind::Channel: addChannelMessage(t); break;
    case TokenKind::Orphan: break;  // a data byte before any status: read and dropped
    case TokenKind::Meta: readMeta(t); break;
    case TokenKind::SysEx: skipBytes(t.length); break;  // nothing kept
    case TokenKind::UnknownMeta:
      setMidiErrorMeta(t.metaType);
      return fail(kMidiUnknownMeta);
    case TokenKind::BadStatus:
      setMidiErrorMeta(t.status);
      return fail(kMidiUnknownEvent);
  }
  if (!file->ok()) return fail(kMidiTrackExpected);
  return true;
}

// The grid place of the event at trackTime; the merge memory keeps only entries of that place.
// Every remembered entry stands at the place of the event before (the last place forgotten
// outside, or one added there since), so an event at that same place forgets nothing.
void MIDIfile::placeEvent() {
  uint32_t t = trackTime + roundOffset;
  const PatternBlock* before = eventBlock;
  int rowBefore = eventRow;
  eventPattern = t / ticksPerPattern;
  eventBlock = blockAt(eventPattern);
  eventRow = static_cast<int>(t % ticksPerPattern * kRowsPerPattern / ticksPerPattern);
  if (eventCount == 1 || eventBlock != before || eventRow != rowBefore) {
    forgetMergesOutside(eventBlock, eventRow);
  }
}

void MIDIfile::addChannelMessage(const TrackToken& t) {
  addEvent(eventBlock, eventRow, t.channel, t.type, t.data1, t.data2);
  if (t.type == 9 && t.data2 != 0 && extensions_.on(Ext::NoteDelay)) noteLatenessOf();
}

// Remembers how far the note-on just added lies after the start of its row.
void MIDIfile::noteLatenessOf() {
  const GridEvent* added = eventBlock ? eventBlock->rows[eventRow].last() : nullptr;
  if (!added) return;
  uint64_t t = static_cast<uint64_t>(trackTime) * kRowsPerPattern;
  uint64_t rowStart = (static_cast<uint64_t>(trackTime) + roundOffset) * kRowsPerPattern /
                      ticksPerPattern * ticksPerPattern;
  if (t <= rowStart) return;
  uint64_t late = (t - rowStart) * 256 / ticksPerPattern;
  if (late >= 1 && late <= 255) noteLateness[added] = static_cast<uint8_t>(late);
}

// A meta event (0xFF, type), its data not yet read. Only the tempo, the first track's name and
// the loop markers are kept.
void MIDIfile::readMeta(const TrackToken& t) {
  switch (t.metaType) {
    case 0x03: readTrackName(t.length); break;
    case 0x06: readMarker(t.length); break;
    case 0x2F: done = true; break;
    case 0x51: {
      uint32_t micros = static_cast<uint32_t>(file->u8()) << 16;
      micros |= static_cast<uint32_t>(file->u8()) << 8;
      micros |= file->u8();
      if (file->ok()) addTempo(micros);
      break;
    }
    default: skipBytes(t.length); break;
  }
}

// A track name; the first track's becomes the song name (up to 20 bytes, cut at a zero byte).
void MIDIfile::readTrackName(uint32_t length) {
  if (tracksRead != 1) {
    skipBytes(length);
    return;
  }
  char name[sizeof songName] = {};
  uint32_t keep = std::min<uint32_t>(length, sizeof name);
  file->read(name, keep);
  skipBytes(length - keep);
  if (!file->ok()) return;
  std::size_t n = strnlen(name, sizeof name);
  std::memset(name + n, 0, sizeof name - n);
  std::memcpy(songName, name, sizeof songName);
}

// A marker; the loop markers of game music ("loopStart", "loopEnd", in any case) are kept with
// their place on the grid, every other marker is skipped.
void MIDIfile::readMarker(uint32_t length) {
  static constexpr std::string_view kStart = "loopstart", kEnd = "loopend";
  if (length != kStart.size() && length != kEnd.size()) {
    skipBytes(length);
    return;
  }
  char text[16] = {};
  file->read(text, length);
  if (!file->ok() || !eventBlock) return;
  std::string_view read(text, length);
  auto lowerIs = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; };
  auto is = [&](std::string_view word) {
    return std::equal(read.begin(), read.end(), word.begin(), word.end(), lowerIs);
  };
  if ((is(kStart) || is(kEnd)) && loopMarkers.size() < kMaxLoopMarkers) {
    loopMarkers.push_back(LoopMarker{static_cast<uint16_t>(eventPattern),
                                     static_cast<uint8_t>(eventRow), is(kStart)});
  }
}

// Counts a set-tempo event and adds its entry: pattern rows per minute at the new tempo. A tempo
// of 0 has no rate; it is counted only.
void MIDIfile::addTempo(uint32_t microsPerQuarter) {
  ++stats->tempo;
  if (microsPerQuarter == 0) return;
  uint32_t rowsPerQuarter = 16u >> quantizeShift(settings_);
  uint32_t rate = rowsPerQuarter * 60000000u / microsPerQuarter;
  if (extensions_.on(Ext::ExactTempo)) tempoMap.push_back({trackTime, microsPerQuarter});
  addEvent(eventBlock, eventRow, 0, 15, (rate >> 8) & 0xFF, rate & 0xFF);
}

// Reads and drops n bytes without holding them; past the end of the file ok() fails.
void MIDIfile::skipBytes(uint32_t n) { file->skip(n); }
