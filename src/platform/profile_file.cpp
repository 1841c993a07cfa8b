/*
 * Parses INI text into sections of raw lines, answers lookups through indexes built on demand, and
 * joins the lines again for writing. load hands the bytes it read to loadText, which splits them.
 * Both find and writeString go through findSection and then indexSection; a write then edits one
 * stored line or inserts one. The indexes hold positions and are filled even by const lookups, so
 * threads that share one object must take turns. The free functions at the end build a fresh
 * object per call.
 */
#include "platform/profile_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/folder_lock.h"
#include "platform/regular_file.h"
#include "platform/safe_file.h"

namespace {
constexpr std::size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged, so accented letters
// still match by exact bytes.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isBlankLine(std::string_view text) { return trimBlanks(text).empty(); }

bool isComment(std::string_view text) {
  std::string_view t = trimBlanks(text);
  return !t.empty() && t.front() == ';';
}

// A section header: optional blanks, '[', the name, ']'; whatever follows is ignored.
bool headerName(std::string_view text, std::string_view& name) {
  std::string_view t = trimBlanks(text);
  if (t.empty() || t.front() != '[') return false;
  // Without a closing bracket the line is no header and stays an ordinary line of the current
  // section.
  std::size_t close = t.find(']');
  if (close == npos) return false;
  // For "[ Video ] x" close is 8, so the seven characters " Video " are trimmed to "Video". "[]"
  // is a header too, with an empty name.
  name = trimBlanks(t.substr(1, close - 1));
  return true;
}

// A key line: not a comment, holding '='; the key is the text before it without blanks, the
// value everything after it.
bool keyLine(std::string_view text, std::string_view& key, std::size_t& valuePos) {
  // Tested first, because a commented-out entry such as ";a=1" holds '=' as well.
  if (isComment(text)) return false;
  // The first '=' splits the line: "a = b=c" gives key "a" and valuePos 3, so the value is " b=c"
  // with its leading blank kept.
  std::size_t eq = text.find('=');
  if (eq == npos) return false;
  key = trimBlanks(text.substr(0, eq));
  valuePos = eq + 1;
  return true;
}

// Reads a whole regular file of at most kProfileFileLimit bytes. A FIFO or device is refused
// without blocking on it.
ProfileFile::Status readWholeFile(const std::string& path, std::string& data) {
  using Status = ProfileFile::Status;
  uint64_t size = 0;
  int fd = openRegularFile(path.c_str(), &size);
  // ENOTDIR means that a parent in the path is no folder, so no file can be there. Any other error
  // is Failed, which keeps updateProfileFile from replacing a file it could not read.
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Status::Missing : Status::Failed;
  Status status = size > kProfileFileLimit ? Status::Failed : Status::Loaded;
  char buf[16384];
  while (status == Status::Loaded) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) status = Status::Failed;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    // Checked again while reading, since the file can grow after its size was taken. The partial
    // data is dropped by load.
    if (data.size() > kProfileFileLimit) status = Status::Failed;
  }
  ::close(fd);
  return status;
}
}  // namespace

std::string profileSizeProblem(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) <= kProfileFileLimit) {
    return std::string();
  }
  char mib[32];
  std::snprintf(mib, sizeof mib, "%.1f", static_cast<double>(st.st_size) / (1 << 20));
  return std::string("it holds ") + mib + " MiB, more than the " +
         std::to_string(kProfileFileLimit >> 20) +
         " MiB a settings or patch file is read up to: keep only its own sections (a patch "
         "file of a whole set is about 20 KB) and move the rest to another file";
}

int profileInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  // The sign is consumed and remembered in one step; digits must follow it directly, so "-12abc"
  // gives -12 but "- 5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // With the cap at 2^40, the next step reaches at most ten times that plus 9, which int64_t
    // holds, however many digits follow.
    if (value > INT64_C(1) << 40) value = INT64_C(1) << 40;  // far past int; stops growing
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string_view profileValueText(std::string_view value) {
  // The length 3 is explicit because the set contains a NUL, where a plain C string would end.
  // With no match, find_first_of gives npos and the whole value is kept.
  return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

ProfileFile::Status ProfileFile::load(const std::string& path) {
  std::string data;
  Status status = readWholeFile(path, data);
  // Runs on failure too, so the previous contents never survive a load that did not succeed.
  loadText(status == Status::Loaded ? data : std::string());
  return status;
}

void ProfileFile::loadText(std::string_view text) {
  // The nameless first section must exist before the loop, which appends to sections_.back().
  sections_.assign(1, Section{});
  sectionIndex_.clear();
  newEol_ = Eol::Lf;
  bool eolSeen = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    Line line;
    line.text = std::string(text.substr(0, nl));
    line.eol = nl == npos ? Eol::None : Eol::Lf;
    // A '\r' is taken off only in front of '\n'. One at the end of an unfinished last line stays
    // in the text and is written back from there.
    if (line.eol == Eol::Lf && !line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.eol = Eol::CrLf;
    }
    if (!eolSeen && line.eol != Eol::None) {
      newEol_ = line.eol;
      eolSeen = true;
    }
    std::string_view name;
    if (headerName(line.text, name)) {
      sections_.push_back(Section{});
      // The name is copied here, before the move below, because it is a view into line.text. A
      // repeated header starts a section of its own.
      sections_.back().name = lowerCase(name);
    }
    sections_.back().lines.push_back(std::move(line));
    text.remove_prefix(nl == npos ? text.size() : nl + 1);
  }
}

const ProfileFile::Section* ProfileFile::findSection(std::string_view section) const {
  std::string name = lowerCase(section);
  auto cached = sectionIndex_.find(name);
  if (cached != sectionIndex_.end()) {
    // A miss is cached as npos as well, so asking again for an absent section costs no scan;
    // addSection overwrites that entry.
    return cached->second == npos ? nullptr : &sections_[cached->second];
  }
  std::size_t found = npos;
  // Starts at 1 so that an empty section name cannot match the nameless part before the first
  // header.
  for (std::size_t i = 1; i < sections_.size() && found == npos; ++i) {
    if (sections_[i].name == name) found = i;
  }
  sectionIndex_.emplace(name, found);
  return found == npos ? nullptr : &sections_[found];
}

void ProfileFile::indexSection(const Section& s) const {
  if (s.indexed) return;
  s.indexed = true;
  s.lastEntry = 0;
  for (std::size_t i = 1; i < s.lines.size(); ++i) {
    const std::string& text = s.lines[i].text;
    if (isBlankLine(text) || isComment(text)) continue;
    // A line without '=' also counts as an entry here. For "[A]", "a=1", ";note" lastEntry is 1,
    // so a new key goes above the note.
    s.lastEntry = i;
    std::string_view key;
    std::size_t valuePos;
    // emplace leaves an existing key alone, so the first of duplicate keys wins.
    if (keyLine(text, key, valuePos)) s.keys.emplace(lowerCase(key), i);
  }
}

ProfileFile::Section& ProfileFile::addSection(std::string_view section) {
  // A new section is set off from what the file held before by one blank line.
  for (std::size_t i = sections_.size(); i-- > 0;) {
    // Empty sections are skipped to find the last real line; in an empty file there is none, and
    // no blank line is added.
    if (sections_[i].lines.empty()) continue;
    if (!isBlankLine(sections_[i].lines.back().text)) sections_[i].lines.push_back({"", newEol_});
    break;
  }
  Section s;
  s.name = lowerCase(section);
  s.lines.push_back({"[" + std::string(section) + "]", newEol_});
  // The empty key map and lastEntry 0 already describe a section holding just its header.
  s.indexed = true;
  sectionIndex_[s.name] = sections_.size();
  sections_.push_back(std::move(s));
  return sections_.back();
}

std::optional<std::string> ProfileFile::find(std::string_view section,
                                             std::string_view key) const {
  const Section* s = findSection(section);
  if (!s) return std::nullopt;
  indexSection(*s);
  auto it = s->keys.find(lowerCase(key));
  if (it == s->keys.end()) return std::nullopt;
  std::string_view text = s->lines[it->second].text;
  std::string_view key0;
  std::size_t valuePos = 0;
  // Only lines that keyLine accepted are indexed, so this succeeds and is called for valuePos.
  keyLine(text, key0, valuePos);
  std::string_view value = text.substr(valuePos);
  return std::string(value.substr(0, value.find('\0')));
}

std::string ProfileFile::getString(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
  std::optional<std::string> value = find(section, key);
  // A key with an empty value gives the empty string, not the fallback.
  return value ? *value : std::string(fallback);
}

int ProfileFile::getInt(std::string_view section, std::string_view key, int fallback) const {
  std::optional<std::string> value = find(section, key);
  // The fallback is for a missing key only; a value without digits gives 0.
  return value ? profileInt(*value) : fallback;
}

void ProfileFile::writeString(std::string_view section, std::string_view key,
                              std::string_view value) {
  // An object never loaded has no sections, and a named one at position 0 would be passed over by
  // findSection.
  if (sections_.empty()) sections_.assign(1, Section{});
  const Section* found = findSection(section);
  Section& s = found ? sections_[static_cast<std::size_t>(found - sections_.data())]
                     : addSection(section);
  indexSection(s);
  value = profileValueText(value);
  std::string name = lowerCase(key);
  auto it = s.keys.find(name);
  if (it != s.keys.end()) {
    std::string& text = s.lines[it->second].text;
    std::string_view key0;
    std::size_t valuePos = 0;
    keyLine(text, key0, valuePos);
    // Keeps the line up to and including '=': "Name = old" set to "new" becomes "Name =new".
    text.resize(valuePos);
    text.append(value);
    return;
  }
  // Only blank and comment lines follow the last entry, so no indexed line moves.
  std::size_t at = s.lastEntry + 1;
  s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at),
                 Line{std::string(key) + "=" + std::string(value), newEol_});
  s.keys.emplace(std::move(name), at);
  s.lastEntry = at;
}

std::string ProfileFile::text() const {
  std::size_t total = 0;
  for (const Section& s : sections_) total += s.lines.size();
  std::string out;
  std::size_t n = 0;
  for (const Section& s : sections_) {
    for (const Line& line : s.lines) {
      out += line.text;
      Eol eol = line.eol;
      // Every line but the last needs an end, also one that was the last before an addition.
      bool last = ++n == total;
      // If "a=1" ended the file without a line end and "b=2" was added after it, this keeps the
      // two from running together.
      if (eol == Eol::None && !last) eol = newEol_;
      if (eol == Eol::Lf) out += '\n';
      if (eol == Eol::CrLf) out += "\r\n";
    }
  }
  return out;
}

bool ProfileFile::save(const std::string& path) const {
  SafeFile file;
  if (!file.open(path)) return false;
  std::string data = text();
  // The result needs no check: SafeFile remembers a failed write and commit then answers false.
  file.write(data.data(), data.size());
  return file.commit();
}

std::string getProfileString(std::string_view section, std::string_view key,
                             std::string_view fallback, const std::string& path) {
  ProfileFile profile;
  // The status is ignored because a missing or unreadable file leaves the profile empty, which
  // yields the fallback.
  profile.load(path);
  return profile.getString(section, key, fallback);
}

int getProfileInt(std::string_view section, std::string_view key, int fallback,
                  const std::string& path) {
  ProfileFile profile;
  profile.load(path);
  return profile.getInt(section, key, fallback);
}

bool updateProfileFile(const std::string& path,
                       const std::function<void(ProfileFile& file, bool existed)>& edit) {
  // Taken before the load and held until the function returns, so the save is covered too.
  FolderLock lock(path);
  if (!lock.locked()) {
    // Written without the lock, another writer's keys could be lost.
    setLastWriteError(lock.error());
    return false;
  }
  ProfileFile profile;
  ProfileFile::Status status = profile.load(path);
  // Going on would save an empty profile over the lines that could not be read. A missing file has
  // none to lose and continues.
  if (status == ProfileFile::Status::Failed) return false;
  edit(profile, status == ProfileFile::Status::Loaded);
  return profile.save(path);
}

bool writeProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
  // Capturing by reference works because edit runs before updateProfileFile returns.
  return updateProfileFile(path, [&](ProfileFile& profile, bool) {
    profile.writeString(section, key, value);
  });
}
