// The EnvelopeTiming extension: instrument envelopes and fadeouts count ticks, so a set built
// for one tick rate is rescaled to the tick rate of the module it is copied into.
#pragma once

#include "xm/xi_file.h"

// Multiplies the volume and panning envelope points' ticks by factor (the module's tick rate
// over the set's) and divides the fadeout by it, so that both last as long in seconds as the set
// meant. Points stay ascending and within 16 bits; a fadeout that was not 0 stays at least 1, and
// one at the largest value players take (0xFFF, where a set builder clamps a faster fade) stays.
void scaleEnvelopes(XiHeader& xi, double factor);
