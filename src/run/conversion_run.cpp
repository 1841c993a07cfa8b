#include "run/conversion_run.h"

#include <sys/stat.h>

#include <ctime>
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

namespace {
bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameVersion(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// A file's times advance in steps of the kernel's clock tick: a change made within the step of
// the last one may leave them as they were, so what was read of a file changed less than a step
// before is never reused. Nor is what was read longer ago than a second: the paths it holds
// were resolved against the files there were then.
constexpr long long kTimeStepNs = 20'000'000;
constexpr long long kReuseNs = 1'000'000'000;

long long nsBetween(const struct timespec& from, const struct timespec& to) {
  return (static_cast<long long>(to.tv_sec) - from.tv_sec) * 1'000'000'000LL +
         (to.tv_nsec - from.tv_nsec);
}

struct timespec timeNow() {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

// The drum files the patch file names, read again only when the file is another, has changed
// or was read more than a second ago: every song of a batch names the same patch file. One
// copy per thread, so that the threads of a batch share nothing.
const DrumFiles& drumFilesNamedBy(const std::string& patchFile) {
  struct Read {
    std::string path;
    struct stat version {};
    struct timespec at {};
    bool valid = false;
    DrumFiles drums;
  };
  thread_local Read last;
  struct timespec now = timeNow();
  struct stat st;
  if (last.valid && last.path == patchFile && nsBetween(last.at, now) < kReuseNs &&
      stat(patchFile.c_str(), &st) == 0 && sameVersion(st, last.version)) {
    return last.drums;
  }
  last.valid = stat(patchFile.c_str(), &last.version) == 0 &&
               nsBetween(last.version.st_ctim, now) >= kTimeStepNs;
  last.path = patchFile;
  last.at = now;
  last.drums = readDrumFiles(patchFile);
  return last.drums;
}
}  // namespace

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
    const DrumFiles& drums = drumFilesNamedBy(patchFile);
    inputs.insert(inputs.end(), drums.parts.begin(), drums.parts.end());
    for (const DrumKitFiles& kit : drums.kits) {
      inputs.push_back(kit.inst);
      inputs.insert(inputs.end(), kit.parts.begin(), kit.parts.end());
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
