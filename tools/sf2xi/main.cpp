// tolvan-sf2xi: builds a General MIDI set of XI instruments and a patch file from a SoundFont
// bank (bank 0 for the 128 programs, a preset of bank 128 for the drum kit).
#include <CLI/CLI.hpp>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bank_listing.h"
#include "core/conv_settings.h"
#include "drum_parts.h"
#include "instrument_build.h"
#include "kit_set.h"
#include "parallel_tasks.h"
#include "platform/commit_group.h"
#include "platform/error_text.h"
#include "platform/profile_file.h"
#include "platform/safe_file.h"
#include "platform/same_file.h"
#include "program_list.h"
#include "cli/help_format.h"
#include "storage/drum_parts_file.h"
#include "storage/patch_file.h"
#include "xm/xi_file.h"

namespace fs = std::filesystem;

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// "tolvan-sf2xi: FILE: MESSAGE: REASON" on standard error (without the parts that are empty).
void fail(const std::string& file, const std::string& message, const std::string& reason = "") {
  std::string line = "tolvan-sf2xi: ";
  if (!file.empty()) line += file + ": ";
  line += message;
  if (!reason.empty()) line += ": " + reason;
  std::fprintf(stderr, "%s\n", line.c_str());
}

Voicing withHeadroom(double db) {
  Voicing v;
  v.headroomDb = db;
  v.contentRate = true;
  v.filterSweep = kDefaultSweepSeconds;
  return v;
}

struct Options {
  std::string bankPath;
  std::string outDir;
  std::string patchFile = "gm.mxp";
  int velocity = 100;
  double tickRate = kDefaultTickRate;
  std::string programs = "0-127";
  int bank = 0;       // the bank of the melodic presets
  bool list = false;  // --list: show what the bank holds, build nothing
  bool splitKit = true;
  int kit = -1;  // -1: every kit of bank 128 (preset 0, or the first kit, as DrumInst)
  bool quiet = false;
  bool relative = false;  // XI paths relative to the patch file's folder
  int jobs = processorCount();
  Voicing voicing = withHeadroom(kDefaultHeadroomDb);
};

// Makes the output folder if need be and checks that files can be written in it.
bool prepareFolder(const std::string& dir) {
  std::error_code made, checked;
  fs::create_directories(dir, made);
  if (!fs::is_directory(dir, checked)) {
    std::error_code& ec = made ? made : checked;  // the reason the folder could not be made
    fail(dir, "can't write to the output folder", ec ? ec.message() : "not a folder");
    return false;
  }
  SafeFile probe;
  errno = 0;
  if (!probe.open(dir + "/gm.probe")) {
    fail(dir, "can't write to the output folder",
         errorText(lastWriteError() != 0 ? lastWriteError() : EIO));
    return false;
  }
  return true;
}

// A path as the patch file stores it: absolute, so that the converter finds it from anywhere.
std::string storedPath(const std::string& dir, const std::string& file) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(dir) / file, ec);
  return (ec ? fs::path(dir) / file : p.lexically_normal()).string();
}

// Whether the patch file can hold the path: one line, within its path field.
bool storable(const std::string& path) {
  return path.find_first_of("\r\n") == std::string::npos && path.size() < kPathChars;
}

// "a, b, c".
std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += (out.empty() ? "" : ", ") + t;
  return out;
}

// Prints a line of the run's account unless --quiet; the compiler checks the format's arguments.
[[gnu::format(printf, 2, 3)]] void say(const Options& o, const char* format, ...) {
  if (o.quiet) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

std::string programFile(int program) {
  char file[16];
  std::snprintf(file, sizeof file, "gm%03d.xi", program);
  return file;
}

// A program's instrument as built and written (its sample data let go once written).
struct BuiltProgram {
  std::string name;
  MelodicResult r;
  bool written = false;
  std::string whyNot;  // why the file could not be written
};

// Enters a written program into the table and gives its line of the account.
bool enterProgram(const Options& o, int program, const BuiltProgram& b, ConvSettings& table) {
  const MelodicResult& r = b.r;
  std::string file = programFile(program), path = storedPath(o.outDir, file);
  if (!b.written) {
    fail(path, "can't write the instrument file", b.whyNot);
    return false;
  }
  setField(table.name[program], b.name);
  setField(table.inst[program], path);
  say(o, "%3d  %-20s %s  %2zu samples", program, b.name.c_str(), file.c_str(),
      r.inst.samples.size());
  if (r.droppedSamples > 0) {
    say(o, "  %d zones over the 16-sample limit left out: keys %s play a neighbour's sample",
        r.droppedSamples, keyRanges(r.droppedKeys).c_str());
  }
  if (!r.lostLayerKeys.empty()) {
    say(o, "  a layer left out (too far in pitch, or too long, to render in) at keys %s",
        keyRanges(r.lostLayerKeys).c_str());
  }
  if (!r.unplayableKeys.empty()) {
    say(o, "  silent in trackers (note + relative >= 120): keys %s",
        keyRanges(r.unplayableKeys).c_str());
  }
  if (!r.controllerModulators.empty()) {
    say(o, "  modulators held at the controllers' reset values: %s",
        joined(r.controllerModulators).c_str());
  }
  say(o, "\n");
  return true;
}

// What the tool does with samples the XI cannot take as they are: said once per run.
void sayBankNotes(const SoundFont& bank, const Options& o) {
  int rom = 0, linked = 0;
  for (int i = 0; i < bank.sampleCount(); i++) {
    uint16_t type = bank.sample(i).type;
    if (type & SfSample::kSampleRom) rom++;
    if (type & SfSample::kSampleLinked) linked++;
  }
  if (rom > 0) say(o, "note: %d ROM samples are not in the file: their zones are left out\n", rom);
  if (linked > 0) say(o, "note: %d linked samples are played on their own, as mono\n", linked);
}

std::string patchPathOf(const Options& o) {
  return fs::path(o.patchFile).has_parent_path() ? o.patchFile
                                                 : (fs::path(o.outDir) / o.patchFile).string();
}

// Refuses, before anything is written, a set whose paths the patch file cannot store.
bool checkPaths(const Options& o) {
  for (const std::string& p : {storedPath(o.outDir, "gm000.xi"), patchPathOf(o)}) {
    if (!storable(p)) {
      fail(p, "the patch file can't store this path",
           p.size() >= kPathChars ? "too long" : "it holds a line break");
      return false;
    }
  }
  return true;
}

// With --relative, every absolute XI path of the table is stored relative to the patch file's
// folder: the converter looks for such a path beside the patch file, so the set can be moved.
template <std::size_t N>
void relativeField(char (&field)[N], const fs::path& folder) {
  fs::path path(std::string(fieldText(field)));
  std::error_code ec;
  fs::path rel = path.is_absolute() ? fs::relative(path, folder, ec) : path;
  if (!ec && !rel.empty()) setField(field, rel.string());
}

// The same for the kits' files.
void relativePath(const fs::path& folder, std::string& p) {
  std::error_code ec;
  fs::path rel = fs::path(p).is_absolute() ? fs::relative(fs::path(p), folder, ec) : fs::path(p);
  if (!ec && !rel.empty()) p = rel.string();
}

void relativePaths(const std::string& patchPath, KitSetFiles& files) {
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(patchPath), ec).parent_path();
  for (std::string& p : files.parts) relativePath(folder, p);
  for (DrumKitFiles& kit : files.kits) {
    relativePath(folder, kit.inst);
    for (std::string& p : kit.parts) relativePath(folder, p);
  }
}

KitSetOptions kitSetOptions(const Options& o) {
  KitSetOptions k;
  k.vel = o.velocity;
  k.tickRate = o.tickRate;
  k.voicing = o.voicing;
  k.split = o.splitKit;
  k.kit = o.kit;
  k.quiet = o.quiet;
  k.jobs = o.jobs;
  k.outDir = o.outDir;
  k.storedPath = storedPath;
  return k;
}

void relativeToPatchFile(const std::string& patchPath, ConvSettings& table) {
  std::error_code ec;
  fs::path folder = fs::absolute(fs::path(patchPath), ec).parent_path();
  for (auto& inst : table.inst) relativeField(inst, folder);
  relativeField(table.drumInst, folder);
}

// The bank, or nothing after the message why it cannot be read.
std::unique_ptr<SoundFont> openBank(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    fail(path, "can't read the SoundFont", std::strerror(EISDIR));
    return nullptr;
  }
  try {
    return std::make_unique<SoundFont>(path);
  } catch (const SoundFontError& e) {
    fail(path, "can't read the SoundFont", e.what());
    return nullptr;
  }
}

// Whether a program asked for has a preset in the melodic bank, or the SoundFont has no melodic
// bank at all (a kit-only bank builds its kit); otherwise says which banks it has.
bool hasMelodicPresets(const SoundFont& bank, const Options& o, const std::vector<int>& programs) {
  for (int p : programs) {
    if (bank.findPreset(o.bank, p)) return true;
  }
  std::vector<int> banks = banksOf(bank);
  if (banks.empty() || (banks.size() == 1 && banks[0] == kDrumBank)) return true;
  fail(o.bankPath, "no melodic preset in bank " + std::to_string(o.bank) +
                       (programs.size() < 128 ? " for the programs asked for" : ""),
       "its banks are " + bankSummary(bank) + "; --bank N takes another");
  return false;
}

// Refuses, before anything is written, a patch file that is the SoundFont; the XI files are
// refused the SoundFont and the patch file as they are written (nothing of the set is named
// before all of it is written).
bool checkInputs(const Options& o, const std::string& patchPath) {
  const char* bankWhat = "the SoundFont the set is built from";
  protectFromXiWrites({{o.bankPath, bankWhat}, {patchPath, "the patch file"}});
  if (inputReachedBy(patchPath, {o.bankPath}).empty()) return true;
  fail(patchPath, "can't write the patch file", std::string("it is ") + bankWhat);
  return false;
}

// A set's files stay open until all of them are written (two descriptors each): room for a bank
// of many kits, each in several parts.
void raiseOpenFileLimit() {
  struct rlimit r;
  if (getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
  r.rlim_cur = std::min<rlim_t>(r.rlim_max, rlim_t{1} << 16);
  setrlimit(RLIMIT_NOFILE, &r);
}

// The instruments of a set, built side by side on o.jobs threads, each thread reading the bank
// through a SoundFont of its own (a bank keeps the sample it decoded last): the kits are planned
// first and their sounds (each once, for every kit that plays it) built as tasks beside the
// programs, whose files are written as soon as they are built; the kits are then put together
// from their sounds. Every instrument depends on the bank alone, so the files are the same for
// any number of jobs; the kits are written afterwards in the plan's order (a kit that holds an
// earlier kit's file names that file), and the account is given in that order too.
struct BuiltSet {
  std::vector<BuiltKit> kits;                         // one per kit of the plan
  std::vector<std::optional<BuiltProgram>> programs;  // empty where the bank has no preset
};

// A program on its way: drafted, its samples built as tasks of their own; the task that builds
// its last sample puts it together and writes its file.
struct ProgramWork {
  std::optional<MelodicDraft> draft;
  std::atomic<std::size_t> samplesLeft{0};
  std::atomic<bool> failed{false};  // a sample failed: the program is not written
};

void finishProgram(const Options& o, const SfPreset& preset, ProgramWork& work,
                   std::optional<BuiltProgram>& out) {
  BuiltProgram& b = out.emplace();
  b.name = preset.name;
  b.r = finishMelodic(std::move(*work.draft));
  work.draft.reset();
  b.written = writeXi(storedPath(o.outDir, programFile(preset.program)), b.r.inst, &b.whyNot);
  for (XiSample& s : b.r.inst.samples) s.pcm = {};
}

// The tasks in the order they are handed out: the longest first, so that no long task starts
// last and keeps the others waiting (ties in the tasks' own order).
std::vector<std::size_t> longestFirst(const std::vector<double>& cost) {
  std::vector<std::size_t> order(cost.size());
  for (std::size_t i = 0; i < order.size(); i++) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  return order;
}

// What a task builds: a sound of the kits' table, or sample `sample` of program `program`.
struct SetTask {
  std::size_t sound = SIZE_MAX;
  std::size_t program = 0, sample = 0;
};

// Failures are kept by the place of what failed in the set: each kit's plan followed by the
// sounds it was the first to need, then each program's plan followed by its samples, as one
// job builds them. The first is thrown again, so that a damaged bank fails the same way for any
// number of jobs.
class FirstFailure {
public:
  // Runs work, keeping its failure at place; false when it failed.
  template <typename Work>
  bool run(std::size_t place, Work work) {
    try {
      work();
      return true;
    } catch (...) {
      add(place, std::current_exception());
      return false;
    }
  }
  void add(std::size_t place, std::exception_ptr e) {
    std::lock_guard<std::mutex> hold(lock_);
    errors_.emplace(place, std::move(e));
  }
  std::exception_ptr at(std::size_t place) const {
    auto found = errors_.find(place);
    return found == errors_.end() ? nullptr : found->second;
  }
  void rethrow() const {
    if (!errors_.empty()) std::rethrow_exception(errors_.begin()->second);
  }

private:
  std::mutex lock_;
  std::map<std::size_t, std::exception_ptr> errors_;
};

// The bank as each job reads it: the first job the bank opened at the start, each other job a
// SoundFont of its own (a bank keeps the sample it decoded last), opened when it first needs it.
class Banks {
public:
  Banks(const SoundFont& first, const std::string& path, int jobs)
      : first_(first), path_(path), own_(static_cast<std::size_t>(jobs)) {}

  const SoundFont& of(int worker) {
    if (worker == 0) return first_;
    auto& b = own_[static_cast<std::size_t>(worker)];
    if (!b) {
      b = std::make_unique<SoundFont>(path_);
      for (std::size_t i = 0; i < lengths_.size(); i++) b->takeLength(static_cast<int>(i), lengths_[i]);
    }
    return *b;
  }

  // Finds the length of every Ogg Vorbis sample (each stream read through to its end) on all
  // jobs, and gives the lengths to every job's bank. A sample that does not decode throws the
  // failure of the first such sample, as asking for each sample in turn does.
  void findLengths(int jobs) {
    int count = first_.sampleCount();
    bool compressed = false;
    for (int i = 0; i < count; i++) compressed = compressed || first_.compressed(i);
    if (!compressed) return;
    std::vector<uint32_t> lengths(static_cast<std::size_t>(count), 0);
    std::vector<std::exception_ptr> failed(lengths.size());
    runTasks(lengths.size(), jobs, [&](std::size_t i, int worker) {
      try {
        lengths[i] = of(worker).sample(static_cast<int>(i)).end;
      } catch (...) {
        failed[i] = std::current_exception();
      }
    });
    for (const std::exception_ptr& e : failed) {
      if (e) std::rethrow_exception(e);
    }
    lengths_ = std::move(lengths);
    for (std::size_t w = 0; w < own_.size(); w++) {
      const SoundFont& b = w == 0 ? first_ : *own_[w];
      if (w > 0 && !own_[w]) continue;
      for (std::size_t i = 0; i < lengths_.size(); i++) b.takeLength(static_cast<int>(i), lengths_[i]);
    }
  }

private:
  const SoundFont& first_;
  std::string path_;
  std::vector<std::unique_ptr<SoundFont>> own_;
  std::vector<uint32_t> lengths_;  // of every sample once found (0 for the uncompressed)
};

// One build of a set's instruments, in steps: the kits and the programs planned side by side,
// the kits' sounds entered in the plan's order, every sound and every program sample built as a
// task of its own (longest first), then the kits' parts put together.
class SetBuild {
public:
  SetBuild(Banks& banks, const Options& o, const std::vector<int>& programs,
           const std::vector<KitEntry>& kits)
      : banks_(banks), bank_(banks.of(0)), o_(o), programs_(programs), kits_(kits),
        kitOptions_(kitSetOptions(o)), sounds_(o.velocity, o.voicing), drafts_(kits.size()),
        work_(programs.size()) {
    set_.kits.resize(kits.size());
    set_.programs.resize(programs.size());
  }

  BuiltSet run() {
    plan();
    buildSamples();
    failures_.rethrow();
    finishKits();
    return std::move(set_);
  }

private:
  // Each program's places of failures: its plan, its samples (at most kMaxXiSamples), its file.
  static constexpr std::size_t kProgramPlaces = kMaxXiSamples + 2;

  const SoundFont& bankOf(int worker) { return banks_.of(worker); }

  std::size_t programPlace(std::size_t p, std::size_t part) const {
    return programPlaces_ + p * kProgramPlaces + part;
  }

  // The kits and the programs planned side by side; then the kits' sounds entered in the plan's
  // order, which gives every failure its place.
  void plan() {
    FirstFailure planning;
    runTasks(kits_.size() + programs_.size(), o_.jobs, [&](std::size_t task, int worker) {
      const SoundFont& b = bankOf(worker);
      if (task < kits_.size()) {
        if (kits_[task].sameAs >= 0) return;
        planning.run(task, [&] { drafts_[task] = draftKit(b, kitOptions_, kits_[task].program); });
        return;
      }
      std::size_t i = task - kits_.size();
      if (const SfPreset* preset = b.findPreset(o_.bank, programs_[i])) {
        planning.run(task, [&] {
          work_[i].draft = draftMelodic(b, *preset, o_.velocity, o_.tickRate, o_.voicing);
        });
      }
    });
    std::size_t places = 0;
    for (std::size_t i = 0; i < kits_.size(); i++) {
      if (kits_[i].sameAs >= 0) continue;
      if (std::exception_ptr e = planning.at(i)) failures_.add(places, e);
      places++;
      enterKit(drafts_[i], sounds_);
      while (soundPlace_.size() < sounds_.count()) soundPlace_.push_back(places++);
    }
    programPlaces_ = places;
    for (std::size_t i = 0; i < programs_.size(); i++) {
      std::exception_ptr e = planning.at(kits_.size() + i);
      if (e) failures_.add(programPlace(i, 0), e);
    }
  }

  // Every sound and every program sample, longest first.
  void buildSamples() {
    std::vector<SetTask> tasks;
    std::vector<double> cost;
    for (std::size_t i = 0; i < sounds_.count(); i++) {
      tasks.push_back({i});
      cost.push_back(sounds_.cost(i, bank_));
    }
    for (std::size_t p = 0; p < programs_.size(); p++) {
      if (!work_[p].draft) continue;
      const std::vector<SampleVariant>& samples = work_[p].draft->plan.samples;
      work_[p].samplesLeft = samples.size();
      for (std::size_t s = 0; s < samples.size(); s++) {
        tasks.push_back({SIZE_MAX, p, s});
        cost.push_back(sampleCost(bank_, samples[s]));
      }
    }
    std::vector<std::size_t> order = longestFirst(cost);
    runTasks(order.size(), o_.jobs, [&](std::size_t next, int worker) {
      build(tasks[order[next]], bankOf(worker));
    });
    // A program without samples has no task: it is put together here.
    for (std::size_t p = 0; p < programs_.size(); p++) {
      if (work_[p].draft && work_[p].draft->plan.samples.empty()) finishProgram(p, bank_);
    }
  }

  void build(const SetTask& t, const SoundFont& b) {
    if (t.sound != SIZE_MAX) {
      failures_.run(soundPlace_[t.sound], [&] { sounds_.build(t.sound, b); });
      return;
    }
    ProgramWork& w = work_[t.program];
    if (!failures_.run(programPlace(t.program, t.sample + 1), [&] {
          buildMelodicSample(b, *w.draft, t.sample, o_.velocity, o_.voicing);
        })) {
      w.failed = true;
    }
    if (--w.samplesLeft == 0 && !w.failed) {
      failures_.run(programPlace(t.program, kProgramPlaces - 1),
                    [&] { finishProgram(t.program, b); });
    }
  }

  void finishProgram(std::size_t p, const SoundFont& b) {
    ::finishProgram(o_, *b.findPreset(o_.bank, programs_[p]), work_[p], set_.programs[p]);
  }

  // The kits' parts, each a task of its own.
  void finishKits() {
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (std::size_t i = 0; i < kits_.size(); i++) {
      if (kits_[i].sameAs >= 0) continue;
      set_.kits[i] = startKit(drafts_[i]);
      for (std::size_t part = 0; part <= drafts_[i].parts.size(); part++) parts.push_back({i, part});
    }
    runTasks(parts.size(), o_.jobs, [&](std::size_t t, int) {
      auto [kit, part] = parts[t];
      finishKitPart(drafts_[kit], part, sounds_, kitOptions_, set_.kits[kit]);
    });
  }

  Banks& banks_;
  const SoundFont& bank_;
  const Options& o_;
  const std::vector<int>& programs_;
  const std::vector<KitEntry>& kits_;
  KitSetOptions kitOptions_;
  KitSounds sounds_;
  std::vector<KitDraft> drafts_;
  std::vector<ProgramWork> work_;
  FirstFailure failures_;
  std::vector<std::size_t> soundPlace_;  // each sound's place of failure
  std::size_t programPlaces_ = 0;        // where the programs' places begin
  BuiltSet set_;
};

BuiltSet buildSet(Banks& banks, const Options& o, const std::vector<int>& programs,
                  const std::vector<KitEntry>& kits) {
  return SetBuild(banks, o, programs, kits).run();
}

// Writes every XI file of the set, named together at the end: a build that fails on the way
// leaves an older set in the folder as it was, never a mix of both under its patch file.
bool writeSet(const SoundFont& bank, const Options& o, const std::vector<int>& programs,
              ConvSettings& table, KitSetFiles& drums) {
  raiseOpenFileLimit();
  CommitGroup set;
  collectXiFiles(&set);
  struct Stop {
    ~Stop() { collectXiFiles(nullptr); }
  } stop;
  Banks banks(bank, o.bankPath, o.jobs);
  banks.findLengths(o.jobs);
  sayBankNotes(bank, o);
  std::vector<KitEntry> kits = planKitSet(bank, kitSetOptions(o));
  BuiltSet built = buildSet(banks, o, programs, kits);
  if (!writeKitSet(bank, kitSetOptions(o), kits, built.kits, table, drums)) return false;
  built.kits.clear();
  for (std::size_t i = 0; i < programs.size(); i++) {
    if (!built.programs[i]) {
      say(o, "%3d  (no preset in bank %d: left undefined)\n", programs[i], o.bank);
    } else if (!enterProgram(o, programs[i], *built.programs[i], table)) {
      return false;
    }
  }
  std::vector<int> errors = set.commit();
  for (int error : errors) {
    if (error == 0) continue;
    fail(o.outDir, "can't write the instrument files", errorText(error));
    return false;
  }
  return true;
}

// Everything printed must have reached standard output (a closed pipe, a full disk).
int finishOutput(int status) {
  int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) ? EIO : 0;
  if (error == 0) return status;
  fail("standard output", "can't write", errorText(error));
  return kExitFailure;
}

int run(const Options& o, const std::vector<int>& programs) {
  std::unique_ptr<SoundFont> bank = openBank(o.bankPath);
  if (!bank) return kExitFailure;
  if (o.list) {
    std::fputs(bankListing(*bank).c_str(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
  }
  if (!checkPaths(o)) return kExitUsage;
  if (!hasMelodicPresets(*bank, o, programs)) return kExitFailure;
  if (o.kit >= 0 && !chooseKit(*bank, o.kit)) {
    fail(o.bankPath, "--kit " + std::to_string(o.kit) + ": no preset " + std::to_string(o.kit) +
                         " in bank 128", "its kits: " + kitList(*bank));
    return kExitFailure;
  }
  if (!prepareFolder(o.outDir)) return kExitFailure;
  std::string patchPath = patchPathOf(o);
  if (!checkInputs(o, patchPath)) return kExitFailure;
  // An existing patch file keeps the entries of the programs not built now, and its other lines,
  // as it stands when the table is written into it: runs on other programs may write it too.
  auto table = std::make_unique<ConvSettings>();
  setStartupSettings(*table);
  KitSetFiles drums;
  try {
    if (!writeSet(*bank, o, programs, *table, drums)) return kExitFailure;
  } catch (const SoundFontError& e) {
    fail(o.bankPath, "damaged SoundFont", e.what());
    return kExitFailure;
  }
  if (o.relative) relativeToPatchFile(patchPath, *table);
  if (o.relative) relativePaths(patchPath, drums);
  // The drum keys are those of the kits built now, none of an older set's left; a bank without
  // a kit leaves the patch file's own.
  DrumFiles drumFiles{drums.parts, drums.kits};
  if (!writeSetPatchFile(patchPath, *table, o.tickRate, drums.built ? &drumFiles : nullptr,
                         o.relative)) {
    int error = lastWriteError();
    std::string why = profileSizeProblem(patchPath);
    if (why.empty()) {
      why = error != 0 ? errorText(error)
                       : "it exists but cannot be read, so its other lines would be lost";
    }
    fail(patchPath, "can't write the patch file", why);
    return kExitFailure;
  }
  say(o, "patch file: %s\n", patchPath.c_str());
  return kExitOk;
}

// A number from lo to hi (a whole one when `whole`); the error says which it takes, in the form
// of tolvan-convert's.
CLI::Validator numberFrom(double lo, double hi, bool whole = false) {
  auto text = [](double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  };
  std::string takes = std::string(whole ? "a whole number" : "a number") + " from " + text(lo) +
                      " to " + text(hi);
  return CLI::Validator(
      [lo, hi, whole, takes](std::string& value) {
        char* end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        bool ok = !value.empty() && end && *end == '\0' && v >= lo && v <= hi &&
                  (!whole || value.find_first_not_of("0123456789") == std::string::npos);
        return ok ? std::string() : "'" + value + "' is not valid; it takes " + takes;
      },
      "");
}

void addOptions(CLI::App& app, Options& o) {
  app.add_option("BANK", o.bankPath, "SoundFont bank (.sf2, or .sf3 with Ogg Vorbis samples)")
      ->required();
  app.add_option("OUTDIR", o.outDir,
                 "folder the set goes into (made if need be): gm000.xi to gm127.xi, drums.xi "
                 "and the patch file (not with --list)");
  app.add_flag("--list", o.list,
               "show what BANK holds and build nothing: its presets by bank and program with "
               "their names, the drum kits of bank 128, and the zones over the XI's 16-sample "
               "limit");
  app.add_option("--bank", o.bank,
                 "the bank the melodic presets are taken from (default 0; --list shows a "
                 "bank's banks)")
      ->type_name("N")->check(numberFrom(0, 127, true));
  app.add_option("--velocity", o.velocity,
                 "which velocity layer to take where zones split by velocity (default 100)")
      ->type_name("N")->check(numberFrom(1, 127, true));
  app.add_option("--tick-rate", o.tickRate,
                 "envelope tick rate in Hz the instruments are built for (default 32). A tracker "
                 "runs 0.4 x BPM ticks per second. With the converter's default settings (1/64 "
                 "rows) a song at 120 quarter notes per minute gets speed 1, BPM 80: 32 Hz; the "
                 "BPM follows the song's tempo, so at 60 envelopes run at 16 Hz and last twice as "
                 "long. A song without tempo events gets speed 2, BPM 160 (64 Hz); 1/16 rows at "
                 "120 give speed 2, BPM 40 (16 Hz). The fastest is BPM 255, 102 Hz.")
      ->type_name("HZ")->check(numberFrom(1, 102));
  app.add_option("--programs", o.programs,
                 "only these programs, as a list of numbers and ranges "
                 "(default 0-127), such as 0-7,24,32-39")
      ->type_name("LIST");
  app.add_option("--kit", o.kit,
                 "only this drum kit, preset N of bank 128, as the set's kit (drums.xi). By "
                 "default the set holds every kit of bank 128: preset 0, Standard (a bank "
                 "without it gives its first kit) as drums.xi, and each further kit P as "
                 "drums-kP.xi (key DrumKitP of the patch file), which the converter plays for "
                 "a program change on the drum channel")
      ->type_name("N")->check(numberFrom(0, 127, true));
  app.add_option("--patch-file", o.patchFile,
                 "patch file to write (default gm.mxp in OUTDIR; a bare name is taken in OUTDIR). "
                 "An existing one keeps its other lines and the programs not built now.")
      ->type_name("FILE");
  app.add_flag("--split-kit,!--no-split-kit", o.splitKit,
               "(default) also write the drum keys that a kit's one file plays with a stand-in "
               "or not at all, each with its own sample, as further kit parts (drums2.xi, ...; "
               "keys DrumPart2, ... of the patch file; drums-kP-2.xi, ... for kit P); the "
               "converter plays them with its drum-parts setting. --no-split-kit writes each "
               "kit as one file of at most 15 sounds");
  app.add_flag("--relative", o.relative,
               "store the XI paths relative to the patch file's folder (a set that can be moved "
               "and shared) instead of absolute");
  app.add_flag("-q,--quiet", o.quiet, "print nothing but errors");
  app.add_option("-j,--jobs", o.jobs,
                 "instruments built at once (default: one per processor); the files are the "
                 "same for any number")
      ->type_name("N")->check(numberFrom(1, 1024, true));
  app.add_flag("!--no-filter", o.voicing.filter,
               "leave each zone's low-pass filter out (by default it is baked into the samples, "
               "since the XM format has no filter)");
  app.add_option("--filter-sweep", o.voicing.filterSweep,
                 "seconds of a note a filter follows its envelope at most (default 0.6): a "
                 "looped sample's attack is unrolled as far as the cutoff is heard to move "
                 "(less than an octave above the sample's content and more than 200 cents from "
                 "where it comes to rest); 0 bakes one filter per sample and keeps every "
                 "sample's length")
      ->type_name("SECONDS")->check(numberFrom(0, kMaxSweepSeconds));
  app.add_flag("!--keep-rate", o.voicing.contentRate,
               "store every sample at the bank's rate (by default a sample whose content, once "
               "the filter is baked in, ends well below its Nyquist frequency is stored at a "
               "lower rate, with its relative note and finetune lowered to the same pitch)");
  app.add_flag("!--no-vibrato", o.voicing.vibrato,
               "leave the vibrato LFO out (by default it becomes the XI's auto-vibrato)");
  app.add_option("--headroom", o.voicing.headroomDb,
                 "dB every sample stays below the bank's level (default 6), so that the louder "
                 "mixes of stereo halves and layers keep their level instead of being scaled "
                 "down to full scale")
      ->type_name("DB")->check(numberFrom(0, 24));
  app.add_flag_callback(
      "--fast-fadeout", [&o] { o.voicing.maxFadeout = kMaxFadeout; },
      "let releases shorter than 8 ticks fade as fast as the bank's (fadeouts up to 0x7FFF; "
      "libopenmpt and libxmp play them, FT2 clips fadeouts to 0xFFF, the default limit; without "
      "it a sustained note's faster release is carried by envelope points after the sustain "
      "point)");
  app.set_version_flag("-V,--version", std::string("tolvan-sf2xi ") + TOLVAN_VERSION);
}

constexpr const char* kFooter =
    "Exit status: 0 the set was written (with --list: the bank was listed), 1 a failure\n"
    "(\"tolvan-sf2xi: FILE: MESSAGE: REASON\" on standard error), 2 a usage error.";

int usageError(const std::string& message) {
  std::fprintf(stderr, "tolvan-sf2xi: %s\nTry 'tolvan-sf2xi --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}
}  // namespace

int main(int argc, char** argv) {
  // The sample buffers (megabytes each, many at once on many threads) stay with the allocator
  // for the next sample instead of going back to the system and being faulted in anew: on many
  // threads that costs more than building them. (32 MiB is the highest threshold malloc takes.)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // A closed pipe makes a write fail (reported at the end) rather than end the program half
  // way through a set.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{
      "Builds a General MIDI set of XI instruments (one per program of bank 0 and a drum kit "
      "from bank 128) and a patch file gm.mxp that names them, from a SoundFont bank, into "
      "OUTDIR. Give the patch file to tolvan-convert to convert songs with the set.",
      "tolvan-sf2xi"};
  app.formatter(std::make_shared<HelpFormatter>());
  Options o;
  addOptions(app, o);
  app.footer(kFooter);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help or --version
    return usageError(e.what());
  }
  std::vector<int> programs;
  std::string error;
  if (!parseProgramList(o.programs, programs, error)) return usageError("--programs: " + error);
  if (!o.list && o.outDir.empty()) return usageError("OUTDIR is required");
  try {
    return finishOutput(run(o, programs));
  } catch (const std::exception& e) {  // out of memory, say: a message, never an abort
    fail(o.bankPath, e.what());
    return kExitFailure;
  }
}
