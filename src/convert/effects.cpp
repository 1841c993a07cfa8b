// Controller, pitch-wheel and tempo events: they change a MIDI channel's state and reach its
// sounding notes as volume-column values and XM effects, written when a row has room for them.
#include <algorithm>
#include <bit>

#include "convert/conv_xm.h"
#include "convert/speed_bpm.h"

namespace {
constexpr int kMaxStoredParameter = 254;  // the cell keeps parameter + 1 in a byte
}  // namespace

// Controllers 1, 7, 10 and 11, each only when its event flag is set; the calculation pass keeps
// volume and expression only.
void ConvXM::controllerChange(int j, int r, int k, int controller, int value) {
  switch (controller) {
    case 1:
      if (!calcMode && settings.modulation) {
        midiChannels[k - 1].modulation = static_cast<uint8_t>(value);
        modulationChange(k, value);
      }
      break;
    case 7:
      if (settings.volume) volumeChange(j, r, k, value, false);
      break;
    case 10:
      if (!calcMode && settings.pan) panChange(k, value);
      break;
    case 11:
      if (settings.expression) volumeChange(j, r, k, value, true);
      break;
    default: break;
  }
}

// Channel 0 means the module queue; otherwise every XM channel sounding a note of k gets it.
void ConvXM::queueForMidiChannel(int k, int type, int value) {
  if (k == 0) {
    globalEffects.append(static_cast<uint16_t>(type), static_cast<int16_t>(value));
    return;
  }
  for (uint32_t set = channelsOf(k); set != 0; set &= set - 1) {
    XmChannelState& x = xmChannels[std::countr_zero(set)];
    if (x.note != 0) x.queue.append(static_cast<uint16_t>(type), static_cast<int16_t>(value));
  }
}

void ConvXM::panChange(int k, int value) {
  queueForMidiChannel(k, kSetPanning, value);
  midiChannels[k - 1].pan = static_cast<uint8_t>(value);
}

// Main volume or expression: rescales the sounding notes of k at once, in the current row.
void ConvXM::volumeChange(int j, int r, int k, int value, bool expression) {
  MidiChannelState& m = midiChannels[k - 1];
  if (expression) {
    m.expression = static_cast<uint8_t>(value + 1);
  } else {
    m.volume = static_cast<uint8_t>(value + 1);
  }
  for (uint32_t set = channelsOf(k); set != 0; set &= set - 1) {
    int e = std::countr_zero(set);
    XmChannelState& x = xmChannels[e];
    if (x.note == 0) continue;
    int held = curve->heldLevel(x.velocity, m.volume, m.expression);
    int level = held >> 1;
    if (level == x.volume >> 1) continue;
    x.volume = static_cast<uint8_t>(held);
    cellAt(j, r, e).volume = static_cast<uint8_t>(0x10 + level);
  }
}

// Modulation becomes a vibrato of speed 2d and depth d/2 + 1 (d = value / 16); 0 stops it.
void ConvXM::modulationChange(int k, int value) {
  int d = value >> 4;
  int parameter = 32 * d + (d >> 1) + 1;
  for (uint32_t set = channelsOf(k); set != 0; set &= set - 1) {
    XmChannelState& x = xmChannels[std::countr_zero(set)];
    if (x.note == 0) continue;
    if (value != 0) {
      x.queue.append(kVibrato, static_cast<int16_t>(parameter));
    } else {
      x.vibrato = 0;
    }
  }
}

// The 14-bit wheel in steps of 512 around the centre: -16 to 16.
void ConvXM::pitchChange(int k, int lsb, int msb) {
  int position = ((msb * 128 + lsb + 256) >> 9) - 16;
  queueForMidiChannel(k, kPortaUp, position);
  midiChannels[k - 1].pitch = static_cast<int16_t>(position);
}

// The file's first tempo event sets the module's defaults whatever the tempo flag says.
void ConvXM::tempoChange(int rowsPerMinute) {
  SpeedBpm t = findSpeedAndBpm(rowsPerMinute);
  if (header.get(XmModuleHeader::kTempo) == 0) {
    header.set(XmModuleHeader::kTempo, static_cast<uint16_t>(t.speed));
    header.set(XmModuleHeader::kBpm, static_cast<uint16_t>(t.bpm));
  }
  if (settings.tempo) {
    queueForMidiChannel(0, kSetSpeedBpm, t.speed);
    queueForMidiChannel(0, kSetSpeedBpm, t.bpm);
  }
}

// Without tempo events: speed 2 and a BPM that plays a quarter note in 0.5 s.
void ConvXM::applyDefaultTempo() {
  int quantize = std::clamp<int>(settings.quantize, 0, 3);
  header.set(XmModuleHeader::kTempo, 2);
  header.set(XmModuleHeader::kBpm, static_cast<uint16_t>(160 / (quantize + 1)));
}

// The end of a row of the conversion pass with no stage and no module effect waiting: each
// channel's steps (key-off, queued effect, vibrato) touch that channel alone, so they are taken
// channel by channel in one sweep of the row.
void ConvXM::finishPlainRow(int j, int r) {
  PatternCell* row = rowAt(j, r);
  for (int e = 0, w = width(); e < w; ++e) {
    XmChannelState& x = xmChannels[e];
    if (x.queue.slots[0].type == 0 && !x.vibrato) continue;  // nothing to write
    writeKeyOff(x, row[e]);
    writeChannelEffect(x, row[e]);
    continueVibrato(x, row[e]);
  }
}

// At most one queued effect per XM channel and row, in the effect column when it is free,
// pan also in a free volume column.
void ConvXM::writeChannelEffects(int j, int r) {
  PatternCell* row = rowAt(j, r);
  for (int e = 0, w = width(); e < w; ++e) writeChannelEffect(xmChannels[e], row[e]);
}

void ConvXM::writeChannelEffect(XmChannelState& x, PatternCell& cell) {
  const QueuedEffect q = x.queue.slots[0];
  if (q.type == 0) return;
  bool used = false;
  if (cell.effect == 0) {
    if (q.type == kPortaUp && stages_.writeSlide(cell, x, q)) {
      used = x.pitch == q.value;
    } else if (q.type == kPortaUp) {
      int delta = q.value - x.pitch;
      if (delta < 0) setEffect(cell, kPortaDown, -delta);
      if (delta > 0) setEffect(cell, kPortaUp, delta);
      x.pitch = q.value;
      used = true;
    } else if (q.type == kVibrato) {
      setEffect(cell, kVibrato, q.value);
      x.vibrato = 1;
      used = true;
    } else if (q.type == kSetPanning) {
      setEffect(cell, kSetPanning, 2 * q.value);
      used = true;
    }
  } else if (cell.volume == 0 && q.type == kSetPanning) {
    cell.volume = static_cast<uint8_t>(0xC0 + (q.value >> 3));
    used = true;
  }
  if (used) x.queue.pop();
}

// Speed and BPM go to the first channels of the row whose effect column is still free.
void ConvXM::writeModuleEffects(int j, int r) {
  for (int e = 0; e < width() && globalEffects.slots[0].type != 0; ++e) {
    PatternCell& cell = cellAt(j, r, e);
    if (cell.effect != 0) continue;
    const QueuedEffect q = globalEffects.slots[0];
    if (q.type == kSetSpeedBpm) {
      setEffect(cell, kSetSpeedBpm, std::min<int>(q.value, kMaxStoredParameter));
    }
    globalEffects.pop();
  }
}

// A running vibrato continues in every row: effect 4 without parameter, or the volume-column
// vibrato when another effect holds the effect column.
void ConvXM::continueVibrato(int j, int r) {
  PatternCell* row = rowAt(j, r);
  for (int e = 0, w = width(); e < w; ++e) continueVibrato(xmChannels[e], row[e]);
}

void ConvXM::continueVibrato(const XmChannelState& x, PatternCell& cell) {
  if (!x.vibrato) return;
  if (cell.effect == 0) {
    cell.effect = kVibrato;
    cell.parameter = 0;
  } else if (cell.effect != kVibrato && cell.volume == 0) {
    cell.volume = 0xB0;
  }
}
