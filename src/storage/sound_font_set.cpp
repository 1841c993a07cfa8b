#include "storage/sound_font_set.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/progress.h"
#include "platform/directory.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {
constexpr const char* kSetPatchFile = "gm.mxp";
constexpr int kBuildSteps = 129;  // 128 programs and the drum kit

bool isRegular(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isExecutable(const std::string& path) {
  return isRegular(path) && access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A 64-bit mix of the bytes, eight at a time, and of their count.
class Hash {
public:
  void add(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      word_ |= uint64_t{p[i]} << (8 * (count_++ % 8));
      if (count_ % 8 == 0) mixWord();
    }
  }
  void add(const std::string& text) {
    add(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char end = 0;  // so that "ab","c" and "a","bc" differ
    add(&end, 1);
  }
  uint64_t value() {
    mixWord();
    uint64_t h = h_ ^ count_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
  }

private:
  void mixWord() {
    h_ = (h_ ^ word_) * 0x9E3779B97F4A7C15ull;
    h_ ^= h_ >> 29;
    word_ = 0;
  }
  uint64_t h_ = 0x243F6A8885A308D3ull;
  uint64_t word_ = 0;
  uint64_t count_ = 0;
};

bool hashFile(const std::string& path, Hash& h) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> buf(1 << 20);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) h.add(buf.data(), n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The builder's identity: its version and its file, so that a new builder makes new sets.
std::string builderIdentity(const std::string& builder) {
  struct stat st {};
  stat(builder.c_str(), &st);
  return std::string(TOLVAN_VERSION) + " " + std::to_string(st.st_size) + " " +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// The file name without its folder and extension, kept to letters, digits, '-' and '_'.
std::string readableStem(const std::string& bank) {
  std::string stem = fs::path(bank).stem().string();
  for (char& c : stem) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return stem.substr(0, 40);
}

std::string hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}
}  // namespace

bool isSoundFont(const std::string& path) {
  if (!isRegular(path)) return false;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[12];
  bool ok = std::fread(head, 1, sizeof head, f) == sizeof head;
  std::fclose(f);
  return ok && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}

std::vector<std::string> systemSoundFontCandidates() {
  if (const char* list = std::getenv(kSystemSoundFontsVariable)) return splitOn(list, ':');
  return {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
          "/usr/share/sounds/sf2/TimGM6mb.sf2"};
}

std::string findSystemSoundFont() {
  for (const std::string& bank : systemSoundFontCandidates()) {
    if (isSoundFont(bank)) return bank;
  }
  return std::string();
}

std::string setCacheDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tolvan/sets";
  std::string home = homeDirectory();
  return home.empty() ? std::string() : home + "/.cache/tolvan/sets";
}

std::string findSetBuilder() {
  constexpr const char* kBuilder = "tolvan-sf2xi";
  if (const char* named = std::getenv(kSetBuilderVariable)) {
    return isExecutable(named) ? named : std::string();
  }
  std::vector<std::string> candidates;
  std::string own = programDirectory();
  if (!own.empty()) candidates.push_back(own + "/" + kBuilder);
#ifdef TOLVAN_BUILD_TREE_SF2XI
  candidates.push_back(TOLVAN_BUILD_TREE_SF2XI);
#endif
  const char* path = std::getenv("PATH");
  for (const std::string& dir : splitOn(path ? path : "", ':')) {
    candidates.push_back(dir + "/" + kBuilder);
  }
  for (const std::string& c : candidates) {
    if (isExecutable(c)) return c;
  }
  return std::string();
}

namespace {
// The hash of the bank's bytes, kept in the cache under the file's identity (device, inode, size,
// modification and change times), so that a run does not read a large bank through again: a
// write gives the file a new change time (which no tool can set back), and with it a new entry.
std::optional<std::string> contentHash(const std::string& bank) {
  struct stat st;
  if (stat(bank.c_str(), &st) != 0) return std::nullopt;
  std::string cache = setCacheDirectory();
  char key[160];
  std::snprintf(key, sizeof key, "/.hashes/%llx-%llx-%llx-%lld.%09ld-%lld.%09ld",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino),
                static_cast<unsigned long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  std::string memo = cache.empty() ? std::string() : cache + key;
  if (std::FILE* f = memo.empty() ? nullptr : std::fopen(memo.c_str(), "rb")) {
    char text[17] = {};
    bool read = std::fread(text, 1, 16, f) == 16;
    std::fclose(f);
    if (read && std::strspn(text, "0123456789abcdef") == 16) return std::string(text);
  }
  Hash h;
  if (!hashFile(bank, h)) return std::nullopt;
  std::string value = hex(h.value());
  std::error_code ec;
  if (!memo.empty()) fs::create_directories(fs::path(memo).parent_path(), ec);
  if (!memo.empty() && !ec) {
    // Written whole under a name of this process, then renamed: never read half done.
    std::string part = memo + ".part" + std::to_string(getpid());
    if (std::FILE* f = std::fopen(part.c_str(), "wb")) {
      bool ok = std::fwrite(value.data(), 1, value.size(), f) == value.size();
      ok = std::fclose(f) == 0 && ok;
      if (!ok || std::rename(part.c_str(), memo.c_str()) != 0) std::remove(part.c_str());
    }
  }
  return value;
}
}  // namespace

std::string setName(const std::string& bank, const std::string& options,
                    const std::string& builder) {
  std::optional<std::string> content = contentHash(bank);
  if (!content) return std::string();
  Hash h;
  h.add(*content);
  for (const std::string& word : splitOn(options, ' ')) h.add(word);
  h.add(builderIdentity(builder));
  return readableStem(bank) + "-" + hex(h.value());
}

namespace {
// An exclusive lock held on a lock file for as long as the object lives.
class FileLock {
public:
  explicit FileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) return;
    int r;
    while ((r = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

private:
  int fd_;
};

// The output of the builder as it comes: lines of its account on one pipe (one per program
// built, for the progress), its messages on the other.
struct BuilderOutput {
  std::string account;
  std::string messages;
};

// Reads both pipes until the builder closes them, counting the account's lines that start with
// a program number or "drums" as steps.
void follow(int out, int err, BuilderOutput& o, ProgInt& progress) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = 2;
  char buf[4096];
  while (open > 0) {
    pumpMessages();
    if (poll(fds, 2, 50) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? o.account : o.messages).append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      fds[i].fd = -1;
      --open;
    }
    for (std::size_t at; (at = o.account.find('\n')) != std::string::npos;) {
      std::string line = o.account.substr(0, at);
      o.account.erase(0, at + 1);
      std::size_t first = line.find_first_not_of(' ');
      bool step = first != std::string::npos &&
                  ((line[first] >= '0' && line[first] <= '9') || line.rfind("drums", 0) == 0);
      if (step) ++progress;
    }
  }
}

// The builder's last message line, or the way it ended.
std::string builderFailure(int status, const std::string& messages) {
  std::vector<std::string> lines = splitOn(messages, '\n');
  if (WIFSIGNALED(status)) {
    return std::string("the set builder was stopped (") + strsignal(WTERMSIG(status)) + ")";
  }
  if (!lines.empty()) return lines.back();
  return "the set builder failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

// Runs the builder into the folder; empty on success, else why not.
std::string runBuilder(const std::string& builder, const std::string& bank,
                       const std::string& options, const std::string& folder) {
  std::vector<std::string> args{builder};
  for (const std::string& word : splitOn(options, ' ')) args.push_back(word);
  for (const char* fixed : {"--relative", "--"}) args.push_back(fixed);
  args.push_back(bank);
  args.push_back(folder);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::strerror(errno);
  if (pipe2(err, O_CLOEXEC) != 0) {
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::strerror(e);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid;
  int spawned = posix_spawn(&pid, builder.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  BuilderOutput o;
  if (spawned == 0) {
    ProgInt progress(kBuildSteps, "Building the instrument set");
    follow(out[0], err[0], o, progress);
  }
  ::close(out[0]);
  ::close(err[0]);
  if (spawned != 0) return builder + ": " + std::strerror(spawned);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::string();
  return builderFailure(status, o.messages);
}

// Removes what earlier builds of the set left when they were cut short (only while the set's
// lock is held, so none of them is still being written).
void removeLeftovers(const fs::path& cache, const std::string& name) {
  std::error_code ec;
  std::string prefix = "." + name + ".part-";
  for (const fs::directory_entry& e : fs::directory_iterator(cache, ec)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) fs::remove_all(e.path(), ec);
  }
}

SetResult failed(const std::string& error) {
  SetResult r;
  r.error = error;
  return r;
}

// Builds the set into a fresh temporary folder and renames it into place.
SetResult build(const std::string& bank, const std::string& options, const std::string& builder,
                const fs::path& cache, const std::string& name) {
  std::string part = (cache / ("." + name + ".part-XXXXXX")).string();
  if (!mkdtemp(part.data())) return failed(cache.string() + ": " + std::strerror(errno));
  std::string why = runBuilder(builder, bank, options, part);
  std::error_code ec;
  fs::path final = cache / name;
  if (why.empty() && !isRegular(part + "/" + kSetPatchFile)) why = "the set builder wrote no set";
  if (why.empty()) {
    fs::permissions(part, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec, ec);
    fs::rename(part, final, ec);
    if (ec) why = final.string() + ": " + ec.message();
  }
  if (!why.empty()) {
    fs::remove_all(part, ec);
    return failed(why);
  }
  SetResult r;
  r.patchFile = (final / kSetPatchFile).string();
  r.built = true;
  return r;
}
}  // namespace

SetResult soundFontSet(const std::string& bank, const std::string& options,
                       const std::function<void(const std::string&)>& beforeBuild) {
  if (!isSoundFont(bank)) {
    return failed(isRegular(bank) ? "not a SoundFont bank (no RIFF sfbk header)"
                                  : std::strerror(ENOENT));
  }
  std::string builder = findSetBuilder();
  if (builder.empty()) return failed("the set builder tolvan-sf2xi was not found");
  std::string cacheText = setCacheDirectory();
  if (cacheText.empty()) {
    return failed("there is no cache folder (neither XDG_CACHE_HOME nor HOME)");
  }
  fs::path cache(cacheText);
  std::error_code ec;
  fs::create_directories(cache, ec);
  if (ec) return failed(cache.string() + ": " + ec.message());
  std::string name = setName(bank, options, builder);
  if (name.empty()) return failed(std::strerror(errno));
  std::string patch = (cache / name / kSetPatchFile).string();
  SetResult r;
  r.patchFile = patch;
  if (isRegular(patch)) return r;
  FileLock lock((cache / ("." + name + ".lock")).string());
  if (!lock.locked()) return failed(cache.string() + ": " + std::strerror(errno));
  if (isRegular(patch)) return r;  // another run built it while this one waited
  removeLeftovers(cache, name);
  if (beforeBuild) beforeBuild(cache.string());
  return build(bank, options, builder, cache, name);
}
