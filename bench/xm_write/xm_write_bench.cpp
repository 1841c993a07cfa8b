// Times reading, converting and writing a dense MIDI file of 255 bars on 16 channels (two notes
// at a time on each, so 255 patterns of 32 channels) whose instruments hold several MB of
// samples, next to cp (and cp + sync, since the writer syncs before its rename) of the same
// sample bytes, and shows that the memory does not grow with the samples. A second part writes a
// hand-filled module whose every cell is full (the largest packed patterns).
//
//   bench_xm_write [MB of samples per instrument (default 2)] [runs (default 5)]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "midi/midi_file.h"
#include "midi_builder.h"
#include "scratch.h"
#include "xi_builder.h"

namespace {
constexpr int kInstruments = 4;
constexpr int kBars = 255;
constexpr int kChannels = 32;
constexpr uint32_t kSixteenth = 24;  // ticks at division 96: 4 rows of 1/64 of a whole note

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

long fileSize(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// Appends n bytes of a varying pattern to the file, 64 KB at a time.
void appendData(std::FILE* f, uint64_t n, uint8_t seed) {
  std::vector<uint8_t> chunk(65536);
  for (uint64_t done = 0; done < n;) {
    std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), n - done));
    for (std::size_t i = 0; i < take; ++i) chunk[i] = static_cast<uint8_t>(seed + (done + i) * 7);
    std::fwrite(chunk.data(), 1, take, f);
    done += take;
  }
}

// An XI file with two 16-bit samples of bytes / 2 each, written without holding its data, and
// the same sample bytes appended to the plain copy file.
void writeInstrument(const std::string& path, int index, uint64_t bytes, std::FILE* plain) {
  XiDesc d = xiInstrument("Bench " + std::to_string(index), 0);
  d.samples.clear();
  for (int s = 0; s < 2; ++s) {
    XiSampleDesc sample;
    sample.name = "sample " + std::to_string(s);
    sample.length = static_cast<uint32_t>(bytes / 2);
    sample.type = 0x11;  // forward loop, 16-bit
    sample.loopLength = static_cast<uint32_t>(bytes / 2);
    d.samples.push_back(sample);
  }
  std::vector<uint8_t> headers = buildXi(d);  // no data yet: header and sample headers
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(headers.data(), 1, headers.size(), f);
  for (int s = 0; s < 2; ++s) {
    appendData(f, bytes / 2, static_cast<uint8_t>(index * 2 + s));
    appendData(plain, bytes / 2, static_cast<uint8_t>(index * 2 + s));
  }
  std::fclose(f);
}

// One track per MIDI channel 1 to 16 (no drum channel): a program of the four instruments, pan,
// volume, then two notes on every sixteenth of 255 bars, with a pitch-wheel move per beat.
SmfTrack denseTrack(int channel) {
  const uint8_t ch = static_cast<uint8_t>(channel);
  SmfTrack t = {{0, {static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(ch % kInstruments)}},
                {0, {static_cast<uint8_t>(0xB0 | ch), 10, static_cast<uint8_t>(ch * 8)}},
                {0, {static_cast<uint8_t>(0xB0 | ch), 7, 100}}};
  for (int step = 0; step < kBars * 16; ++step) {
    // Scattered notes, so that no two bars are alike and pattern sharing keeps all 255.
    uint32_t h = (static_cast<uint32_t>(step) * 2654435761u) ^
                 (static_cast<uint32_t>(channel) * 40503u);
    uint8_t a = static_cast<uint8_t>(36 + (h >> 16) % 48);
    uint8_t b = static_cast<uint8_t>(a + 7);
    uint8_t bend = static_cast<uint8_t>(64 + (step % 4) * 8);
    t.push_back({0, {static_cast<uint8_t>(0x90 | ch), a, 100}});
    t.push_back({0, {b, 90}});  // running status
    if (step % 4 == 0) t.push_back({0, {static_cast<uint8_t>(0xE0 | ch), 0, bend}});
    // The last note ends early, inside bar 255 rather than on the first row of a 256th.
    uint32_t length = step + 1 < kBars * 16 ? kSixteenth : kSixteenth / 2;
    t.push_back({length, {static_cast<uint8_t>(0x80 | ch), a, 0}});
    t.push_back({0, {b, 0}});
  }
  t.push_back({0, smf::endOfTrack()});
  return t;
}

void writeDenseMidi(const std::string& path) {
  SmfBuilder b;
  b.division(96).track({{0, smf::trackName("Bench")}, {0, smf::tempo(500000)},
                        {kSixteenth * 16 * 100, smf::tempo(400000)}, {0, smf::endOfTrack()}});
  for (int ch = 0; ch < 16; ++ch) b.track(denseTrack(ch));
  b.write(path);
}

struct StageTimes {
  std::vector<double> load, convert, write;
};

// Reads, converts and writes once; false (with the message printed) on any failure.
bool convertOnce(ConvSettings& settings, const std::string& midiPath, const std::string& target,
                 StageTimes& t, double& rssBeforeWrite, ConvStats& stats) {
  auto start = std::chrono::steady_clock::now();
  MIDIfile midi(settings);
  if (!midi.load(midiPath.c_str())) {
    std::fprintf(stderr, "load failed: %s\n", midiErrorText());
    return false;
  }
  t.load.push_back(secondsSince(start));
  start = std::chrono::steady_clock::now();
  ConvXM conv(midi, settings);
  if (!conv.convert()) {
    std::fprintf(stderr, "convert failed: %s\n", convErrorText());
    return false;
  }
  t.convert.push_back(secondsSince(start));
  rssBeforeWrite = peakRssMb();
  start = std::chrono::steady_clock::now();
  if (!conv.writeXM(target.c_str())) {
    std::fprintf(stderr, "writeXM failed: %s\n", convErrorText());
    return false;
  }
  t.write.push_back(secondsSince(start));
  stats = conv.stats;
  return true;
}

// Times cp and cp + sync of the plain sample bytes.
void timeCopies(const ScratchDir& dir, int runs, double& copy, double& copySync) {
  std::string cp = "cp " + dir.file("samples.bin") + " " + dir.file("copy.bin");
  std::string cpSync = cp + " && sync " + dir.file("copy.bin");
  std::vector<double> a, b;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(cp.c_str()) != 0) std::fprintf(stderr, "cp failed\n");
    a.push_back(secondsSince(start));
    start = std::chrono::steady_clock::now();
    if (std::system(cpSync.c_str()) != 0) std::fprintf(stderr, "cp + sync failed\n");
    b.push_back(secondsSince(start));
  }
  copy = median(a);
  copySync = median(b);
}

// Instruments of mb MB each: the XI files, the settings that name them.
void makeInstruments(const ScratchDir& dir, ConvSettings& settings, double mb) {
  std::FILE* plain = std::fopen(dir.file("samples.bin").c_str(), "wb");
  for (int i = 0; i < kInstruments; ++i) {
    std::string path = dir.file("inst" + std::to_string(i) + ".xi");
    writeInstrument(path, i, static_cast<uint64_t>(mb * 1024 * 1024), plain);
    setField(settings.inst[i], path);
  }
  std::fclose(plain);
}

bool benchPipeline(const ScratchDir& dir, double mb, int runs) {
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  settings->channels = kChannels;
  settings->drumChan = 0;
  makeInstruments(dir, *settings, mb);
  std::string midiPath = dir.file("dense.mid");
  writeDenseMidi(midiPath);
  std::string target = dir.file("dense.xm");
  StageTimes t;
  double rssBeforeWrite = 0;
  ConvStats stats{};
  for (int r = 0; r < runs; ++r) {
    if (!convertOnce(*settings, midiPath, target, t, rssBeforeWrite, stats)) return false;
  }
  double copy = 0, copySync = 0;
  timeCopies(dir, runs, copy, copySync);
  double moduleMb = fileSize(target) / 1048576.0;
  std::printf("pipeline: %.1f MB module (%.1f MB samples, %d patterns, %u notes placed, %u lost "
              "for channels)\n  load %.3f s  convert %.3f s  writeXM %.3f s (%.0f MB/s)  |  cp "
              "%.3f s  cp+sync %.3f s  |  peak RSS %.1f MB before writing, %.1f MB after\n",
              moduleMb, fileSize(dir.file("samples.bin")) / 1048576.0, stats.patterns,
              stats.notes, stats.lostChannels, median(t.load), median(t.convert), median(t.write),
              moduleMb / median(t.write), copy, copySync, rssBeforeWrite, peakRssMb());
  return true;
}

// Every cell of every pattern full: the largest packed pattern (10240 bytes).
bool fillPatterns(ConvXM& conv) {
  if (!conv.patterns.reset(kBars, kChannels)) return false;
  for (int n = 0; n < kBars; ++n) {
    PatternCell* cells = conv.patterns[n].cells.get();
    for (int i = 0; i < kRowsPerPattern * kChannels; ++i) {
      cells[i] = PatternCell{static_cast<uint8_t>(25 + (i + n) % 60),
                             static_cast<uint8_t>(1 + i % kInstruments), 0x40, 8,
                             static_cast<uint8_t>(1 + (i * 3) % 250)};
    }
    conv.header.bytes[XmModuleHeader::kOrder + n] = static_cast<uint8_t>(n);
  }
  return true;
}

bool benchFullCells(const ScratchDir& dir, double mb, int runs) {
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  settings->channels = kChannels;
  makeInstruments(dir, *settings, mb);
  MIDIfile midi(*settings);
  midi.blockAt(kBars - 1);
  ConvXM conv(midi, *settings);
  conv.header.set(XmModuleHeader::kChannels, kChannels);
  conv.header.set(XmModuleHeader::kInstruments, kInstruments);
  conv.header.set(XmModuleHeader::kTempo, 6);
  conv.header.set(XmModuleHeader::kBpm, 125);
  for (int i = 1; i <= kInstruments; ++i) conv.stats.instrumentTable[i] = static_cast<uint8_t>(i);
  if (!fillPatterns(conv)) return false;
  std::string target = dir.file("full.xm");
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    if (!conv.writeXM(target.c_str())) return false;
    t.push_back(secondsSince(start));
  }
  double moduleMb = fileSize(target) / 1048576.0;
  std::printf("full cells: %.1f MB module, writeXM %.3f s (%.0f MB/s), peak RSS %.1f MB\n",
              moduleMb, median(t), moduleMb / median(t), peakRssMb());
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  double mb = argc > 1 ? std::atof(argv[1]) : 2.0;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  if (mb <= 0 || runs <= 0) {
    std::fprintf(stderr, "usage: %s [MB per instrument] [runs]\n", argv[0]);
    return 2;
  }
  ScratchDir dir;
  std::printf("%d bars, %d channels, %d instruments of %.1f MB and then %.1f MB; folder %s; "
              "median of %d runs\n\n",
              kBars, kChannels, kInstruments, mb, mb * 8, dir.path().c_str(), runs);
  // The same songs with eight times the sample bytes: the peak memory must not follow.
  bool ok = benchPipeline(dir, mb, runs) && benchPipeline(dir, mb * 8, runs) &&
            benchFullCells(dir, mb, runs) && benchFullCells(dir, mb * 8, runs);
  return ok ? 0 : 1;
}
