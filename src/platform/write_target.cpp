#include "platform/write_target.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/error_text.h"
#include "platform/path.h"

namespace {
constexpr int kMaxLinks = 40;  // the kernel's own limit for one walk

// Puts the components of a path in front of those still to walk (the stack's top is the next
// one); empty and "." components change nothing and are dropped.
void pushComponents(const std::string& path, std::vector<std::string>& rest) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  rest.insert(rest.end(), parts.rbegin(), parts.rend());
}

// The kernel's rule for following the link that lies in the folder.
bool mayFollow(const struct stat& link, const std::string& folder) {
  struct stat dir;
  if (stat(folder.empty() ? "." : folder.c_str(), &dir) != 0) return false;
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

std::string readLink(const std::string& path) {
  std::vector<char> buf(256);
  while (true) {
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

WriteTarget refused(std::string why) { return WriteTarget{std::string(), std::move(why)}; }
}  // namespace

WriteTarget resolveWriteTarget(const std::string& name) {
  if (name.empty()) return refused("no file name");
  std::string done = name.front() == '/' ? "/" : "";  // walked so far: no link left in it
  std::vector<std::string> rest;
  pushComponents(name, rest);
  int links = 0;
  bool lastIsLink = false;  // the last component came out of a link
  while (!rest.empty()) {
    std::string part = rest.back();
    rest.pop_back();
    std::string here = joinPath(done, part);
    struct stat st;
    if (part == ".." || lstat(here.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      done = here;
      continue;
    }
    if (++links > kMaxLinks) return refused(here + ": " + errorText(ELOOP));
    if (!mayFollow(st, done)) {
      return refused(here + " is another user's symbolic link in a shared folder");
    }
    std::string to = readLink(here);
    if (to.empty()) return refused(here + ": " + errorText(errno));
    lastIsLink = rest.empty();
    if (to.front() == '/') done.assign(1, '/');
    pushComponents(to, rest);
  }
  if (done.empty()) return refused("no file name");
  struct stat st;
  if (lstat(done.c_str(), &st) != 0) {
    if (lastIsLink && errno == ENOENT) {
      return refused(name + " is a symbolic link to a missing file");
    }
    return WriteTarget{done, std::string()};
  }
  if (!S_ISREG(st.st_mode)) return refused(done + " is not a regular file");
  return WriteTarget{done, std::string()};
}
