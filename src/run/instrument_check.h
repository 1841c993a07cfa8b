// The XI files a conversion's module takes, checked before the module is written: the report
// marks those the writer could not copy, so the user learns of them before SAVE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"

struct InstrumentProblem {
  int program = 0;     // 0..127, or -1 for the drum kit
  std::string xi;      // the XI file the table names
  int16_t code = 0;    // kCantOpenXi or kNotAnXiFile
  std::string reason;  // the system's reason, or why it is no XI file
};

// Every instrument of the module whose XI file is missing, unreadable or not a valid XI file
// (header, sample headers and sample data all there), in the module's instrument order.
// further: the XI files of the drum kit's further parts (table entries kDrumPartInstrument and
// up), as the run notes them.
std::vector<InstrumentProblem> instrumentProblems(const ConvSettings& s, const ConvStats& conv,
                                                  const std::vector<std::string>& further = {});

// The writer's message for the problem ("Can't open the instrument file - lead.xi").
std::string instrumentProblemMessage(const InstrumentProblem& p);
