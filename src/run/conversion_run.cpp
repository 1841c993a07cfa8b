#include "run/conversion_run.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "core/conv_error.h"
#include "storage/patch_file.h"

std::string xmFileNameFor(std::string_view midiFileName) {
  std::size_t slash = midiFileName.rfind('/');
  std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = midiFileName.rfind('.');
  std::string name(midiFileName);
  if (dot != std::string_view::npos && dot > start) name.resize(dot);
  return name + ".XM";
}

namespace {
// True when both names reach one file: a MIDI file already named like its module (SONG.XM)
// would otherwise be replaced by its own conversion.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Shows a failure through the host and answers the result that records it.
RunResult failed(ConversionHost& host, const char* title, const char* text) {
  host.showMessage(title, text);
  RunResult r;
  r.outcome = RunOutcome::Failed;
  r.errorTitle = title;
  r.errorMessage = text;
  return r;
}

// The converter's part of the run: channel count, conversion, report and writing. The
// converter is freed when this returns, before the MIDI file.
RunResult convertAndSave(ConversionHost& host, ConvSettings& settings, MIDIfile& midi,
                         const std::string& midiName, const std::string& xmName) {
  auto conv = std::make_unique<ConvXM>(midi, settings);
  if (settings.channels == 0) {
    settings.channels = conv->requiredChannels();
    if (settings.channels == -1) return failed(host, kConversionErrorTitle, convErrorText());
  }
  if (!conv->convert()) return failed(host, kConversionErrorTitle, convErrorText());
  if (midi.extensions().on(Ext::EnvelopeTiming)) {
    conv->setEnvelopeTickRate(ReadPatchTickRate(std::string(fieldText(settings.patchConfigFile))));
  }

  RunResult r;
  if (host.showReport(settings, *midi.stats, conv->stats) != ReportAnswer::Save) {
    r.outcome = RunOutcome::Cancelled;
    return r;
  }
  if (sameFile(midiName, xmName)) {
    convError = kCantCreateFile;
    return failed(host, kFileErrorTitle, convErrorText());
  }
  if (!conv->writeXM(xmName.c_str())) return failed(host, kFileErrorTitle, convErrorText());
  r.outcome = RunOutcome::Written;
  r.xmFile = xmName;
  return r;
}

// Reads the MIDI file and, when it loads within the pattern limit, hands it to the converter.
RunResult loadAndConvert(ConversionHost& host, ConvSettings& settings, const char* midiFileName,
                         const char* xmFileName, const Extensions& extensions) {
  const char* name = midiFileName ? midiFileName : "";
  auto midi = std::make_unique<MIDIfile>(settings, extensions);
  if (!midi->load(name)) return failed(host, kFileErrorTitle, midiErrorText());
  if (midi->patternCount > kMaxPatterns) {
    return failed(host, kConversionErrorTitle, kTooManyPatternsText);
  }
  std::string xmName = xmFileName ? std::string(xmFileName) : xmFileNameFor(name);
  return convertAndSave(host, settings, *midi, name, xmName);
}
}  // namespace

RunResult runConversion(ConversionHost& host, ConvSettings& settings, const char* midiFileName,
                        const char* xmFileName, const Extensions& extensions) {
  host.beginWait();
  RunResult r = loadAndConvert(host, settings, midiFileName, xmFileName, extensions);
  host.endWait();
  return r;
}
