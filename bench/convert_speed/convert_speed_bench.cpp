// Times the whole tolvan-convert run on a dense song against cat of the same bytes into one file,
// in memory (/dev/shm) and on disk (cat + sync there, because the converter syncs its module),
// and shows how the run grows with ten times the controller events and with three and ten times
// the notes in the same 255 patterns, and the peak memory of each run. In memory it also shows
// the floors no conversion goes below: the program's start and end alone, and the kernel's copy
// of the instrument bytes alone (into a fresh file, and into one whose room is set aside first).
//
// The dense song: 255 bars at one bar per pattern, 15 melodic MIDI channels playing two-note
// chords on every beat and a drum channel playing twelve hits a bar (33,660 notes), a controller
// on every beat of every melodic channel, converted into 32 XM channels; sixteen instruments of
// 1 MiB each and a 1 MiB drum kit, which make a module of about 17 MB.
//
//   bench_convert_speed [--convert PROGRAM] [--disk FOLDER] [--runs N] [--keep]
//
// PROGRAM defaults to the tolvan-convert of this build, so the same benchmark can time another
// build of it (an older commit, say). FOLDER (default /var/tmp) must be on a disk. --keep leaves
// the generated files behind and prints where they are, to compare modules of two builds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "midi_builder.h"
#include "patch_builder.h"
#include "scratch.h"
#include "xi_builder.h"

extern char** environ;

namespace {
constexpr int kBars = 255;
constexpr uint32_t kDivision = 480;
constexpr uint32_t kBar = 4 * kDivision;  // one bar is one pattern at 1/64 quantisation
constexpr int kDrumChannel = 10;
constexpr int kPrograms = 16;
constexpr uint32_t kInstrumentBytes = 1u << 20;
constexpr uint8_t kDrumKeys[] = {35, 36, 38, 40, 42, 44, 46, 49};

// How dense a song is: notes and controller events per bar, as multiples of the dense song.
struct Density {
  int notes = 1;
  int controllers = 1;
};

// An event at an absolute time; at one time note-offs come before everything else.
struct TimedEvent {
  uint32_t time;
  int order;  // 0 note-off, 1 the rest
  Bytes bytes;
};

SmfTrack toTrack(std::vector<TimedEvent> events) {
  std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
    return a.time != b.time ? a.time < b.time : a.order < b.order;
  });
  SmfTrack track;
  uint32_t now = 0;
  for (TimedEvent& e : events) {
    track.push_back({e.time - now, std::move(e.bytes)});
    now = e.time;
  }
  track.push_back({0, smf::endOfTrack()});
  return track;
}

uint32_t scramble(uint32_t a, uint32_t b) { return (a * 2654435761u) ^ (b * 40503u + 977u); }

// A note of the given length, ended early enough that rounding to the nearest row keeps its
// note-off in the last pattern.
void addNote(std::vector<TimedEvent>& t, int channel, uint32_t at, uint32_t length, int key,
             int velocity) {
  uint8_t ch = static_cast<uint8_t>(channel - 1);
  uint32_t end = kBar * kBars - kBar / 64;
  length = at + length < end ? length : 1;
  t.push_back({at, 1, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key),
                       static_cast<uint8_t>(velocity)}});
  t.push_back({at + length, 0, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0}});
}

// One controller event of the five kinds the converter reads, chosen by its number n.
Bytes controller(int channel, uint32_t n) {
  uint8_t ch = static_cast<uint8_t>(channel - 1);
  uint8_t value = static_cast<uint8_t>(40 + scramble(n, channel) % 80);
  switch (n % 5) {
    case 0: return {static_cast<uint8_t>(0xE0 | ch), 0, value};  // pitch wheel
    case 1: return {static_cast<uint8_t>(0xB0 | ch), 7, value};  // main volume
    case 2: return {static_cast<uint8_t>(0xB0 | ch), 10, value}; // pan
    case 3: return {static_cast<uint8_t>(0xB0 | ch), 11, value}; // expression
    default: return {static_cast<uint8_t>(0xB0 | ch), 1, static_cast<uint8_t>(value / 8)};
  }
}

// A melodic channel: its program (the first channel changes to the sixteenth program halfway),
// 8 notes and 4 controller events per bar times the density's factors, evenly spread.
SmfTrack melodicTrack(int channel, int index, Density d) {
  std::vector<TimedEvent> t;
  uint8_t ch = static_cast<uint8_t>(channel - 1);
  t.push_back({0, 1, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(index)}});
  if (index == 0) t.push_back({kBar * kBars / 2, 1, {0xC0, kPrograms - 1}});
  uint32_t chords = 4u * d.notes, changes = 4u * d.controllers;
  for (uint32_t bar = 0; bar < kBars; ++bar) {
    for (uint32_t i = 0; i < chords; ++i) {
      uint32_t at = bar * kBar + i * (kBar - kBar / 64) / chords;
      uint32_t step = kBar / chords;
      int key = 36 + static_cast<int>(scramble(bar * chords + i, channel) >> 8) % 48;
      addNote(t, channel, at, step / 2, key, 100);
      addNote(t, channel, at, step / 2, key + 7, 90);
    }
    for (uint32_t i = 0; i < changes; ++i) {
      uint32_t at = bar * kBar + (2 * i + 1) * (kBar - kBar / 64) / (2 * changes);
      t.push_back({at, 1, controller(channel, bar * changes + i + index)});
    }
  }
  return toTrack(std::move(t));
}

// The drum channel: 12 x notes short hits a bar on the kit's keys.
SmfTrack drumTrack(Density d) {
  std::vector<TimedEvent> t;
  uint32_t hits = 12u * d.notes;
  for (uint32_t bar = 0; bar < kBars; ++bar) {
    for (uint32_t i = 0; i < hits; ++i) {
      uint32_t at = bar * kBar + i * (kBar - kBar / 64) / hits;
      int key = kDrumKeys[scramble(bar * hits + i, 99) % sizeof kDrumKeys];
      addNote(t, kDrumChannel, at, std::max(1u, kBar / hits / 2), key, 110);
    }
  }
  return toTrack(std::move(t));
}

void buildSong(const std::string& path, Density d) {
  SmfBuilder b;
  b.division(static_cast<uint16_t>(kDivision));
  b.track({{0, smf::trackName("Dense bench")}, {0, smf::tempo(500000)},
           {kBar * 100, smf::tempo(400000)}, {0, smf::endOfTrack()}});
  int index = 0;
  for (int channel = 1; channel <= 16; ++channel) {
    b.track(channel == kDrumChannel ? drumTrack(d) : melodicTrack(channel, index++, d));
  }
  b.write(path);
}

// Builds the song in a child process: the peak memory that the kernel reports for a program
// started from here counts this process's memory at the start, which must stay small.
void writeSong(const std::string& path, Density d) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    buildSong(path, d);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// A 16-bit sample of n bytes whose delta-coded data is not all alike.
XiSampleDesc noisySample(const std::string& name, uint32_t n, uint32_t seed) {
  XiSampleDesc s;
  s.name = name;
  s.type = 0x11;  // forward loop, 16-bit
  s.data.resize(n);
  for (uint32_t i = 0; i < n; ++i) s.data[i] = static_cast<uint8_t>(scramble(i, seed) >> 13);
  s.loopLength = n / 2;
  return s;
}

// Sixteen melodic instruments of two samples and a drum kit of nine, 1 MiB each, and the
// patch file and settings file that name them. Answers every input's path, for cat.
std::vector<std::string> writeInstruments(const ScratchDir& dir) {
  std::vector<std::string> inputs;
  PatchBuilder patches;
  for (int p = 0; p < kPrograms; ++p) {
    XiDesc d = xiInstrument("Bench " + std::to_string(p), 0);
    d.samples = {noisySample("low", kInstrumentBytes / 2, p * 2),
                 noisySample("high", kInstrumentBytes / 2, p * 2 + 1)};
    std::string path = dir.file("inst" + std::to_string(p) + ".xi");
    writeXi(path, d);
    patches.inst(p, path);
    inputs.push_back(path);
  }
  std::array<uint8_t, 96> keys{};
  std::vector<XiSampleDesc> drums;
  // A key-map entry of 0 is "no drum", so sample 0 plays no key and the writer drops its data.
  for (std::size_t s = 0; s <= sizeof kDrumKeys; ++s) {
    if (s > 0) keys[kDrumKeys[s - 1]] = static_cast<uint8_t>(s);
    drums.push_back(noisySample("drum", kInstrumentBytes / (sizeof kDrumKeys + 1), 100 + s));
  }
  std::string kit = dir.file("drums.xi");
  writeXi(kit, xiDrumKit("Bench kit", drums, keys));
  inputs.push_back(kit);
  patches.drumChan(kDrumChannel).drumInst(kit).write(dir.file("bench.mxp"));
  SettingsBuilder().value("Quantize", 0).value("Channels", 32)
      .patchConfigFile(dir.file("bench.mxp")).write(dir.file("bench.ini"));
  return inputs;
}

struct RunResult {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

// Runs a program with its standard output going to outFile, and measures the wall time and the
// child's peak resident memory.
RunResult spawn(const std::vector<std::string>& args, const std::string& outFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  RunResult r;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  posix_spawn_file_actions_destroy(&actions);
  return r;
}

// What is timed in one folder: the song, its inputs, the program.
struct Setup {
  std::string program;
  const ScratchDir* dir;
  std::vector<std::string> inputs;  // the XI files (the MIDI file is added per song)
  int runs;
};

std::string song(const Setup& s, Density d) {
  return s.dir->file("song-n" + std::to_string(d.notes) + "-c" + std::to_string(d.controllers) +
                     ".mid");
}

RunResult median(std::vector<RunResult> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const RunResult& a, const RunResult& b) { return a.seconds < b.seconds; });
  RunResult m = runs[runs.size() / 2];
  for (const RunResult& r : runs) {
    m.peakKb = std::max(m.peakKb, r.peakKb);
    m.ok = m.ok && r.ok;
  }
  return m;
}

// One whole command-line run (or, with dryRun, loading and converting alone).
RunResult convertOnce(const Setup& s, const std::string& midi, bool dryRun) {
  std::string out = s.dir->file("song.xm");
  unlink(out.c_str());
  std::vector<std::string> args = {s.program, "--settings", s.dir->file("bench.ini"),
                                   "--report", "none", "--progress", "never", "-o", out, midi};
  if (dryRun) args.insert(args.begin() + 1, "-n");
  return spawn(args, "/dev/null");
}

RunResult convertRun(const Setup& s, const std::string& midi, bool dryRun) {
  std::vector<RunResult> runs;
  for (int i = 0; i < s.runs; ++i) runs.push_back(convertOnce(s, midi, dryRun));
  return median(runs);
}

// cat of the MIDI file and every XI file into one file, then (sync) sync of that file.
RunResult catOnce(const Setup& s, const std::string& midi, bool sync) {
  std::string out = s.dir->file("cat.bin");
  std::vector<std::string> args = {"cat", midi};
  args.insert(args.end(), s.inputs.begin(), s.inputs.end());
  unlink(out.c_str());
  RunResult r = spawn(args, out);
  if (sync) {
    RunResult f = spawn({"sync", out}, "/dev/null");
    r.seconds += f.seconds;
    r.ok = r.ok && f.ok;
  }
  return r;
}

// The median and the quartiles of a series, for "median (first-third quartile)".
struct Spread {
  double median, low, high;
};

Spread spreadOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return {v[n / 2], v[n / 4], v[(3 * n) / 4 < n ? (3 * n) / 4 : n - 1]};
}

long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

bool check(const RunResult& r, const char* what) {
  if (!r.ok) std::printf("  %s FAILED\n", what);
  return r.ok;
}

// What no conversion can go below, in the same folder: the program's start and end alone
// (--version), and the kernel's copy of the instrument bytes into one file (copy_file_range,
// as the writer copies), into a fresh file and into one whose room is set aside first (the
// setting aside timed with the copy: in memory it allocates the same pages the copy would).
double copyInstruments(const Setup& s, bool setAside) {
  std::string out = s.dir->file("floor.bin");
  unlink(out.c_str());
  int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (to < 0) return 0;
  auto start = std::chrono::steady_clock::now();
  if (setAside) {
    off_t bytes = 0;
    for (const std::string& in : s.inputs) bytes += fileSize(in);
    fallocate(to, FALLOC_FL_KEEP_SIZE, 0, bytes);
  }
  for (const std::string& in : s.inputs) {
    int from = ::open(in.c_str(), O_RDONLY);
    while (from >= 0 && copy_file_range(from, nullptr, to, nullptr, 1u << 30, 0) > 0) {
    }
    if (from >= 0) ::close(from);
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(to);
  unlink(out.c_str());
  return seconds;
}

void showFloors(const Setup& s, double catSeconds) {
  std::vector<RunResult> starts;
  std::vector<double> fresh, setAside;
  for (int i = 0; i < s.runs; ++i) {
    starts.push_back(spawn({s.program, "--version"}, "/dev/null"));
    fresh.push_back(copyInstruments(s, false));
    setAside.push_back(copyInstruments(s, true));
  }
  auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double start = median(starts).seconds, copy = mid(fresh), reserved = mid(setAside);
  std::printf("  floors: program start %.3f s, kernel copy %.3f s (%.2f x cat), into room set "
              "aside %.3f s; start + the faster copy = %.2f x cat\n",
              start, copy, copy / catSeconds, reserved,
              (start + std::min(copy, reserved)) / catSeconds);
}

// The dense song against cat in one folder. The three are run in turn, so that a change of the
// machine's load falls on all of them, and each ratio is taken within one turn.
bool compareWithCat(const Setup& s, const char* where, bool onDisk) {
  std::string midi = song(s, Density{});
  std::vector<RunResult> runs, dries, copies;
  std::vector<double> ratio, share;
  for (int i = 0; i < s.runs; ++i) {
    runs.push_back(convertOnce(s, midi, false));
    dries.push_back(convertOnce(s, midi, true));
    copies.push_back(catOnce(s, midi, onDisk));
    ratio.push_back(runs.back().seconds / copies.back().seconds);
    share.push_back(dries.back().seconds / runs.back().seconds);
  }
  RunResult run = median(runs), dry = median(dries), copy = median(copies);
  if (!check(run, "conversion") || !check(dry, "-n run") || !check(copy, "cat")) return false;
  convertOnce(s, midi, false);  // a -n run removed the module: one more for its size
  auto seconds = [](const std::vector<RunResult>& v) {
    std::vector<double> t;
    for (const RunResult& r : v) t.push_back(r.seconds);
    return spreadOf(t);
  };
  Spread r = seconds(runs), d = seconds(dries), c = seconds(copies);
  Spread q = spreadOf(ratio), f = spreadOf(share);
  const char* other = onDisk ? "cat+sync" : "cat";
  std::printf("%s: module %.1f MB (median, and quartiles in brackets)\n", where,
              fileSize(s.dir->file("song.xm")) / 1048576.0);
  std::printf("  tolvan-convert %.3f s (%.3f-%.3f)   -n %.3f s (%.3f-%.3f)   %s %.3f s "
              "(%.3f-%.3f)\n", r.median, r.low, r.high, d.median, d.low, d.high, other,
              c.median, c.low, c.high);
  std::printf("  run / %s = %.2f (%.2f-%.2f)   -n / run = %.2f (%.2f-%.2f)   peak memory of "
              "the run %.1f MB\n", other, q.median, q.low, q.high, f.median, f.low, f.high,
              run.peakKb / 1024.0);
  if (!onDisk) showFloors(s, c.median);
  return true;
}

// The whole run of denser songs, relative to the dense song.
bool growth(const Setup& s) {
  const Density cases[] = {{1, 1}, {1, 10}, {3, 1}, {10, 1}};
  double base = 0;
  std::printf("growth (in memory, whole run):\n  %-22s %9s %8s %10s %8s\n", "song", "MIDI MB",
              "time s", "x dense", "peak MB");
  for (Density d : cases) {
    std::string midi = song(s, d);
    writeSong(midi, d);
    RunResult r = convertRun(s, midi, false);
    if (!check(r, "conversion")) return false;
    if (base == 0) base = r.seconds;
    std::string name = std::to_string(d.notes) + "x notes, " + std::to_string(d.controllers) +
                       "x controllers";
    std::printf("  %-22s %9.2f %8.3f %10.2f %8.1f\n", name.c_str(), fileSize(midi) / 1048576.0,
                r.seconds, r.seconds / base, r.peakKb / 1024.0);
  }
  return true;
}

// A MIDI file of about 20 MB: the dense song with a controller event every few ticks.
bool largeMidi(const Setup& s) {
  Density d{1, 320};
  std::string midi = song(s, d);
  writeSong(midi, d);
  RunResult run = convertRun(s, midi, false);
  if (!check(run, "conversion")) return false;
  std::printf("large MIDI file: %.1f MB, whole run %.3f s, peak memory %.1f MB\n",
              fileSize(midi) / 1048576.0, run.seconds, run.peakKb / 1024.0);
  return true;
}

std::unique_ptr<ScratchDir> scratchIn(const std::string& folder) {
  setenv("TMPDIR", folder.c_str(), 1);
  return std::make_unique<ScratchDir>();
}
}  // namespace

int main(int argc, char** argv) {
  std::string program = TOLVAN_CONVERT_PATH, disk = "/var/tmp";
  int runs = 11;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--convert" && i + 1 < argc) program = argv[++i];
    else if (a == "--disk" && i + 1 < argc) disk = argv[++i];
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep") keep = true;
    else {
      std::fprintf(stderr, "usage: %s [--convert PROGRAM] [--disk FOLDER] [--runs N] [--keep]\n",
                   argv[0]);
      return 2;
    }
  }
  auto memory = scratchIn("/dev/shm");
  auto onDisk = scratchIn(disk);
  std::printf("%s\nmedian of %d runs; in memory %s, on disk %s\n\n", program.c_str(), runs,
              memory->path().c_str(), onDisk->path().c_str());
  Setup mem{program, memory.get(), writeInstruments(*memory), runs};
  Setup dsk{program, onDisk.get(), writeInstruments(*onDisk), runs};
  writeSong(song(mem, Density{}), Density{});
  writeSong(song(dsk, Density{}), Density{});
  bool ok = compareWithCat(mem, "in memory", false) && compareWithCat(dsk, "on disk", true) &&
            growth(mem) && largeMidi(mem);
  if (keep) {
    std::printf("\nkept: %s %s\n", memory->path().c_str(), onDisk->path().c_str());
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);  // leaves the folders behind
  }
  return ok ? 0 : 1;
}
