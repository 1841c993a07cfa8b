/*
 * Feeds the same module bytes to two independent players and turns what they say into googletest
 * assertions. For each player, an inspect function loads the bytes, reads the counts and then
 * renders, filling a PlayerReport whose flags show how far it got. checkPlayer judges one such
 * report, and the assertion helpers join both verdicts, libopenmpt's first. The rendered audio is
 * thrown away.
 */
#include "module_check.h"

#include <cmath>
#include <exception>
#include <memory>
#include <sstream>

#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include "scratch.h"

namespace {
constexpr int kRate = 44100;

// Renders up to seconds of audio; false when a rendered value is not a finite number.
bool renderOpenmpt(openmpt::module& mod, double seconds, double& done) {
  // Passing a single float buffer to read() selects mono, so a frame is one value and got indexes
  // buf directly.
  std::vector<float> buf(1024);
  const std::size_t total = static_cast<std::size_t>(seconds * kRate);
  std::size_t frames = 0;
  // Reads ask for whole blocks, so the result can pass seconds: 2.0 s is 88200 frames, reached
  // after 87 blocks, which is 89088 frames or about 2.02 s.
  while (frames < total) {
    std::size_t got = mod.read(kRate, buf.size(), buf.data());
    if (got == 0) break;  // the song ended
    for (std::size_t i = 0; i < got; ++i) {
      if (!std::isfinite(buf[i])) return false;
    }
    frames += got;
  }
  // Set only on success; after an early false the caller's secondsRendered keeps its 0.
  done = static_cast<double>(frames) / kRate;
  return true;
}

PlayerReport inspectOpenmpt(const std::vector<uint8_t>& bytes, double seconds) {
  PlayerReport r;
  // Declared outside the try so that the catch can still add the library's messages to the error.
  std::ostringstream log;
  try {
    openmpt::module mod(bytes, log);
    // The constructor throws when it cannot load, so an exception with loaded still false means
    // loading failed, and one with it true means a later step did.
    r.loaded = true;
    r.counts = {mod.get_num_channels(), mod.get_num_patterns(), mod.get_num_orders(),
                mod.get_num_instruments(), mod.get_num_samples()};
    r.rendered = renderOpenmpt(mod, seconds, r.secondsRendered);
    if (!r.rendered) r.error = "libopenmpt rendered a value that is not a number";
  } catch (const std::exception& e) {
    r.error = std::string("libopenmpt: ") + e.what() + " " + log.str();
  }
  return r;
}

// Owns the libxmp context. The flags record which steps succeeded, and the destructor undoes just
// those in reverse order, player, module, context, so inspectXmp can return at any point.
struct XmpContext {
  xmp_context ctx = xmp_create_context();
  bool loaded = false;
  bool playing = false;
  ~XmpContext() {
    if (playing) xmp_end_player(ctx);
    if (loaded) xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
};

// Plays frame by frame until seconds have passed or the song loops; false on a player error.
bool renderXmp(XmpContext& x, double seconds, double& done) {
  if (xmp_start_player(x.ctx, kRate, 0) != 0) return false;
  x.playing = true;
  xmp_frame_info fi{};
  const long maxFrames = static_cast<long>(seconds * 110) + 10;  // at most 102 ticks a second
  // The cap, 230 frames for 2 seconds, ends the loop even if neither the reported time nor the
  // loop count advances.
  for (long i = 0; i < maxFrames; ++i) {
    int rc = xmp_play_frame(x.ctx);
    // Reaching the end counts as success; other nonzero codes are errors.
    if (rc == -XMP_END) break;
    if (rc != 0) return false;
    xmp_get_frame_info(x.ctx, &fi);
    if (fi.loop_count > 0 || fi.time >= seconds * 1000) break;
  }
  done = fi.time / 1000.0;
  return true;
}

PlayerReport inspectXmp(const std::vector<uint8_t>& bytes, double seconds) {
  PlayerReport r;
  XmpContext x;
  int rc = xmp_load_module_from_memory(x.ctx, bytes.data(), static_cast<long>(bytes.size()));
  if (rc != 0) {
    r.error = "libxmp: load failed with " + std::to_string(rc);
    return r;
  }
  x.loaded = true;
  r.loaded = true;
  xmp_module_info mi{};
  xmp_get_module_info(x.ctx, &mi);
  // The XM loader appends one empty pattern of its own after those of the file.
  int extra = std::string(mi.mod->type).find("XM") != std::string::npos ? 1 : 0;
  r.counts = {mi.mod->chn, mi.mod->pat - extra, mi.mod->len, mi.mod->ins, mi.mod->smp};
  r.rendered = renderXmp(x, seconds, r.secondsRendered);
  if (!r.rendered) r.error = "libxmp: playing failed";
  return r;
}

::testing::AssertionResult checkPlayer(const char* name, const PlayerReport& r,
                                       const ModuleCounts* expected) {
  // A load or render failure is reported before any count mismatch; a null expected skips the
  // comparison.
  if (!r.loaded || !r.rendered) return ::testing::AssertionFailure() << name << ": " << r.error;
  if (expected && !(r.counts == *expected)) {
    return ::testing::AssertionFailure()
           << name << " reports " << r.counts << ", expected " << *expected;
  }
  return ::testing::AssertionSuccess();
}
}  // namespace

std::ostream& operator<<(std::ostream& out, const ModuleCounts& c) {
  return out << "{channels " << c.channels << ", patterns " << c.patterns << ", orders "
             << c.orders << ", instruments " << c.instruments << ", samples " << c.samples << "}";
}

// Both players run even if the first fails, so the report has each one's result.
ModuleReport inspectModule(const std::vector<uint8_t>& bytes, double seconds) {
  return {inspectOpenmpt(bytes, seconds), inspectXmp(bytes, seconds)};
}

ModuleReport inspectModuleFile(const std::string& path, double seconds) {
  return inspectModule(readFileBytes(path), seconds);
}

::testing::AssertionResult moduleMatches(const std::vector<uint8_t>& bytes,
                                         const ModuleCounts& expected, double seconds) {
  ModuleReport r = inspectModule(bytes, seconds);
  ::testing::AssertionResult a = checkPlayer("libopenmpt", r.openmpt, &expected);
  if (!a) return a;
  return checkPlayer("libxmp", r.xmp, &expected);
}

::testing::AssertionResult moduleRenders(const std::vector<uint8_t>& bytes, double seconds) {
  ModuleReport r = inspectModule(bytes, seconds);
  ::testing::AssertionResult a = checkPlayer("libopenmpt", r.openmpt, nullptr);
  if (!a) return a;
  return checkPlayer("libxmp", r.xmp, nullptr);
}

::testing::AssertionResult moduleFileMatches(const std::string& path,
                                             const ModuleCounts& expected, double seconds) {
  std::vector<uint8_t> bytes = readFileBytes(path);
  // readFileBytes gives an empty vector for a missing file too, so this names the path instead of
  // leaving a load error.
  if (bytes.empty()) return ::testing::AssertionFailure() << "no module at " << path;
  return moduleMatches(bytes, expected, seconds);
}
