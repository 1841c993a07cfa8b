// A converter filled by hand for the writer's tests (header, patterns, instrument table), the
// XI files it names, and a reader that splits a written module back into its records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "module_check.h"
#include "scratch.h"
#include "xi_builder.h"

// One instrument as found in a written module.
struct WrittenInstrument {
  std::vector<uint8_t> header;                     // 263 bytes
  std::vector<std::vector<uint8_t>> sampleHeaders;  // 40 bytes each
  std::vector<uint8_t> data;                       // every sample's data, in order
};

// A module split into its records; ok is false when the bytes do not add up exactly.
struct WrittenModule {
  bool ok = false;
  std::vector<uint8_t> header;                  // 336 bytes
  std::vector<std::vector<uint8_t>> patterns;   // pattern header (9 bytes) + packed data
  std::vector<WrittenInstrument> instruments;
};
WrittenModule splitModule(const std::vector<uint8_t>& bytes);

class WriterTest : public ::testing::Test {
protected:
  WriterTest();

  // A converter of patternCount grid patterns, all distinct, channels wide; each pattern holds a
  // note of instrument 1 in row 0 of its first channel and a key-off in row 32.
  void makeConverter(int patternCount, int channels);
  // Writes the XI file and gives it the next instrument table entry (program + 1).
  std::string addInstrument(int program, const XiDesc& xi);
  std::string addDrumKit(const XiDesc& xi);
  // Names an XI file that does not exist for the program's next table entry.
  std::string addMissingInstrument(int program);
  // What the players should report for the module as filled.
  ModuleCounts expectedCounts() const;
  bool write() { return conv->writeXM(target().c_str()); }
  std::vector<uint8_t> written() const { return readFileBytes(target()); }
  std::string target() const { return out.file("song.xm"); }

  ScratchDir out;    // the module's folder
  ScratchDir xiDir;  // the instruments' folder
  std::unique_ptr<ConvSettings> settings;
  std::unique_ptr<MIDIfile> midi;
  std::unique_ptr<ConvXM> conv;
  int samplesWritten = 0;

private:
  void addTableEntry(uint8_t entry);
};
