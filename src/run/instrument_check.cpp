#include "run/instrument_check.h"

#include "core/conv_error.h"
#include "platform/file_reason.h"
#include "xm/xi_file.h"
#include "xm/xi_probe.h"
#include "xm/xm_records.h"

std::vector<InstrumentProblem> instrumentProblems(const ConvSettings& s, const ConvStats& conv) {
  std::vector<InstrumentProblem> found;
  const uint8_t* table = conv.instrumentTable;
  for (std::size_t j = 1; j < sizeof conv.instrumentTable && table[j] != 0; ++j) {
    InstrumentProblem p;
    p.program = table[j] == kDrumInstrument ? -1 : table[j] - 1;
    if (p.program >= kPrograms) continue;
    p.xi = std::string(fieldText(p.program < 0 ? s.drumInst : s.inst[p.program]));
    if (p.xi.empty()) continue;  // no file named: an undefined program, listed as such
    XiProbe probe = probeXi(p.xi);
    if (probe.code == 0) continue;
    p.code = probe.code == kCantOpenXi ? kCantOpenXi : kNotAnXiFile;
    p.reason = p.code == kCantOpenXi ? openFailureReason(p.xi)
                                     : "not a valid XI instrument file";
    found.push_back(std::move(p));
  }
  return found;
}

std::string instrumentProblemMessage(const InstrumentProblem& p) {
  ConvErrorRecord before = convErrorRecord();  // the run's own failure is not touched
  setConvErrorFile(p.code, p.xi.c_str());
  std::string text = convErrorText();
  convErrorRecord() = before;
  return text;
}
