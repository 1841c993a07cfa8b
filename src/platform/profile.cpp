#include "platform/profile.h"

#include "platform/directory.h"

Profile::Profile(std::string section, const std::string& fileName)
    : section_(std::move(section)), path_(findBareName(fileName)), status_(file_.load(path_)) {}

int Profile::getInt(std::string_view key, int fallback) const {
  return file_.getInt(section_, key, fallback);
}

std::string Profile::getString(std::string_view key, std::string_view fallback) const {
  return file_.getString(section_, key, fallback);
}

void Profile::writeString(std::string_view key, std::string_view value) {
  file_.writeString(section_, key, value);
  dirty_ = true;
}

void Profile::writeInt(std::string_view key, int value) {
  writeString(key, std::to_string(value));
}

bool Profile::flush() {
  if (status_ == ProfileFile::Status::Failed) return false;
  if (!dirty_) return true;
  if (!file_.save(path_)) return false;
  dirty_ = false;
  status_ = ProfileFile::Status::Loaded;
  return true;
}
