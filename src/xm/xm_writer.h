// The XM file writer: module header, packed patterns, and every instrument copied from its XI
// file, all or nothing.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>

#include "core/conv_settings.h"
#include "platform/safe_file.h"
#include "xm/xm_records.h"

// What the writer puts on disk, read only: the module header with its order table, the cells
// of each pattern in the order of the pattern list (64 rows of cellsPerRow cells each), and the
// instrument table. The settings name the XI files; bit 1 of their optimisation drops the drum
// samples that no note played.
// A further part of a drum kit: its XI file and the marks of the samples a note played.
struct XmDrumPart {
  const char* file;
  const uint8_t* sampleUsed;  // 16 marks
};

// The XM notes an instrument is played with: bit n - 1 for note n (1..96).
using XmNoteSet = std::bitset<96>;

struct XmModuleView {
  const XmModuleHeader& header;
  std::span<const PatternCell* const> patterns;
  int cellsPerRow;  // at least the header's channel count
  std::span<const uint8_t> instrumentTable;  // entry j >= 1, up to the first 0
  std::span<const uint8_t> drumSampleUsed;   // non-zero for a drum sample a note played
  const ConvSettings& settings;
  // EnvelopeTiming: each instrument's envelope ticks are multiplied by this and its fadeout
  // divided by it (1: copied as they are).
  double envelopeFactor = 1.0;
  // What the extensions add: the rows of each pattern (empty: 64 each; a loop point splits a
  // pattern), and the drum kit's further parts, table entries kDrumPartInstrument and up.
  std::span<const int> patternRows = {};
  std::span<const XmDrumPart> drumParts = {};
  // UnusedSamples: the notes placed with each instrument of the module (index 0 for the first);
  // a sample that none of them maps to keeps its header, emptied, but not its data. Empty: every
  // sample is written whole.
  std::span<const XmNoteSet> playedNotes = {};
};

// Writes the module to the file; false with convError() set. A failure leaves no partial module
// and an existing file of that name unharmed.
bool writeXmModule(const XmModuleView& module, const char* fileName);
// Writes the module into a file opened for it, without committing it: false with convError
// set, and the file discarded.
bool writeXmModuleTo(const XmModuleView& module, SafeFile& out);
