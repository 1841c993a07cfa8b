#include "xi_writer.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/commit_group.h"
#include "platform/error_text.h"
#include "platform/safe_file.h"
#include "platform/same_file.h"

namespace {
CommitGroup* collecting = nullptr;
std::mutex collectingLock;  // the programs of a set are written from several threads
std::vector<ProtectedFile> inputs;

// What the path is among the protected files, or empty.
std::string protectedAs(const std::string& path) {
  std::vector<std::string> paths;
  for (const ProtectedFile& f : inputs) paths.push_back(f.path);
  std::string input = inputReachedBy(path, paths);
  for (const ProtectedFile& f : inputs) {
    if (!input.empty() && f.path == input) return f.what;
  }
  return std::string();
}

std::string reasonOf(const SafeFile& file) {
  if (!file.refusal().empty()) return file.refusal();
  int error = lastWriteError();
  return errorText(error != 0 ? error : EIO);
}
}  // namespace

std::vector<uint8_t> encodeXi(const XiInstrument& inst) {
  return xiFileBytes(inst, kXiTrackerName);
}

void collectXiFiles(CommitGroup* group) { collecting = group; }

void protectFromXiWrites(std::vector<ProtectedFile> files) { inputs = std::move(files); }

bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why) {
  std::string input = protectedAs(path);
  if (!input.empty()) {
    if (why) *why = "it is " + input;
    return false;
  }
  std::vector<uint8_t> bytes = encodeXi(inst);
  auto file = std::make_unique<SafeFile>();
  if (file->open(path) && file->write(bytes.data(), bytes.size())) {
    if (!collecting && file->commit()) return true;
    if (collecting) {
      std::lock_guard<std::mutex> hold(collectingLock);
      if (collecting->add(std::move(file))) return true;
    }
  }
  if (why) *why = file ? reasonOf(*file) : errorText(lastWriteError() ? lastWriteError() : EIO);
  return false;
}

bool writeXiSaying(const std::string& path, const XiInstrument& inst) {
  std::string why;
  if (writeXi(path, inst, &why)) return true;
  std::fprintf(stderr, "tolvan-sf2xi: %s: can't write the instrument file%s%s\n", path.c_str(),
               why.empty() ? "" : ": ", why.c_str());
  return false;
}

namespace {
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}
}  // namespace

bool XiFileCache::write(const std::string& path, const XiInstrument& inst, std::string& file) {
  XiInstrument unnamed = inst;
  unnamed.name.clear();
  std::vector<uint8_t> bytes = encodeXi(unnamed);
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Entry e{bytes.size(), {std::hash<std::string_view>{}(view), fnv1a(bytes)}, path};
  for (const Entry& f : files_) {
    if (f.size == e.size && f.digest[0] == e.digest[0] && f.digest[1] == e.digest[1]) {
      file = f.path;
      return true;
    }
  }
  if (!writeXiSaying(path, inst)) return false;
  files_.push_back(e);
  file = path;
  return true;
}
