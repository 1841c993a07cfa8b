#include "xi_writer.h"

#include <cstdio>
#include <functional>
#include <string_view>

#include "platform/safe_file.h"

std::vector<uint8_t> encodeXi(const XiInstrument& inst) {
  return xiFileBytes(inst, kXiTrackerName);
}

bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why) {
  std::vector<uint8_t> bytes = encodeXi(inst);
  SafeFile file;
  if (file.open(path) && file.write(bytes.data(), bytes.size()) && file.commit()) return true;
  if (why) *why = file.refusal();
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
