// The "Auto" channel count: the conversion pass run once over all channels in a counting mode.
#include "convert/conv_xm.h"

// Answers the even number of XM channels (at least 2) that the notes occupied, or -1 when the
// pass failed (convError() tells why). The converter is left as a fresh one for the real pass.
int16_t ConvXM::requiredChannels(int width) {
  calcMode = 1;
  calcWidth_ = width;
  bool ok = convert();
  calcMode = 0;
  if (!ok) return -1;

  int n = channelsUsed;
  n = n + 1 - ((n + 1) % 2);
  if (n == 0) n = 2;
  channelsUsed = static_cast<int16_t>(stages_.channelCount(n));

  resetChannelState();
  patterns.clear();
  return channelsUsed;
}
