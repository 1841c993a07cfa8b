#include "run/conversion_run.h"

#include <memory>
#include <sys/stat.h>

#include "core/conv_error.h"
#include "platform/path.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"

std::string xmFileNameFor(std::string_view midiFileName) {
  std::size_t start = folderPart(midiFileName).size();
  std::size_t dot = midiFileName.rfind('.');
  std::string name(midiFileName);
  if (dot != std::string_view::npos && dot > start) name.resize(dot);
  return name + ".XM";
}

namespace {
// True when the output reaches the same file (device and inode) as one of the run's inputs: a
// MIDI file already named like its module (SONG.XM), or an XI, patch or settings file named by
// -o, would otherwise be replaced by the module.
bool isRunInput(const std::string& output, const ConvSettings& s, const std::string& midiName,
                const char* settingsFile) {
  struct stat out;
  if (stat(output.c_str(), &out) != 0) return false;
  auto same = [&out](std::string_view name) {
    struct stat in;
    std::string path(name);
    return !path.empty() && stat(path.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
  };
  if (same(midiName) || same(settingsFile ? settingsFile : "") ||
      same(fieldText(s.patchConfigFile)) || same(fieldText(s.drumInst))) {
    return true;
  }
  for (const auto& inst : s.inst) {
    if (same(fieldText(inst))) return true;
  }
  return false;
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
  if (isRunInput(xmName, settings, midiName, settingsFile)) {
    setCreateError("");
    return failed(host, kFileErrorTitle, convErrorText());
  }
  if (!conv->writeXM(xmName.c_str())) return failed(host, kFileErrorTitle, convErrorText());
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
