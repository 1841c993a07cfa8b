// The end of a one-shot where it falls below hearing: banks let cymbals, toms and bells ring on
// for seconds far below anything a mix lets through, and every frame of that is stored and
// carried by each module that plays the sound.
#pragma once

#include "xi_writer.h"

// Data quieter than this below full scale (the set's headroom included: 54 dB below the bank's
// full level at the default 6 dB) is not heard beside the rest of a song. Measured on 31 songs
// with three banks: cutting there took an eighth off the TimGM6mb modules, and the renders' mean
// likeness to FluidSynth's moved by less than 0.0001.
constexpr double kUnheardDb = 60;
// A sound never loses what lies within this of its own loudest, however quiet it is as a whole.
constexpr double kOwnRangeDb = 30;
// Levels are mean powers over windows of kTailWindowSeconds; the data then ends with a fade of
// kTailFadeSeconds.
constexpr double kTailWindowSeconds = 0.01, kTailFadeSeconds = 0.05;

// Ends s (played at framesPerSecond) with a fade from the end of the last window louder than
// kUnheardDb below full scale or kOwnRangeDb below its loudest window, whichever is lower. A
// looped sample is left as it is (its loop plays on for as long as the note).
void endWhereUnheard(XiSample& s, double framesPerSecond);
