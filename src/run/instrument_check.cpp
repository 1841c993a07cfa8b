/*
 * Probes the XI files named for the instruments in the conversion's table and collects those that
 * fail. xiFileOf maps a table entry to its file name, probeXi examines that file, and a failure
 * becomes a problem with a code and a reason. instrumentProblemMessage borrows the shared
 * conversion error to word a problem, then restores it.
 */
#include "run/instrument_check.h"

#include "core/conv_error.h"
#include "platform/file_reason.h"
#include "xm/xi_file.h"
#include "xm/xi_probe.h"
#include "xm/xm_records.h"

namespace {
// The XI file of a table entry: the drum kit, one of its further parts, or a program.
std::string xiFileOf(const ConvSettings& s, const std::vector<std::string>& further,
                     uint8_t entry) {
  if (entry == kDrumInstrument) return std::string(fieldText(s.drumInst));
  if (entry >= kDrumPartInstrument) {
    std::size_t part = static_cast<std::size_t>(entry - kDrumPartInstrument);
    // An entry beyond the parts given yields an empty name, which the caller skips.
    return part < further.size() ? further[part] : std::string();
  }
  return entry >= 1 && entry <= kPrograms ? std::string(fieldText(s.inst[entry - 1]))
                                          : std::string();
}
}  // namespace

std::vector<InstrumentProblem> instrumentProblems(const ConvSettings& s, const ConvStats& conv,
                                                  const std::vector<std::string>& further) {
  std::vector<InstrumentProblem> found;
  const uint8_t* table = conv.instrumentTable;
  // Slot 0 is passed over, and the first zero entry ends the list.
  for (std::size_t j = 1; j < sizeof conv.instrumentTable && table[j] != 0; ++j) {
    InstrumentProblem p;
    // Entries count programs from 1, so entry 1 is program 0.
    p.program = table[j] >= kDrumInstrument ? -1 : table[j] - 1;
    p.xi = xiFileOf(s, further, table[j]);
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
  const int16_t code = convError();  // the run's own failure is put back
  // Copied into a string, since the next call replaces the recorded name.
  const std::string file = convErrorFile();
  setConvErrorFile(p.code, p.xi.c_str());
  std::string text = convErrorText();
  setConvErrorFile(code, file.c_str());
  return text;
}
