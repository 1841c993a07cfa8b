/*
 * Backs the fuzz targets with input files, a scratch folder and two independent module players. A
 * target refills one MemFile per input and passes its path to a reader, while written modules go
 * under the scratch folder and come back as bytes for the openmpt and xmp loaders. System call
 * failures in the file and folder helpers abort the run, whereas a module that a player rejects is
 * just a false result.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libopenmpt/libopenmpt.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmp.h>

#include "core/conv_settings.h"


namespace fs = std::filesystem;

void fuzzCheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s (%s:%d)\n", what, file, line);
  std::abort();
}

MemFile::MemFile() {
  fd_ = memfd_create("tolvan-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) fuzzCheckFailed("memfd_create", __FILE__, __LINE__);
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() {
  if (fd_ >= 0) close(fd_);
}

void MemFile::set(const uint8_t* data, std::size_t size) {
  // Emptying the file first keeps the tail of a longer earlier input from surviving behind a
  // shorter one.
  if (ftruncate(fd_, 0) != 0) fuzzCheckFailed("ftruncate", __FILE__, __LINE__);
  std::size_t done = 0;
  while (done < size) {
    // pwrite may store fewer bytes than asked, so the loop resumes at done; size 0 skips it and
    // leaves an empty file.
    ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) fuzzCheckFailed("pwrite", __FILE__, __LINE__);
    done += static_cast<std::size_t>(n);
  }
}

namespace {
std::string scratch;

void removeScratch() {
  std::error_code ec;
  if (!scratch.empty()) fs::remove_all(scratch, ec);
}
}  // namespace

const std::string& scratchDir() {
  if (!scratch.empty()) return scratch;
  const char* base = std::getenv("TOLVAN_FUZZ_TMP");
  // An empty variable counts as unset.
  std::string root = base && *base ? base : (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
  std::string pattern = root + "/tolvan-fuzz-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern then holds the real folder name.
  if (!mkdtemp(pattern.data())) fuzzCheckFailed("mkdtemp", __FILE__, __LINE__);
  scratch = pattern;
  // Registered once, since later calls return early above.
  std::atexit(removeScratch);
  return scratch;
}

std::string scratchFile(const std::string& name) { return scratchDir() + "/" + name; }

bool openmptLoads(const std::vector<uint8_t>& module, OpenmptCounts* counts) {
  int error = 0;
  openmpt_module* mod = openmpt_module_create_from_memory2(
      module.data(), module.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
      nullptr, &error, nullptr, nullptr);
  if (!mod) return false;
  if (counts) {
    counts->channels = openmpt_module_get_num_channels(mod);
    counts->patterns = openmpt_module_get_num_patterns(mod);
    counts->instruments = openmpt_module_get_num_instruments(mod);
  }
  openmpt_module_destroy(mod);
  return true;
}

bool xmpLoads(const std::vector<uint8_t>& module, OpenmptCounts* counts) {
  xmp_context ctx = xmp_create_context();
  // libxmp takes the buffer as writable, though it only reads it.
  std::vector<uint8_t> copy = module;
  bool loaded = xmp_load_module_from_memory(ctx, copy.data(), static_cast<long>(copy.size())) == 0;
  if (loaded && counts) {
    xmp_module_info info{};
    xmp_get_module_info(ctx, &info);
    counts->channels = info.mod->chn;
    counts->patterns = info.mod->pat;
    counts->instruments = info.mod->ins;
  }
  // Only a loaded module is released, but the context is freed either way.
  if (loaded) xmp_release_module(ctx);
  xmp_free_context(ctx);
  return loaded;
}

ConvSettings* newStartupSettings() {
  auto* s = new ConvSettings;
  setStartupSettings(*s);
  return s;
}
