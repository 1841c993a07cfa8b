// Times writing a dense 255-pattern, 32-channel module whose instruments hold several MB of
// samples, next to cp (and cp + sync, since the writer syncs before its rename) of the same
// sample bytes, and shows that the writer's memory does not grow with the samples.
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
#include "scratch.h"
#include "xi_builder.h"

namespace {
constexpr int kInstruments = 4;
constexpr int kPatterns = 255;
constexpr int kChannels = 32;

double peakRssMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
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

// Every cell of every pattern full: the largest packed pattern (10240 bytes).
void fillPatterns(ConvXM& conv) {
  PatternNode** link = &conv.patterns;
  for (int n = 0; n < kPatterns; ++n) {
    PatternNode* node = conv.newPattern();
    for (int i = 0; i < kRowsPerPattern * kChannels; ++i) {
      node->cells[i] = PatternCell{static_cast<uint8_t>(25 + (i + n) % 60),
                                   static_cast<uint8_t>(1 + i % kInstruments), 0x40, 8,
                                   static_cast<uint8_t>(1 + (i * 3) % 250)};
    }
    *link = node;
    link = &node->next;
    conv.header.bytes[XmModuleHeader::kOrder + n] = static_cast<uint8_t>(n);
  }
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

template <class F>
double median(int runs, F run) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    run();
    t.push_back(seconds(std::chrono::steady_clock::now() - start));
  }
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

// One configuration: instruments of mb MB each; prints the times and the peak memory.
bool runBench(const ScratchDir& dir, double mb, int runs) {
  auto settings = std::make_unique<ConvSettings>();
  setStartupSettings(*settings);
  settings->channels = kChannels;
  std::string plain = dir.file("samples.bin");
  std::FILE* pf = std::fopen(plain.c_str(), "wb");
  for (int i = 0; i < kInstruments; ++i) {
    std::string path = dir.file("inst" + std::to_string(i) + ".xi");
    writeInstrument(path, i, static_cast<uint64_t>(mb * 1024 * 1024), pf);
    setField(settings->inst[i], path);
  }
  std::fclose(pf);
  MIDIfile midi(*settings);
  midi.patternCount = kPatterns;
  ConvXM conv(midi, *settings);
  conv.header.set(XmModuleHeader::kChannels, kChannels);
  conv.header.set(XmModuleHeader::kInstruments, kInstruments);
  conv.header.set(XmModuleHeader::kTempo, 6);
  conv.header.set(XmModuleHeader::kBpm, 125);
  for (int i = 1; i <= kInstruments; ++i) conv.stats.instrumentTable[i] = static_cast<uint8_t>(i);
  fillPatterns(conv);
  double rssSetup = peakRssMb();

  std::string target = dir.file("bench.xm");
  bool ok = true;
  double write = median(runs, [&] { ok = ok && conv.writeXM(target.c_str()); });
  if (!ok) {
    std::fprintf(stderr, "writeXM failed: %s\n", convErrorText());
    return false;
  }
  std::string cp = "cp " + plain + " " + dir.file("copy.bin");
  std::string cpSync = cp + " && sync " + dir.file("copy.bin");
  double copy = median(runs, [&] { ok = ok && std::system(cp.c_str()) == 0; });
  double copySync = median(runs, [&] { ok = ok && std::system(cpSync.c_str()) == 0; });
  double moduleMb = fileSize(target) / 1048576.0;
  double sampleMb = fileSize(plain) / 1048576.0;
  std::printf("%8.1f MB module (%6.1f MB samples): writeXM %7.3f s (%6.0f MB/s)   "
              "cp %7.3f s   cp+sync %7.3f s   peak RSS %6.1f MB after set-up, %6.1f MB after "
              "writing\n",
              moduleMb, sampleMb, write, moduleMb / write, copy, copySync, rssSetup,
              peakRssMb());
  return ok;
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
  std::printf("%d patterns x %d channels, every cell full; %d instruments; folder %s; median "
              "of %d runs\n",
              kPatterns, kChannels, kInstruments, dir.path().c_str(), runs);
  // The same module with eight times the sample bytes: the peak memory must not follow.
  bool ok = runBench(dir, mb, runs) && runBench(dir, mb * 8, runs);
  return ok ? 0 : 1;
}
