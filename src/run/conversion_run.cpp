#include "run/conversion_run.h"

#include <memory>

#include "core/conv_error.h"
#include "platform/path.h"
#include "platform/same_file.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"

std::string xmFileNameFor(std::string_view midiFileName) {
  std::size_t start = folderPart(midiFileName).size();
  std::size_t dot = midiFileName.rfind('.');
  std::string name(midiFileName);
  if (dot != std::string_view::npos && dot > start) name.resize(dot);
  return name + ".XM";
}

std::vector<std::string> runInputs(const ConvSettings& s, std::string_view midiName,
                                   const char* settingsFile) {
  std::vector<std::string> inputs{std::string(midiName), settingsFile ? settingsFile : "",
                                  std::string(fieldText(s.patchConfigFile)),
                                  std::string(fieldText(s.drumInst))};
  for (const auto& inst : s.inst) inputs.emplace_back(fieldText(inst));
  // The kit's further parts and the further kits are read only with extensions, but they belong
  // to the set whether or not this run reads them.
  std::string patchFile(fieldText(s.patchConfigFile));
  if (!patchFile.empty()) {
    DrumFiles drums = readDrumFiles(patchFile);
    for (std::string& part : drums.parts) inputs.push_back(std::move(part));
    for (DrumKitFiles& kit : drums.kits) {
      inputs.push_back(std::move(kit.inst));
      for (std::string& part : kit.parts) inputs.push_back(std::move(part));
    }
  }
  return inputs;
}

namespace {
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
                         const std::string& midiName, const std::string& xmName,
                         const char* settingsFile) {
  auto conv = std::make_unique<ConvXM>(midi, settings);
  if (conv->game.drumParts) conv->game.drumPartFiles = readDrumParts(settings.patchConfigFile);
  if (conv->game.drumKits) {
    for (const DrumKitFiles& kit : readDrumKits(settings.patchConfigFile)) {
      DrumKitSet set{kit.program, {kit.inst}};
      set.files.insert(set.files.end(), kit.parts.begin(), kit.parts.end());
      conv->game.kits.push_back(set);
    }
  }
  if (settings.channels == 0) {
    settings.channels = conv->requiredChannels();
    if (settings.channels == -1) return failed(host, kConversionErrorTitle, convErrorText());
  }
  if (!conv->convert()) return failed(host, kConversionErrorTitle, convErrorText());
  if (midi.extensions().on(Ext::EnvelopeTiming)) {
    conv->setEnvelopeTickRate(ReadPatchTickRate(std::string(fieldText(settings.patchConfigFile))));
  }

  RunResult r;
  const GameMusicSetup& game = conv->game;
  if (game.loopPoints || game.drumParts || game.foldHighNotes || game.drumKits) {
    host.noteGameMusic(makeGameMusicFacts(game, conv->gameStats, settings.quantize));
  }
  std::vector<std::string> further;
  for (const XmDrumPart& f : conv->furtherInstruments) further.emplace_back(f.file);
  host.noteFurtherInstruments(further);
  if (host.showReport(settings, *midi.stats, conv->stats) != ReportAnswer::Save) {
    r.outcome = RunOutcome::Cancelled;
    return r;
  }
  if (!inputReachedBy(xmName, runInputs(settings, midiName, settingsFile)).empty()) {
    setCreateError("");
    return failed(host, kFileErrorTitle, convErrorText());
  }
  auto out = std::make_unique<SafeFile>();
  if (!host.openModule(*out, xmName)) {
    setCreateError(out->refusal().c_str());
    return failed(host, kFileErrorTitle, convErrorText());
  }
  if (!conv->writeXM(*out)) return failed(host, kFileErrorTitle, convErrorText());
  if (!host.commitModule(out)) {
    setCreateError("");
    return failed(host, kFileErrorTitle, convErrorText());
  }
  r.outcome = RunOutcome::Written;
  r.xmFile = xmName;
  return r;
}

// Reads the MIDI file and, when it loads within the pattern limit, hands it to the converter.
RunResult loadAndConvert(ConversionHost& host, ConvSettings& settings, const char* midiFileName,
                         const char* xmFileName, const Extensions& extensions,
                         const char* settingsFile) {
  const char* name = midiFileName ? midiFileName : "";
  auto midi = std::make_unique<MIDIfile>(settings, extensions);
  if (!midi->load(name)) return failed(host, kFileErrorTitle, midiErrorText());
  // With LoopPoints the converter applies the limit after cutting the song at its loop end.
  if (midi->patternCount() > kMaxPatterns && !extensions.on(Ext::LoopPoints)) {
    return failed(host, kConversionErrorTitle, kTooManyPatternsText);
  }
  std::string xmName = xmFileName ? std::string(xmFileName) : xmFileNameFor(name);
  return convertAndSave(host, settings, *midi, name, xmName, settingsFile);
}
}  // namespace

RunResult runConversion(ConversionHost& host, ConvSettings& settings, const char* midiFileName,
                        const char* xmFileName, const Extensions& extensions,
                        const char* settingsFile) {
  host.beginWait();
  RunResult r =
      loadAndConvert(host, settings, midiFileName, xmFileName, extensions, settingsFile);
  host.endWait();
  return r;
}
