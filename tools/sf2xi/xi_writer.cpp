#include "xi_writer.h"

#include <cerrno>
#include <memory>

#include "platform/commit_group.h"
#include "platform/error_text.h"
#include "platform/safe_file.h"

namespace {
CommitGroup* collecting = nullptr;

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

bool writeXi(const std::string& path, const XiInstrument& inst, std::string* why) {
  std::vector<uint8_t> bytes = encodeXi(inst);
  auto file = std::make_unique<SafeFile>();
  if (file->open(path) && file->write(bytes.data(), bytes.size())) {
    if (!collecting && file->commit()) return true;
    if (collecting && collecting->add(std::move(file))) return true;
  }
  if (why) *why = file ? reasonOf(*file) : errorText(lastWriteError() ? lastWriteError() : EIO);
  return false;
}
