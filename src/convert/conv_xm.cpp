// Converter state: construction, the module header image, the channel owners and effect queues.
#include "convert/conv_xm.h"

#include <cstring>
#include <vector>

#include "convert/stage_table.h"
#include "core/conv_error.h"
#include "xm/xm_writer.h"

namespace {
// Prepares the state a conversion starts from, tracks which XM channels belong to each MIDI
// channel, and passes the finished patterns to the module writer. The constructor leaves the
// header's tempo at 0, which tempoChange reads as "no tempo event yet". Once owners are built,
// midiChannel must change through setMidiChannel, or channelsOf returns stale bits.
constexpr char kModuleId[] = "Extended Module: ";
constexpr char kTrackerName[] = "Converted by TOLVAN";
// Volume and expression are stored plus one, so 128 is the full level 127; pan 64 is the centre.
constexpr MidiChannelState kMidiChannelStart = {128, 128, 0, 64, 0, 0, 0};
}  // namespace

ConvXM::ConvXM(MIDIfile& midiFile, ConvSettings& runSettings)
    : midi(midiFile), settings(runSettings) {
  std::memset(&stats, 0, sizeof stats);
  std::memset(header.bytes, 0, sizeof header.bytes);
  std::memset(xmChannels, 0, sizeof xmChannels);
  globalEffects.clear();
  for (MidiChannelState& m : midiChannels) m = kMidiChannelStart;

  std::memcpy(header.bytes + XmModuleHeader::kId, kModuleId, sizeof kModuleId - 1);
  std::memcpy(header.bytes + XmModuleHeader::kModuleName, midi.songName, sizeof midi.songName);
  header.bytes[XmModuleHeader::kMarker] = 0x1A;
  std::memcpy(header.bytes + XmModuleHeader::kTrackerName, kTrackerName, sizeof kTrackerName - 1);
  header.set(XmModuleHeader::kVersion, 0x0104);
  put32le(header.bytes + XmModuleHeader::kHeaderSize, 276);
  // Each grid position starts with a pattern of its own, so both counts agree.
  header.set(XmModuleHeader::kSongLength, midi.patternCount());
  header.set(XmModuleHeader::kPatterns, midi.patternCount());
  header.set(XmModuleHeader::kFlags, 1);
  game = gameMusicSetupOf(midi.extensions());
}

void ConvXM::resetChannelState() {
  std::memset(&stats, 0, sizeof stats);
  std::memset(xmChannels, 0, sizeof xmChannels);
  for (MidiChannelState& m : midiChannels) m = kMidiChannelStart;
  gameStats = GameMusicStats{};
  keyOffsQueued_ = 0;
  // Must follow the clearing above: every XM channel now names MIDI channel 0, so entry 0 gets all
  // the bits.
  rebuildChannelOwners();
}

void ConvXM::rebuildChannelOwners() {
  std::memset(channelsOf_, 0, sizeof channelsOf_);
  for (int e = 0; e < kMaxXmChannels; ++e) channelsOf_[xmChannels[e].midiChannel] |= 1u << e;
}

void ConvXM::setMidiChannel(int e, int k) {
  XmChannelState& x = xmChannels[e];
  // The old owner's bit goes first, while midiChannel still names it: moving channel 5 from 3 to
  // 10 clears bit 5 in entry 3, then sets it in entry 10.
  channelsOf_[x.midiChannel] &= ~(1u << e);
  x.midiChannel = static_cast<uint8_t>(k);
  channelsOf_[x.midiChannel] |= 1u << e;
}

bool ConvXM::writeXM(const char* fileName) {
  SafeFile out;
  if (!fileName || !out.open(fileName)) {
    setCreateError(out.refusal().c_str());
    return false;
  }
  if (!writeXM(out)) return false;
  if (out.commit()) return true;
  setCreateError("");
  return false;
}

bool ConvXM::writeXM(SafeFile& out) {
  // Borrowed pointers, parallel to rows; patterns must stay unchanged until the writer returns.
  std::vector<const PatternCell*> cells;
  std::vector<int> rows;
  for (const Pattern& p : patterns) {
    cells.push_back(p.cells.get());
    rows.push_back(p.rows);
  }
  XmModuleView module{header, cells, width(), stats.instrumentTable, stats.drumSampleUsed,
                      settings, envelopeFactor, rows, furtherInstruments, playedNotes};
  return writeXmModuleTo(module, out);
}

void ConvXM::setEnvelopeTickRate(double setTicksPerSecond) {
  // BPM 125 gives 50 ticks per second; a set built for 100 then gets factor 0.5. A zero rate
  // leaves the factor as it was.
  double moduleRate = 0.4 * header.get(XmModuleHeader::kBpm);
  if (setTicksPerSecond > 0 && moduleRate > 0) envelopeFactor = moduleRate / setTicksPerSecond;
}

// Notes placed later still mark sampleUsed, so the caller keeps it in place until the module is
// written.
uint8_t ConvXM::addFurtherInstrument(const char* file, const uint8_t* sampleUsed) {
  std::size_t value = kDrumPartInstrument + furtherInstruments.size();
  // Table values are bytes, so 255 is the last one handed out.
  if (value > 255) return 0;
  furtherInstruments.push_back({file, sampleUsed});
  return static_cast<uint8_t>(value);
}
