// A report's records filled by hand: settings, MIDI statistics and converter statistics, and the
// facts made from them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "run/conversion_report.h"

class ReportTest : public ::testing::Test {
protected:
  ReportTest() : settings(std::make_unique<ConvSettings>()) {
    setStartupSettings(*settings);
    settings->channels = 6;
    midi = MidiStats{1, 3, 2, 5, 8, 2, 2, 1, 3, 2, 1};
    std::memset(&conv, 0, sizeof conv);
    conv.length = 5;
    conv.patterns = 4;
    conv.instruments = 2;
    conv.notes = 7;
  }

  ConversionReport report() const { return makeConversionReport(*settings, midi, conv); }

  // A drum kit of `samples` samples in table entry 2; the converter marks the missing ones used.
  void drumKit(int samples) {
    conv.instrumentTable[1] = 5;
    conv.instrumentTable[2] = kDrumInstrument;
    for (int s = samples; s < 16; ++s) conv.drumSampleUsed[s] = 1;
  }

  std::unique_ptr<ConvSettings> settings;
  MidiStats midi{};
  ConvStats conv{};
};
