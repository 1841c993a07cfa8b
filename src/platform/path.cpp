/*
 * Splits and joins paths purely as text around the last slash; only isDirectory asks the file
 * system.
 */
#include "platform/path.h"

#include <filesystem>

std::string_view folderPart(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view fileNamePart(std::string_view path) {
  return path.substr(folderPart(path).size());
}

std::string parentFolder(std::string_view path) {
  std::string_view folder = folderPart(path);
  if (folder.empty()) return ".";
  // For "/a" the folder part "/" stays whole; for "a/b" the part "a/" loses its slash.
  return folder.size() == 1 ? "/" : std::string(folder.substr(0, folder.size() - 1));
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  return joined.append(name);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  // With an error code passed, a failed lookup answers false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}
