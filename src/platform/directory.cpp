/*
 * Builds ordered folder lists from the process's environment and finds a bare file name in them.
 * findBareName walks the list of settingsSearchDirs, which takes the one from bareNameSearchDirs
 * and slips the user's folders in behind its first entry. That first entry is the current
 * directory or ".", so neither list is ever empty, and front() and begin() + 1 are valid on them.
 * Nothing is cached: each search reads the current directory and the environment again.
 */
#include "platform/directory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"

namespace {
// A file the search accepts: a regular file that can be opened for reading.
bool isReadableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}
}  // namespace

std::string currentDirectory() {
  std::string buf(256, '\0');
  // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 256 bytes;
  // 2 MiB is the last size tried.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

bool setCurrentDirectory(const std::string& dir) { return !dir.empty() && chdir(dir.c_str()) == 0; }

std::string programDirectory() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink cuts a long target short without an error, so a completely filled buffer counts as
  // failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::string();
  buf.resize(static_cast<std::size_t>(n));
  return buf[0] == '/' ? parentFolder(buf) : std::string();
}

std::vector<std::string> bareNameSearchDirs() {
  std::string cwd = currentDirectory();
  std::vector<std::string> dirs;
  dirs.push_back(cwd.empty() ? "." : cwd);
  std::string exeDir = programDirectory();
  if (!exeDir.empty()) dirs.push_back(exeDir);
  const char* path = std::getenv("PATH");
  if (!path) return dirs;
  std::string list = path;
  std::size_t start = 0;
  // The <= lets a trailing colon yield its empty entry: for "/bin:" start reaches 5, the size, and
  // the current directory is added again.
  while (start <= list.size()) {
    std::size_t colon = list.find(':', start);
    if (colon == std::string::npos) colon = list.size();
    std::string dir = list.substr(start, colon - start);
    dirs.push_back(dir.empty() ? dirs.front() : dir);
    start = colon + 1;
  }
  return dirs;
}

std::string userConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return joinPath(xdg, "tolvan");
  std::string home = homeDirectory();
  return home.empty() ? std::string() : joinPath(home, ".config/tolvan");
}

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  return home && home[0] == '/' ? std::string(home) : std::string();
}

std::vector<std::string> settingsSearchDirs() {
  std::vector<std::string> dirs = bareNameSearchDirs();
  std::vector<std::string> user;
  for (const std::string& dir : {userConfigDirectory(), homeDirectory()}) {
    if (!dir.empty()) user.push_back(dir);
  }
  dirs.insert(dirs.begin() + 1, user.begin(), user.end());
  return dirs;
}

std::string findBareName(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  std::vector<std::string> dirs = settingsSearchDirs();
  for (const std::string& dir : dirs) {
    std::string candidate = joinPath(dir, name);
    if (isReadableFile(candidate)) return candidate;
  }
  return joinPath(dirs.front(), name);
}
