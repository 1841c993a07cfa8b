// How a note's velocity and its channel's main volume and expression become its XM volume. The
// plain curve is linear in their product; the VelocityCurve extension takes the curve of
// FluidSynth's default modulators instead: velocity, controller 7 and controller 11 each
// attenuate by 40 log10(value / 127) dB, that is, amplitude (value / 127) squared.
#pragma once

struct VolumeCurve {
  // The level (0..128) of a new note of velocity 0..127; volume and expression are the stored
  // controller values plus one (1..128).
  int (*noteLevel)(int velocity, int volume, int expression);
  // The level (0..128) of a sounding note whose stored velocity is its note-on velocity plus one,
  // after a volume or expression change.
  int (*heldLevel)(int velocityPlusOne, int volume, int expression);
};

const VolumeCurve& linearCurve();
const VolumeCurve& gmCurve();

// The level 0..128 of the General MIDI curve: twice the volume 0..64, rounded to the nearest.
int gmLevel(int velocity, int volume, int expression);
