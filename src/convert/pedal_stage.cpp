/*
 * Counts note-ons and held note-offs per channel and key, so a note-off can wait as a number and
 * go out later as a newly built event. Pedal changes and repeated strikes both empty that count
 * through the same release.
 */
#include "convert/pedal_stage.h"

namespace {
constexpr int kSustain = 64;
constexpr int kSostenuto = 66;
constexpr int kNoteOff = 8, kNoteOn = 9, kControl = 11;
}  // namespace

void PedalStage::route(const GridEvent& event, const Emit& emit) {
  int k = event.channel;
  if (k < 1 || k > kMidiChannels || event.data1 > 127) {
    emit(event);
    return;
  }
  Channel& c = channels_[k - 1];
  int key = event.data1;
  if (event.type == kControl && (key == kSustain || key == kSostenuto)) {
    emit(event);
    pedal(k, key, event.data2 >= 64, emit);
    return;
  }
  bool noteOff = event.type == kNoteOff || (event.type == kNoteOn && event.data2 == 0);
  if (event.type == kNoteOn && !noteOff) {
    if (c.held[key]) release(k, key, emit);  // struck again: the held note ends first
    if (c.down[key] < 255) ++c.down[key];
    emit(event);
    return;
  }
  if (!noteOff) {
    emit(event);
    return;
  }
  if (c.down[key]) --c.down[key];
  // At 255 the count would wrap to 0 and lose the held note-offs, so a further one passes straight
  // through.
  if (keyHeld(c, key) && c.held[key] < 255) {
    ++c.held[key];
  } else {
    emit(event);
  }
}

// Sostenuto down captures the keys that are down now; either pedal going up releases the held
// keys that no pedal holds any more.
void PedalStage::pedal(int k, int controller, bool pressed, const Emit& emit) {
  Channel& c = channels_[k - 1];
  if (controller == kSostenuto) {
    // A repeated press must not capture again, or keys struck since the first press would be held
    // too.
    if (pressed == c.sostenuto) return;
    c.sostenuto = pressed;
    for (int key = 0; key < 128; ++key) c.captured[key] = pressed && c.down[key] > 0;
  } else {
    c.sustain = pressed;
  }
  if (pressed) return;
  for (int key = 0; key < 128; ++key) {
    if (c.held[key] && !keyHeld(c, key)) release(k, key, emit);
  }
}

void PedalStage::release(int k, int key, const Emit& emit) {
  Channel& c = channels_[k - 1];
  GridEvent off{static_cast<uint8_t>(k), static_cast<uint8_t>(kNoteOff),
                static_cast<uint8_t>(key), 0, nullptr};
  // Two note-ons followed by two held note-offs leave a count of 2, so two are emitted.
  for (; c.held[key] > 0; --c.held[key]) emit(off);
}
