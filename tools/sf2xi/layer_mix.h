// Layers that sound together but differ in length, loop or pitch, rendered into one sample: each
// layer's data resampled (libsoxr) to the chosen layer's frames as the two play at one key, with
// its own volume envelope against the chosen layer's, summed, and looped where the mix repeats:
// a common period of the loops where one is near, else a loop whose end is crossfaded into its
// start.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// One voice of the mix: its frames (gain applied), its loop in its own frames, the frames of its
// own it plays per frame of the mix, and its gain at a frame of the mix beyond that (its own
// envelope against the one the mix is played with).
struct MixVoice {
  std::vector<double> frames;
  bool loop = false;
  std::size_t loopStart = 0, loopEnd = 0;
  double step = 1;
  std::function<double(std::size_t)> gain;  // none: 1
};

struct LayerMix {
  std::vector<double> data;  // empty: the voices cannot be mixed within the limits
  bool loop = false;
  std::size_t loopStart = 0, loopLength = 0;
};

// The longest a mix is made, in frames of the mix, and the shortest crossfaded loop.
constexpr std::size_t kMaxMixFrames = 1 << 20;

// Mixes the voices, voice 0 being the one the mix is played as (step 1). A common period is taken
// where every loop repeats within half a frame of it, up to maxLoop frames; else the loop is the
// shortest whole number of voice 0's loops (or the longest loop) that lasts minLoop frames, its
// last `fade` frames crossfaded into the frames before its start. The loop starts once every
// voice is in its loop and every one-shot voice has ended. Voices that do not loop at all give
// a mix as long as the longest.
LayerMix mixLayers(const std::vector<MixVoice>& voices, std::size_t minLoop, std::size_t maxLoop,
                   std::size_t fade);
