/*
 * Fills the settings, builds a grid on them, and makes one converter over both at the first conv()
 * call. Later calls reuse it, so cell() reads what convert() left.
 */
#include "song.h"

Song::Song(int channels) : settings(std::make_unique<ConvSettings>()) {
  // Comes first because it writes drumChan 10 and optimization 3, which the lines below replace.
  setStartupSettings(*settings);
  settings->channels = static_cast<int16_t>(channels);
  settings->drumChan = 0;
  settings->optimization = 0;
  midi = std::make_unique<MIDIfile>(*settings);
  midi->blockAt(0);
}

Song& Song::event(int pattern, int row, int channel, int type, int data1, int data2) {
  PatternBlock* block = midi->blockAt(static_cast<uint32_t>(pattern));
  midi->forgetMergesOutside(block, row);
  midi->addEvent(block, row, channel, type, data1, data2);
  return *this;
}

Song& Song::patterns(int n) {
  // n must be at least 1, as 0 would wrap to the largest uint32_t.
  midi->blockAt(static_cast<uint32_t>(n - 1));
  return *this;
}

Song& Song::instrument(int p, const std::string& file) {
  setField(settings->inst[p], file.empty() ? "program" + std::to_string(p) + ".xi" : file);
  return *this;
}

ConvXM& Song::conv() {
  if (!xm_) xm_ = std::make_unique<ConvXM>(*midi, *settings);
  return *xm_;
}

Cell Song::cell(int pattern, int row, int channel) {
  int w = conv().header.get(XmModuleHeader::kChannels);
  // Cells lie row by row: with 4 channels, row 2, channel 1 is cell 9.
  return cellBytes(conv().patterns.at(pattern)->cells[row * w + channel]);
}

Cell cellBytes(const PatternCell& c) {
  return {c.note, c.instrument, c.volume, c.effect, c.parameter};
}
