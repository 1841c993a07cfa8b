// A corpus of at least 2,000 real songs converted by tolvan-convert, against its limits: the
// same modules copied by `xargs -P N cp`, plus one sync of the file system on disk. Every round
// times each run once, in an order that alternates from round to round, so that the machine's
// state weighs on all alike; the ratios are taken within a round. Medians, quartiles in
// brackets.
//
//   bench_batch_jobs [--songs N (2000)] [--rounds R (5)] [--disk DIR (/var/tmp)]
//                    [--copy-jobs N (15)] [--sweep 1,2,4,8,...] [--baseline PROGRAM]
//
// Beside them, `-n -j 15` converts without writing: the conversion's own time, which bounds the
// batch in memory wherever it is longer than the copy. --sweep times the given -j values
// instead, on disk and in memory, to find where speed stops growing. --baseline also times
// another build of tolvan-convert (an older commit, say) in every round, and prints this
// build's times against it, round by round. The set is TimGM6mb built by tolvan-sf2xi
// (timgm6mb-soundfont; filters baked without their sweep, 9 MB, which keeps the corpus's modules
// near 2 GB); the songs come from openttd-openmsx and freedoom (apt-get install them), each in
// variants of its time division.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "song_corpus.h"

namespace fs = std::filesystem;

namespace {
struct Options {
  int songs = 2000;
  int rounds = 5;
  std::string disk = "/var/tmp";
  int copyJobs = 15;
  std::vector<int> sweep;
  std::string baseline;  // another build of tolvan-convert, timed in the same rounds
};

// A timed command of a round: its label, the folder it writes (emptied first), the command.
struct Run {
  std::string label;
  std::string out;
  std::string command;
};

double seconds(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void clean(const std::string& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  // Nothing of an earlier run is left for this one to write back.
  std::system(("sync -f '" + fs::path(folder).parent_path().string() + "'").c_str());
}

std::string quartiles(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto at = [&](double q) {  // between the two nearest values
    double x = q * static_cast<double>(v.size() - 1);
    std::size_t i = static_cast<std::size_t>(x);
    return i + 1 < v.size() ? v[i] + (x - static_cast<double>(i)) * (v[i + 1] - v[i]) : v[i];
  };
  char text[96];
  std::snprintf(text, sizeof text, "%7.3f [%.3f %.3f]", at(0.5), at(0.25), at(0.75));
  return text;
}

// With `dry`, the songs are converted and nothing is written (-n): the conversion's own share.
// `program` is another build to time instead of this one.
std::string convertCommand(const std::string& set, const std::string& corpus,
                           const std::string& out, int jobs, bool dry = false,
                           const std::string& program = TOLVAN_CONVERT) {
  return "'" + program + "'" + (dry ? " -n" : "") + " -p '" + set +
         "/gm.mxp'" +
         (jobs > 0 ? " -j " + std::to_string(jobs) : std::string()) + " --output-dir '" + out +
         "' '" + corpus + "'/*.mid > /dev/null";
}

std::string copyCommand(const std::string& from, const std::string& to, int jobs, bool sync) {
  return "cd '" + from + "' && ls | xargs -P " + std::to_string(jobs) + " -n 16 cp -t '" + to +
         "'" + (sync ? " && sync -f '" + to + "'" : std::string());
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--songs") o.songs = std::atoi(v.c_str());
    if (a == "--rounds") o.rounds = std::atoi(v.c_str());
    if (a == "--disk") o.disk = v;
    if (a == "--copy-jobs") o.copyJobs = std::atoi(v.c_str());
    if (a == "--baseline") o.baseline = v;
    if (a == "--sweep") {
      for (std::size_t at = 0; at < v.size();) {
        o.sweep.push_back(std::atoi(v.c_str() + at));
        at = v.find(',', at);
        at = at == std::string::npos ? v.size() : at + 1;
      }
    }
  }
  return o;
}
}  // namespace

int main(int argc, char** argv) {
  Options o = parse(argc, argv);
  std::string mem = "/dev/shm/tolvan-batch-" + std::to_string(getpid());
  std::string disk = o.disk + "/tolvan-batch-" + std::to_string(getpid());
  std::string corpus = mem + "/songs", set = mem + "/set";
  int songs = writeCorpus(corpus, o.songs);
  if (songs < o.songs) {
    std::fprintf(stderr, "only %d songs: apt-get install openttd-openmsx freedoom\n", songs);
    return 1;
  }
  std::string build = "'" + std::string(TOLVAN_SF2XI) +
                      "' -q --filter-sweep 0 /usr/share/sounds/sf2/TimGM6mb.sf2 '" + set + "'";
  if (std::system(build.c_str()) != 0) {
    std::fprintf(stderr, "no set: apt-get install timgm6mb-soundfont\n");
    return 1;
  }
  // The modules the copies copy, on each medium.
  clean(mem + "/ref");
  seconds(convertCommand(set, corpus, mem + "/ref", 0));
  clean(disk + "/ref");
  seconds(copyCommand(mem + "/ref", disk + "/ref", o.copyJobs, true));
  uint64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(mem + "/ref")) bytes += e.file_size();
  std::printf("%d songs, %.2f GB of modules, %u processors; disk: %s\n", songs, bytes / 1e9,
              std::max(1u, std::thread::hardware_concurrency()), o.disk.c_str());

  std::vector<Run> runs;
  std::string cp = "xargs -P " + std::to_string(o.copyJobs) + " cp";
  if (o.sweep.empty()) {
    runs = {{"disk  -j default", disk + "/out", convertCommand(set, corpus, disk + "/out", 0)},
            {"disk  " + cp + " + sync", disk + "/out",
             copyCommand(disk + "/ref", disk + "/out", o.copyJobs, true)},
            {"shm   -j 15", mem + "/out", convertCommand(set, corpus, mem + "/out", 15)},
            {"shm   -j 1", mem + "/out", convertCommand(set, corpus, mem + "/out", 1)},
            // The conversion without the writing: what bounds the batch in memory when it
            // takes longer than the copy.
            {"shm   -n -j 15", mem + "/out", convertCommand(set, corpus, mem + "/out", 15, true)},
            {"shm   " + cp, mem + "/out", copyCommand(mem + "/ref", mem + "/out", o.copyJobs,
                                                      false)},
            // How far the copying itself scales in memory: a bound of -j 1 / -j 15.
            {"shm   xargs -P 1 cp", mem + "/out", copyCommand(mem + "/ref", mem + "/out", 1,
                                                            false)}};
    if (!o.baseline.empty()) {
      runs.push_back({"disk  -j default, baseline", disk + "/out",
                      convertCommand(set, corpus, disk + "/out", 0, false, o.baseline)});
      runs.push_back({"shm   -j 15, baseline", mem + "/out",
                      convertCommand(set, corpus, mem + "/out", 15, false, o.baseline)});
      runs.push_back({"shm   -j 1, baseline", mem + "/out",
                      convertCommand(set, corpus, mem + "/out", 1, false, o.baseline)});
    }
  } else {
    for (int j : o.sweep) {
      runs.push_back({"disk  -j " + std::to_string(j), disk + "/out",
                      convertCommand(set, corpus, disk + "/out", j)});
      runs.push_back({"shm   -j " + std::to_string(j), mem + "/out",
                      convertCommand(set, corpus, mem + "/out", j)});
    }
  }
  std::map<std::string, std::vector<double>> times;
  for (int r = 0; r < o.rounds; ++r) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      const Run& run = runs[r % 2 == 0 ? k : runs.size() - 1 - k];
      clean(run.out);
      times[run.label].push_back(seconds(run.command));
    }
  }
  std::printf("seconds, median [quartiles] of %d rounds\n", o.rounds);
  for (const Run& run : runs) {
    std::printf("  %-30s %s\n", run.label.c_str(), quartiles(times[run.label]).c_str());
  }
  auto ratio = [&](const std::string& a, const std::string& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < times[a].size() && i < times[b].size(); ++i) {
      r.push_back(times[a][i] / times[b][i]);
    }
    if (!r.empty()) std::printf("  %-56s %s\n", (a + " / " + b).c_str(), quartiles(r).c_str());
  };
  std::printf("ratios within a round\n");
  if (o.sweep.empty()) {
    ratio("disk  -j default", "disk  " + cp + " + sync");
    ratio("shm   -j 15", "shm   " + cp);
    ratio("shm   -n -j 15", "shm   " + cp);
    ratio("shm   -j 1", "shm   -j 15");
    ratio("shm   xargs -P 1 cp", "shm   " + cp);
    if (!o.baseline.empty()) {
      for (const char* run : {"disk  -j default", "shm   -j 15", "shm   -j 1"}) {
        ratio(run, std::string(run) + ", baseline");
      }
      ratio("shm   -j 1, baseline", "shm   -j 15, baseline");
    }
  } else {
    for (int j : o.sweep) {
      ratio("disk  -j " + std::to_string(j), "disk  -j " + std::to_string(o.sweep.back()));
      ratio("shm   -j " + std::to_string(j), "shm   -j " + std::to_string(o.sweep.back()));
    }
  }
  std::error_code ec;
  fs::remove_all(mem, ec);
  fs::remove_all(disk, ec);
  return 0;
}
