/*
 * Clears the whole record, then sets the defaults; the all-ones masks open all 32 XM channels to
 * every MIDI channel.
 */
#include "core/conv_settings.h"

void setStartupSettings(ConvSettings& s) {
  std::memset(&s, 0, sizeof s);
  setField(s.patchConfigFile, "gm.mxp");
  s.quantize = 0;
  s.channels = 0;
  s.tempo = 1;
  s.roundDown = 0;
  s.drumChan = 10;
  s.optimization = 3;
  s.pan = s.volume = s.expression = s.pitch = s.modulation = 1;
  for (uint32_t& mask : s.cflags) mask = 0xFFFFFFFFu;
}
