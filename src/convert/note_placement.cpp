// The conversion pass: walks the event grid row by row, places notes into XM channels, gives
// MIDI programs their XM instruments and writes the key-offs.
#include <bit>
#include <cstring>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/progress.h"
#include "xm/xi_file.h"

namespace {
constexpr int kInstrumentSlots = 128;  // entries 1..127 name XM instruments; entry 0 stays 0
constexpr int kMidiNotes = 96;          // notes 96 and up have no XM note

bool playsKey(uint8_t sample) { return sample != 0 && sample < kMaxXiSamples; }
}  // namespace

// The whole pass (also run, with calcMode set, by the channel calculation).
bool ConvXM::convert() {
  header.set(XmModuleHeader::kChannels, static_cast<uint16_t>(width()));
  stages_.start();
  if (stages_.songPatterns(midi.patternCount()) > kMaxPatterns) {
    setConvError(kTooManyPatterns);
    return false;
  }
  if (!startPass()) return false;
  {
    ProgInt progress(static_cast<int16_t>(midi.patternCount()),
                     calcMode ? "Calculating Required Channels" : "Converting Data");
    for (int j = 0; j < midi.patternCount(); ++j) {
      pumpMessages();
      convertPattern(j, midi.grid[j]);
      ++progress;
    }
  }
  if (!calcMode) finishPass();
  if ((settings.optimization & 1) && !calcMode) optimizePatterns();
  return true;
}

// The drum kit's key map, the stages' preparations, one zeroed pattern per grid pattern and
// the channel owners.
bool ConvXM::startPass() {
  if (settings.drumChan != 0 && !probeDrumKit()) return false;
  curve = &linearCurve();
  furtherInstruments.clear();
  playedNotes.clear();
  if (!stages_.beforePass()) return false;
  if (!patterns.reset(midi.patternCount(), width())) {
    setConvError(kOutOfMemory);
    return false;
  }
  rebuildChannelOwners();
  if (calcMode) channelsUsed = 0;
  return true;
}

// Reads the drum kit's key map (once: the pass that works out the channel count and the pass
// that converts see the same kit) and marks the samples the kit does not have, so that only
// real samples can be reported as never played.
bool ConvXM::probeDrumKit() {
  if (drumKitSamples < 0) {
    XiHeader xi;
    int16_t code = readXiHeader(settings.drumInst, xi);
    if (code != 0) {
      setConvErrorFile(code, settings.drumInst);
      return false;
    }
    std::memcpy(drumKeyMap, xi.bytes + XiHeader::kSampleMap, sizeof drumKeyMap);
    drumKitSamples = xi.sampleCount();
  }
  for (int s = drumKitSamples; s < kMaxXiSamples; ++s) stats.drumSampleUsed[s] = 1;
  return true;
}

// Dispatches every event of every row of grid pattern j, then finishes each row.
void ConvXM::convertPattern(int j, const PatternBlock& block) {
  if (!calcMode) header.bytes[XmModuleHeader::kOrder + j] = static_cast<uint8_t>(j);
  for (int r = 0; r < kRowsPerPattern; ++r) {
    stages_.beforeRow(j, r);
    for (const GridEvent& event : block.rows[r]) stages_.route(j, r, event);
    endOfRow(j, r);
  }
}

// Routes one grid event to its handler; the calculation pass keeps only what decides whether
// a note is placed (notes, programs, volume and expression).
void ConvXM::dispatch(int j, int r, const GridEvent& event) {
  int k = event.channel;
  if (event.type == 15) {
    if (!calcMode) tempoChange(event.data1 * 256 + event.data2);
    return;
  }
  if (k < 1 || k > kMidiChannels) return;
  switch (event.type) {
    case 8: noteEvent(j, r, k, event.data1, 0); break;
    case 9: noteEvent(j, r, k, event.data1, event.data2); break;
    case 11: controllerChange(j, r, k, event.data1, event.data2); break;
    case 12: programChange(k, event.data1); break;
    case 14:
      if (!calcMode && settings.pitch) pitchChange(k, event.data1, event.data2);
      break;
    default: break;
  }
}

// The counts and defaults that only the conversion pass sets.
void ConvXM::finishPass() {
  int instruments = 0;
  while (instruments + 1 < kInstrumentSlots && stats.instrumentTable[instruments + 1] != 0) {
    ++instruments;
  }
  header.set(XmModuleHeader::kInstruments, static_cast<uint16_t>(instruments));
  stats.instruments = static_cast<int16_t>(instruments);
  stats.length = static_cast<int16_t>(midi.patternCount());
  stats.patterns = static_cast<int16_t>(midi.patternCount());
  if (header.get(XmModuleHeader::kTempo) == 0) applyDefaultTempo();
  stages_.endOfPass();
}

// Places, ends or drops one note; every note-on that cannot be placed is counted once.
void ConvXM::noteEvent(int j, int r, int k, int d, int v) {
  if (d >= kMidiNotes) {
    if (v != 0) ++stats.lostRange;
    return;
  }
  MidiChannelState& m = midiChannels[k - 1];
  int h = curve->noteLevel(v, m.volume, m.expression);
  if (v != 0 && h == 0) h = stages_.silentNoteLevel(j, r, k, d, v);
  if (v != 0 && h == 0) {
    ++stats.lostZeroVolume;
    return;
  }
  bool drum = isDrumChannel(k);
  int part = drum ? stages_.kitPart(d) : 0;
  if (drum && (part < 0 || (part == 0 && !playsKey(drumKeyMap[d])))) {
    if (v != 0) ++stats.lostDrums;
    return;
  }
  if (drum && m.instrument == 0) programChange(k, 0);
  if (h != 0) {
    placeNote(j, r, k, d, v, h, part);
  } else {
    endNote(k, d);
  }
}

// Writes a note-on into a free XM channel and queues the pitch and pan it starts with.
void ConvXM::placeNote(int j, int r, int k, int d, int v, int h, int part) {
  MidiChannelState& m = midiChannels[k - 1];
  if (m.instrument == 0) stages_.noInstrument(k);
  uint8_t instrument =
      part > 0 ? static_cast<uint8_t>(stages_.kitPartInstrument(part)) : m.instrument;
  if (m.instrument == 0 || instrument == 0) {
    ++stats.lostNoInstrument;
    if (!m.programmed) {
      ++stats.lostBeforeProgram;
      stats.channelsBeforeProgram |= static_cast<uint16_t>(1u << (k - 1));
    }
    return;
  }
  int e = findFreeChannel(k, j, r);
  if (e < 0) {
    ++stats.lostChannels;
    return;
  }
  ++stats.notes;
  bool drum = isDrumChannel(k);
  if (drum && part == 0) stats.drumSampleUsed[drumKeyMap[d]] = 1;
  PatternCell& cell = cellAt(j, r, e);
  cell.note = static_cast<uint8_t>(d + 1);
  cell.instrument = instrument;
  cell.volume = static_cast<uint8_t>(0x10 + (h >> 1));

  XmChannelState& x = xmChannels[e];
  x.queue.clear();
  if (m.pitch != 0) x.queue.append(kPortaUp, m.pitch);
  if (!drum) x.queue.append(kSetPanning, m.pan);
  // Before the note is recorded, so only the channel's other sounding notes get the vibrato.
  if (m.modulation != 0) modulationChange(k, m.modulation);
  setMidiChannel(e, k);
  x.note = static_cast<uint8_t>(d);
  x.velocity = static_cast<uint8_t>(v + 1);
  x.volume = static_cast<uint8_t>(h);
  stages_.notePlaced(PlacedNote{j, r, k, d, v, e, part, cell});
}

// Frees the XM channel playing note d of MIDI channel k and queues its key-off.
void ConvXM::endNote(int k, int d) {
  int e = findPlayingNote(k, d);
  if (e < 0) return;
  XmChannelState& x = xmChannels[e];
  x.queue.clear();
  x.note = x.velocity = x.volume = x.vibrato = 0;
  x.pitch = 0;
  x.queue.append(kQueuedKeyOff, 0);
  keyOffsQueued_ |= 1u << e;
  stages_.noteEnded(e);
}

// A channel is free when nothing sounds on it and its cell in this row has no note. The
// conversion pass prefers a channel that the same MIDI channel used before.
int ConvXM::findFreeChannel(int k, int j, int r) {
  if (std::optional<int> chosen = stages_.chooseChannel(k, j, r)) return *chosen;
  int w = width();
  auto isFree = [&](int e) { return xmChannels[e].note == 0 && cellAt(j, r, e).note == 0; };
  int found = -1;
  if (!calcMode) {
    for (uint32_t set = channelsOf(k); set != 0 && found < 0; set &= set - 1) {
      int e = std::countr_zero(set);
      if (isFree(e)) found = e;
    }
  }
  uint32_t mask = settings.cflags[k - 1];
  for (int e = 0; e < w && found < 0; ++e) {
    if (isFree(e) && (mask >> e & 1u)) found = e;
  }
  if (found >= 0 && channelsUsed < found + 1) channelsUsed = static_cast<int16_t>(found + 1);
  return found;
}

int ConvXM::findPlayingNote(int k, int d) {
  for (uint32_t set = channelsOf(k); set != 0; set &= set - 1) {
    int e = std::countr_zero(set);
    if (xmChannels[e].note == d) return e;
  }
  return -1;
}

// Chooses the XM instrument of MIDI channel k: the drum kit on the drum channel, otherwise the
// program's XI file (one instrument per distinct file name).
void ConvXM::programChange(int k, int p) {
  MidiChannelState& m = midiChannels[k - 1];
  m.programmed = 1;
  if (p < 0 || p >= kPrograms) {
    m.instrument = 0;  // a damaged data byte names no program, on the drum channel as well
  } else if (isDrumChannel(k)) {
    m.instrument = static_cast<uint8_t>(instrumentEntry(kDrumInstrument));
  } else if (settings.inst[p][0] != '\0') {
    m.instrument = static_cast<uint8_t>(melodicInstrumentEntry(p));
  } else {
    m.instrument = 0;
    addUndefinedProgram(p + 1);
  }
}

int ConvXM::instrumentEntry(uint8_t value) {
  uint8_t* table = stats.instrumentTable;
  for (int i = 1; i < kInstrumentSlots; ++i) {
    if (table[i] == 0 || table[i] == value) {
      table[i] = value;
      return i;
    }
  }
  return 0;
}

// The table entry of program p: its own, one of an earlier program with the same XI file name,
// or a new one; 0 when a new one is needed and the table is full.
int ConvXM::melodicInstrumentEntry(int p) {
  uint8_t* table = stats.instrumentTable;
  int i = 1;
  while (i < kInstrumentSlots && table[i] != 0 && table[i] != p + 1) ++i;
  if (i < kInstrumentSlots && table[i] == p + 1) return i;
  std::string_view file = fieldText(settings.inst[p]);
  for (int s = 1; s < i; ++s) {
    if (table[s] >= 1 && table[s] <= kPrograms && fieldText(settings.inst[table[s] - 1]) == file) {
      return s;
    }
  }
  if (i >= kInstrumentSlots) return 0;
  table[i] = static_cast<uint8_t>(p + 1);
  return i;
}

void ConvXM::addUndefinedProgram(int programPlusOne) {
  constexpr int n = sizeof stats.undefinedPrograms;
  for (int i = 0; i + 1 < n; ++i) {  // the last byte always stays 0 and ends the list
    if (stats.undefinedPrograms[i] == programPlusOne) return;
    if (stats.undefinedPrograms[i] == 0) {
      stats.undefinedPrograms[i] = static_cast<uint8_t>(programPlusOne);
      return;
    }
  }
}

// Finishes row r: key-offs in both passes, then the queued effects in the conversion pass.
void ConvXM::endOfRow(int j, int r) {
  if (!calcMode && stages_.empty() && globalEffects.slots[0].type == 0) {
    finishPlainRow(j, r);
    return;
  }
  writeKeyOffs(j, r);
  if (calcMode) return;
  stages_.beforeRowEffects(j, r);
  writeChannelEffects(j, r);
  writeModuleEffects(j, r);
  stages_.afterRow(j, r);
  continueVibrato(j, r);
}

// Only the channels that may hold a key-off are looked at; one whose queue holds none leaves
// that set.
void ConvXM::writeKeyOffs(int j, int r) {
  PatternCell* row = rowAt(j, r);
  int w = width();
  uint32_t below = w >= kMaxXmChannels ? ~0u : (1u << w) - 1;
  for (uint32_t set = keyOffsQueued_ & below; set != 0; set &= set - 1) {
    int e = std::countr_zero(set);
    XmChannelState& x = xmChannels[e];
    writeKeyOff(x, row[e]);
    if (!x.queue.holds(kQueuedKeyOff)) keyOffsQueued_ &= ~(1u << e);
  }
}
