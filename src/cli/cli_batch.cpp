#include "cli/cli_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/batch_progress.h"
#include "cli/batch_commit.h"
#include "cli/cli_info.h"
#include "cli/cli_messages.h"
#include "cli/cli_settings.h"
#include "cli/report_printer.h"
#include "cli/std_streams.h"
#include "cli/terminal_progress.h"
#include "run/failure_reason.h"
#include "xm/xi_probe.h"
#include "core/conv_error.h"
#include "platform/directory.h"
#include "platform/heap_pages.h"
#include "platform/path.h"
#include "platform/safe_file.h"
#include "storage/drum_parts_file.h"
#include "storage/settings_file.h"
#include "xm/xm_records.h"

namespace {
// The XI file of a table entry: the drum kit, an instrument an extension added, or a program.
const char* xiFileOf(const ConvSettings& s, const std::vector<std::string>& further,
                     uint8_t entry) {
  if (entry == kDrumInstrument) return s.drumInst;
  std::size_t added = static_cast<std::size_t>(entry - kDrumPartInstrument);
  if (entry >= kDrumPartInstrument) return added < further.size() ? further[added].c_str() : "";
  return entry >= 1 && entry <= kPrograms ? s.inst[entry - 1] : "";
}
}  // namespace

ReportAnswer CliHost::showReport(const ConvSettings& settings, const MidiStats& midi,
                                 const ConvStats& conv) {
  facts = makeConversionReport(settings, midi, conv);
  if (save_) return ReportAnswer::Save;
  const uint8_t* table = conv.instrumentTable;
  for (std::size_t j = 1; probe_ && j < sizeof conv.instrumentTable && table[j] != 0; ++j) {
    const char* xi = xiFileOf(settings, further_, table[j]);
    XiProbe p = probeXi(xi);
    if (p.code != 0) {
      setConvErrorFile(p.code, xi);
      probeFailed = true;
      break;
    }
  }
  return ReportAnswer::Cancel;
}

bool CliHost::openModule(SafeFile& out, const std::string& name) {
  // Writeback started file by file splits the disk's work into small requests; a batch syncs
  // its modules together instead.
  out.hintWriteback(!defer_);
  switch (target_) {
    case Target::StandardOutput: return out.openUnnamedIn(streamFolder());
    case Target::KeepExisting: return out.open(name, SafeFile::Existing::Keep);
    case Target::Replace: break;
  }
  return out.open(name);
}

bool CliHost::commitModule(std::unique_ptr<SafeFile>& out) {
  if (target_ != Target::StandardOutput && !defer_) return out->commit();
  held = std::move(out);
  return defer_ || held->commit();
}

namespace {
// The name two targets share when they are one file: the absolute path with "." and ".."
// worked out and symbolic links followed as far as they exist.
std::string identity(const std::string& target) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(target), ec);
  return ec ? target : p.string();
}

// identity for the many targets of a batch, which share few folders: each folder is worked out
// once, and a target that is no symbolic link of its own is that folder and its name.
class Identities {
public:
  std::string of(const std::string& target) {
    std::string name(fileNamePart(target));
    struct stat st;
    if (name.empty() || name == "." || name == ".." ||
        (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
      return identity(target);
    }
    std::string folder = parentFolder(target);
    auto known = folders_.find(folder);
    if (known == folders_.end()) known = folders_.emplace(folder, identity(folder)).first;
    return joinPath(known->second, name);
  }

private:
  std::map<std::string, std::string> folders_;
};
}  // namespace

std::optional<std::vector<std::string>> planTargets(const CliOptions& o) {
  std::string dir = o.outputDir;
  bool intoFolder = !o.output.empty() && o.output != "-" &&
                    (o.output.back() == '/' || isDirectory(o.output));
  if (intoFolder) dir = o.output;
  std::vector<std::string> targets;
  std::map<std::string, std::size_t> seen;
  Identities identities;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    std::string target = xmFileNameFor(o.files[i]);
    if (!dir.empty()) target = joinPath(dir, fileNamePart(target));
    if (!o.output.empty() && !intoFolder) target = o.output;
    targets.push_back(target);
    if (target == "-" || o.dryRun) continue;
    auto [at, fresh] = seen.emplace(identities.of(target), i);
    if (!fresh) {
      printMessage(target, "would be written for both " + o.files[at->second] + " and " +
                               o.files[i] + "; nothing was converted");
      return std::nullopt;
    }
  }
  return targets;
}

namespace {
constexpr const char* kCantCreate = "Can't create the file";
constexpr const char* kCantOpenXi = "Can't open the instrument file - ";
constexpr const char* kCantOpenMidi = "Can't open the file";
constexpr const char* kNotAnXi = "The file - ";

// The option that would fit the pattern limit: the coarser grids tried in turn.
std::string patternHint(const ConvSettings& prepared, const Extensions& x,
                        const std::string& input) {
  auto settings = std::make_unique<ConvSettings>();
  for (int16_t q = static_cast<int16_t>(prepared.quantize + 1); q <= 3; ++q) {
    *settings = prepared;
    settings->quantize = q;
    CliHost host(false, false);
    if (runConversion(host, *settings, input.c_str(), nullptr, x).outcome ==
        RunOutcome::Cancelled) {
      return std::string("-q ") + quantizeValue(q) + " would fit";
    }
  }
  return "not even -q 8 fits";
}

// One MIDI file to convert: the name it was given as, the path its bytes are read from, and
// where its module goes ("-": standard output).
struct Job {
  std::string file;
  std::string input;
  std::string target;
};

// The drum kit is opened under an empty name when none is set: the message then says so and
// what to give instead of naming no file.
void noDrumKit(const std::string& patchFile, ReportEntry& e) {
  e.errorMessage = "Can't open the instrument file";
  e.errorReason = "no drum kit XI file is set";
  e.errorHint = "--drum-xi FILE names one" +
                (patchFile.empty() ? "" : " (or DrumInst in the patch file " + patchFile + ")") +
                "; --drum-channel none converts without drums";
}

// Names the file a failure concerns and the system's reason for it, read on the thread that
// ran the conversion.
void placeFailure(const Job& job, const std::string& patchFile, ReportEntry& e) {
  const std::string& m = e.errorMessage;
  e.errorFile = shownName(job.file);
  if (m.rfind(kCantCreate, 0) == 0) {
    FailureReason f = explainFailure(m, job.input, job.target);
    e.errorFile = job.target == "-" ? "standard output" : job.target;
    e.errorMessage = f.message;
    e.errorReason = f.reason;
  } else if (m == kCantOpenXi) {
    noDrumKit(patchFile, e);
  } else if (m.rfind(kCantOpenXi, 0) == 0) {
    // The song, then the instrument file: "tolvan-convert: SONG: XI: TEXT: REASON".
    e.errorText = std::string(convErrorFile()) + ": Can't open the instrument file";
    e.errorReason = openFailureReason(convErrorFile());
  } else if (m.rfind(kNotAnXi, 0) == 0) {
    e.errorText = std::string(convErrorFile()) + ": The file is not an XI instrument file";
  } else if (m == kCantOpenMidi) {
    e.errorReason = openFailureReason(job.input);
  }
}

ReportEntry skippedEntry(const Job& job) {
  ReportEntry e;
  e.file = job.file;
  e.ok = true;
  e.skipped = true;
  return e;
}

// One file: a fresh copy of the prepared settings for each, so that an Auto count is worked out
// anew for every file, as the window's GetSettings does before each conversion. With
// `deferred`, a module written to a file is left uncommitted there. `settingsFile` is the
// settings file that no module may be written over.
// The settings a thread's conversions run with, copied once (the record is half a MiB): a run
// changes only the channel count, where Auto becomes the count it worked out, so each file
// starts from the prepared count again.
class RunSettings {
 public:
  explicit RunSettings(const ConvSettings& prepared)
      : prepared_(prepared), copy_(std::make_unique<ConvSettings>(prepared)) {}
  ConvSettings& forNextFile() {
    copy_->channels = prepared_.channels;
    return *copy_;
  }

 private:
  const ConvSettings& prepared_;
  std::unique_ptr<ConvSettings> copy_;
};

ReportEntry convertOne(const CliOptions& o, const ConvSettings& prepared, RunSettings& run,
                       const Extensions& x, const Job& job, const std::string& settingsFile,
                       std::unique_ptr<SafeFile>* deferred = nullptr) {
  if (o.noClobber && !o.dryRun && job.target != "-" && access(job.target.c_str(), F_OK) == 0) {
    return skippedEntry(job);
  }
  ConvSettings& settings = run.forNextFile();
  CliHost host(!o.dryRun);
  bool toStdout = job.target == "-";
  host.setTarget(toStdout     ? CliHost::Target::StandardOutput
                 : o.noClobber ? CliHost::Target::KeepExisting
                               : CliHost::Target::Replace);
  if (deferred && !toStdout) host.deferCommit();
  // The name the output checks see: standard output is no file of the run.
  std::string xmName = toStdout ? std::string() : job.target;
  RunResult r = runConversion(host, settings, job.input.c_str(), xmName.c_str(), x,
                              settingsFile.c_str());
  // Another run made the file first: with --no-clobber that file stays, as it would have had
  // it been there before this run.
  if (o.noClobber && r.outcome == RunOutcome::Failed && lastWriteError() == EEXIST) {
    return skippedEntry(job);
  }
  ReportEntry e;
  e.file = job.file;
  e.ok = r.outcome != RunOutcome::Failed && !host.probeFailed;
  e.errorTitle = host.probeFailed ? kFileErrorTitle : r.errorTitle;
  e.errorMessage = host.probeFailed ? convErrorText() : r.errorMessage;
  e.facts = host.facts;
  e.game = host.game;
  if (!e.ok) placeFailure(job, std::string(fieldText(prepared.patchConfigFile)), e);
  e.extensions = x;
  if (r.outcome == RunOutcome::Failed && e.errorMessage == kTooManyPatternsText) {
    e.errorHint = patternHint(prepared, x, job.input);
  }
  if (!e.ok && r.outcome == RunOutcome::Failed && e.errorHint.empty()) {
    e.errorHint = midiFailureHint(job.input, x, e.errorMessage);
  }
  // The hints are shown only in a report: without one the file is not read again for them.
  std::optional<SongUse> use;
  if (o.report != ReportForm::None) use = readSongUse(job.input, prepared);
  if (use) e.hints = songHints(*use, x);
  if (e.facts) e.warning = patternWarning(e.facts->patterns, prepared.quantize);
  if (r.outcome == RunOutcome::Written) e.output = job.target;
  if (r.outcome == RunOutcome::Written && deferred && !toStdout) *deferred = std::move(host.held);
  if (r.outcome == RunOutcome::Written && toStdout) {
    if (int error = copyToStandardOutput(host.held->descriptor())) {
      e.ok = false;
      e.output.reset();
      e.errorTitle = kFileErrorTitle;
      e.errorMessage = kCantCreate;
      e.errorFile = "standard output";
      e.errorReason = systemReason(error);
    }
  }
  return e;
}

// The heap each converting thread grows to when it starts: more than most songs need.
constexpr std::size_t kThreadHeapBytes = 8u << 20;

// Converts every job, on several threads when asked; on one thread `begin` is told each job
// before it starts; `done` gets each entry in input order as soon as it and every one before
// it are finished. A batch of several files commits its
// modules in groups (BatchCommit); a single file is committed as soon as it is written.
template <typename Begin, typename Done>
void convertAll(const CliOptions& o, const ConvSettings& prepared, const Extensions& x,
                const std::vector<Job>& jobs, unsigned threads, Begin begin, Done done) {
  bool grouped = jobs.size() > 1 && !o.dryRun;
  std::vector<std::optional<ReportEntry>> entries(jobs.size());
  std::mutex lock;
  std::condition_variable ready;
  auto publish = [&](std::size_t i, ReportEntry e) {
    std::lock_guard<std::mutex> hold(lock);
    entries[i] = std::move(e);
    ready.notify_all();
  };
  BatchCommit batch(o.noClobber, publish);
  // Looked for once (a search of several folders), not for every file.
  std::string settingsFile =
      findBareName(o.settingsFile.empty() ? kSettingsFileName : o.settingsFile);
  auto convert = [&](std::size_t i, RunSettings& run) {
    std::unique_ptr<SafeFile> module;
    ReportEntry e =
        convertOne(o, prepared, run, x, jobs[i], settingsFile, grouped ? &module : nullptr);
    if (module) {
      batch.add(i, std::move(e), std::move(module));
    } else {
      publish(i, std::move(e));
    }
  };
  std::size_t shown = 0;
  auto showReady = [&] {  // single thread: what is finished, in order
    for (; shown < jobs.size() && entries[shown]; ++shown) {
      done(std::move(*entries[shown]));
      entries[shown].reset();
    }
  };
  if (threads <= 1) {
    RunSettings run(prepared);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      begin(i);
      convert(i, run);
      showReady();
    }
    batch.flush();
    showReady();
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> working{threads};
  auto work = [&] {
    keepBatchSignalsOffThisThread();
    growThreadHeap(kThreadHeapBytes);
    RunSettings run(prepared);
    for (std::size_t i; (i = next++) < jobs.size();) convert(i, run);
    if (--working == 0) batch.flush();  // the last one out commits what is left
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    std::unique_lock<std::mutex> hold(lock);
    ready.wait(hold, [&] { return entries[i].has_value(); });
    ReportEntry e = std::move(*entries[i]);
    entries[i].reset();
    hold.unlock();
    done(std::move(e));
  }
  for (std::thread& t : pool) t.join();
}

// Past ten jobs a batch gets no faster on the machines measured (bench/batch_jobs): on disk the
// device and its syncs are the bound, in memory the processor time of the conversions and of
// the kernel's page allocation for the modules.
constexpr unsigned kDefaultJobsLimit = 10;

unsigned threadCount(const CliOptions& o, std::size_t files) {
  unsigned n = o.jobs != 0 ? o.jobs
                           : std::clamp(std::thread::hardware_concurrency(), 1u, kDefaultJobsLimit);
  return static_cast<unsigned>(std::min<std::size_t>(n, files));
}

// The jobs of the run: standard input and pipes are read once, into memory, before anything
// else.
std::optional<std::vector<Job>> makeJobs(const CliOptions& o, const std::vector<std::string>& to) {
  std::vector<Job> jobs;
  std::optional<std::string> stdinPath;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    Job job{o.files[i], o.files[i], to[i]};
    if (job.file == "-") {
      if (!stdinPath) stdinPath = standardInputAsFile();
      if (!stdinPath) {
        printMessage("standard input", "Can't open the file", systemReason(errno));
        return std::nullopt;
      }
      job.input = *stdinPath;
    } else if (isPipe(job.file)) {
      std::optional<std::string> copy = pipeAsFile(job.file);
      if (!copy) {
        printMessage(job.file, "Can't open the file", systemReason(errno));
        return std::nullopt;
      }
      job.input = *copy;
    }
    jobs.push_back(job);
  }
  return jobs;
}

void count(const ReportEntry& e, BatchSummary& s) {
  if (!e.ok) {
    ++s.failed;
  } else if (e.skipped) {
    ++s.skipped;
  } else {
    ++s.converted;
  }
}

int convertFiles(const CliOptions& o, const ConvSettings& prepared, const Extensions& x) {
  // A module is binary: on a terminal it would only garble the screen.
  if (o.output == "-" && !o.dryRun && !o.force && isatty(STDOUT_FILENO)) {
    printMessage("standard output", "a module is not written to a terminal; --force writes it "
                                    "anyway");
    return kExitFailed;
  }
  std::optional<std::vector<std::string>> targets = planTargets(o);
  if (!targets) return kExitFailed;
  std::optional<std::vector<Job>> jobs = makeJobs(o, *targets);
  if (!jobs) return kExitFailed;
  unsigned threads = threadCount(o, jobs->size());
  BatchProgress progress(o, o.files, threads);
  progress.at(0);
  // A module on standard output keeps it to itself: the report goes to standard error.
  std::FILE* reports = o.output == "-" ? stderr : stdout;
  ReportPrinter printer(o.report, reports);
  BatchSummary summary;
  summary.files = jobs->size();
  int status = kExitOk;
  auto begin = [&](std::size_t i) { progress.at(i); };
  convertAll(o, prepared, x, *jobs, threads, begin, [&](const ReportEntry& e) {
    progress.clear();
    if (!e.ok) {
      status = kExitFailed;
      printMessage(e.errorFile, e.errorText.empty() ? e.errorMessage : e.errorText,
                   e.errorReason);
      if (!e.errorHint.empty()) printMessage("", e.errorHint);
    }
    printer.print(e);
    count(e, summary);
    progress.tally(summary);
    progress.at(summary.done());
  });
  progress.clear();
  if (summary.files > 1) printer.summary(summary);
  return printer.finish() ? status : kExitFailed;
}
}  // namespace

int runBatch(const CliOptions& o) {
  if (o.mode == CliMode::Info) return runInfo(o);
  auto prepared = std::make_unique<ConvSettings>();
  Extensions extensions;
  if (!prepareSettings(o, *prepared, extensions)) return kExitFailed;
  if (o.mode == CliMode::CheckPatches) return runCheckPatches(o, *prepared, extensions);
  return convertFiles(o, *prepared, extensions);
}
