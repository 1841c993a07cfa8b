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
    case kMidiNoMemory: fixed = "There is not enough memory to read the MIDI file"; break;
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
  if (!file->open(path)) return fail(kMidiCantOpen);
  if (!extensions_.on(Ext::Format0)) return true;
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
  while (!file->atEnd()) {
    std::size_t n = file->read(chunk, sizeof chunk);
    if (bytes.size() + n > kMaxMidiImage) return fail(kMidiNoMemory);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (!unwrapRmid(bytes)) return fail(kMidiNotMidi);
  Format1Image image = splitFormat0(std::move(bytes));
  split_ = image.split;
  file->openBytes(std::move(image.bytes));
  return true;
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
  runningType = runningChannel = 0;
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

// One event: its delta time, its place on the grid, then the event itself by its first byte.
// An event at the time of the one before it (delta 0: chords, note-offs) keeps that place.
bool MIDIfile::readEvent() {
  uint32_t delta = readVarLen();
  trackTime += delta;
  if (delta != 0 || eventCount == 1) placeEvent();

  uint8_t status = file->u8();
  if (!file->ok()) return fail(kMidiTrackExpected);
  if (status < 0xF0) {
    if (!readChannelMessage(status)) return false;
  } else if (status == 0xFF) {
    if (!readMeta()) return false;
  } else if (status == 0xF0 || status == 0xF7) {
    skipBytes(readVarLen());  // system exclusive: nothing kept, running status unchanged
  } else {
    setMidiErrorMeta(status);
    return fail(kMidiUnknownEvent);
  }
  if (!file->ok()) return fail(kMidiTrackExpected);
  return true;
}

// The grid place of the event at trackTime; the merge memory keeps only entries of that place.
void MIDIfile::placeEvent() {
  uint32_t t = trackTime + roundOffset;
  eventPattern = t / ticksPerPattern;
  eventBlock = blockAt(eventPattern);
  eventRow = static_cast<int>(t % ticksPerPattern * kRowsPerPattern / ticksPerPattern);
  forgetMergesOutside(eventBlock, eventRow);
}

// A channel message with its own status byte, or a data byte under the running status. A data
// byte before any status in the track is read with the byte after it and dropped.
bool MIDIfile::readChannelMessage(uint8_t first) {
  if (first >= 0x80) {
    runningType = first >> 4;
    runningChannel = (first & 0x0F) + 1;
    data1 = file->u8();
  } else {
    data1 = first;
  }
  bool oneByte = runningType == 12 || runningType == 13;
  data2 = oneByte ? 0 : file->u8();
  if (!file->ok()) return fail(kMidiTrackExpected);
  if (runningType == 0) return true;
  addEvent(eventBlock, eventRow, runningChannel, runningType, data1, data2);
  if (runningType == 9 && data2 != 0 && extensions_.on(Ext::NoteDelay)) noteLatenessOf();
  return true;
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

// A meta event (0xFF, type). Only the tempo and the first track's name are kept.
bool MIDIfile::readMeta() {
  uint8_t type = file->u8();
  switch (type) {
    case 0x03: readTrackName(); break;
    case 0x06: readMarker(); break;
    case 0x00: case 0x01: case 0x02: case 0x04: case 0x05: case 0x07:
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    case 0x54: case 0x7F:
      skipBytes(readVarLen());
      break;
    case 0x20: case 0x21: skipBytes(2); break;
    case 0x2F:
      file->u8();
      done = true;
      runningType = 0;
      break;
    case 0x51: {
      file->u8();
      uint32_t micros = static_cast<uint32_t>(file->u8()) << 16;
      micros |= static_cast<uint32_t>(file->u8()) << 8;
      micros |= file->u8();
      if (file->ok()) addTempo(micros);
      break;
    }
    case 0x58: skipBytes(5); break;
    case 0x59: skipBytes(3); break;
    default:
      setMidiErrorMeta(type);
      return fail(kMidiUnknownMeta);
  }
  return true;
}

// A track name; the first track's becomes the song name (up to 20 bytes, cut at a zero byte).
void MIDIfile::readTrackName() {
  uint32_t length = readVarLen();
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
void MIDIfile::readMarker() {
  static constexpr std::string_view kStart = "loopstart", kEnd = "loopend";
  uint32_t length = readVarLen();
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

// A variable-length quantity of any number of bytes; the value keeps its low 32 bits.
uint32_t MIDIfile::readVarLen() {
  uint32_t value = 0;
  uint8_t byte;
  do {
    byte = file->u8();
    value = (value << 7) | (byte & 0x7F);
  } while ((byte & 0x80) && file->ok());
  return value;
}

// Reads and drops n bytes without holding them; past the end of the file ok() fails.
void MIDIfile::skipBytes(uint32_t n) { file->skip(n); }
