/*
 * Ties one section name to one loaded ProfileFile: reads come from memory, writes go to memory and
 * to a list that flush() replays, in order, on a freshly read copy.
 */
#include "platform/profile.h"

#include "platform/directory.h"

// file_ is declared before status_, so it exists when load() fills it.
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
  pending_.emplace_back(key, profileValueText(value));
}

void Profile::writeInt(std::string_view key, int value) {
  writeString(key, std::to_string(value));
}

bool Profile::flush() {
  if (status_ == ProfileFile::Status::Failed) return false;
  if (pending_.empty()) return true;
  bool written = updateProfileFile(path_, [this](ProfileFile& file, bool) {
    for (const auto& [key, value] : pending_) file.writeString(section_, key, value);
  });
  // A failed update keeps the list, so a later flush() can try again.
  if (!written) return false;
  pending_.clear();
  status_ = ProfileFile::Status::Loaded;
  return true;
}
