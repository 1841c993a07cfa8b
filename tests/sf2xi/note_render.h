// Rendering one note both ways for the sf2xi tests that listen: FluidSynth playing a MIDI file
// with a SoundFont, and libopenmpt playing an XI file inside a one-instrument XM; and the
// self-correlation that the pitch measures of those tests are built on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"

constexpr int kRenderRate = 44100;

// A format-0 MIDI file: program change, then one note at velocity 100 held for two seconds.
std::vector<uint8_t> noteMidi(int program, int key);

// Whether the fluidsynth program is on the path.
bool fluidSynthInstalled();

// FluidSynth's rendering of a MIDI file (written into dir) with the bank, mono, without reverb
// and chorus, at kRenderRate; empty when fluidsynth fails.
std::vector<float> fluidRender(const ScratchDir& dir, const std::string& bank,
                               const std::vector<uint8_t>& midi);

// libopenmpt's rendering of the XI file's note at key (0..95) for the given seconds, mono.
std::vector<float> xiRender(const std::string& xiPath, int key, double seconds);

// Normalised correlation of the n frames of x from `from` with themselves lag frames later.
double correlation(const std::vector<float>& x, std::size_t from, std::size_t n, double lag);

// The lag of the best correlation in [lo, hi], refined by a parabola through its neighbours
// (by at most half a frame), and that correlation.
double bestLag(const std::vector<float>& x, std::size_t from, std::size_t n, int lo, int hi,
               double* correlationAt = nullptr);
