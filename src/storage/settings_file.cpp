/*
 * Reads and writes the program's settings, finds the file they live in, and runs the load at
 * start-up and the save at exit. The sixteen channel masks are stored as two keys of eight
 * 8-character fields, the rest as integers or text. Start-up goes from defaults to settings file
 * to patch file and then normalizes, each step building on the one before. At exit the start
 * folder is made current again before the settings are written, and the variant given the values
 * as read writes just the differences and missing keys.
 */
#include "storage/settings_file.h"

#include <cinttypes>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/directory.h"
#include "platform/profile.h"
#include "storage/patch_file.h"

namespace {
constexpr int kMasksPerKey = 8;
constexpr std::size_t kMaskField = 8;
constexpr int kMaxChannels = 32;  // the largest count the channel list offers

// Clamps where a plain cast would wrap: 70000 gives 32767, not 4464.
int16_t toInt16(int value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One 8-character field: leading blanks, an optional 0x, at least one hexadecimal digit, then at
// most trailing blanks. Anything else gives every bit.
uint32_t parseMaskField(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  // The prefix is skipped only when something follows it. A bare "0x" is read as the digit 0 with
  // an x left over, and so gives every bit.
  if (field.size() - i > 2 && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X')) {
    i += 2;
  }
  uint32_t mask = 0;
  std::size_t digits = 0;
  for (; i < field.size() && hexDigit(field[i]) >= 0; ++i, ++digits) {
    // The caller passes at most 8 characters, so no more than 32 bits are shifted in and none fall
    // off the top.
    mask = (mask << 4) | static_cast<uint32_t>(hexDigit(field[i]));
  }
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  return digits > 0 && i == field.size() ? mask : 0xFFFFFFFFu;
}
}  // namespace

std::string formatMaskKey(const uint32_t* first) {
  std::string text;
  for (int k = 0; k < kMasksPerKey; ++k) {
    char field[16];
    // Padded with blanks, not zeros: 0xff becomes six blanks and "ff", which parseMaskField skips
    // over. The fixed width matters, as parseMaskKey finds the fields by position.
    std::snprintf(field, sizeof field, "%8" PRIx32, first[k]);
    text += field;
  }
  return text;
}

void parseMaskKey(const std::string& value, uint32_t* first) {
  std::string_view text = value;
  for (std::size_t k = 0; k < kMasksPerKey; ++k) {
    std::size_t at = k * kMaskField;
    // substr throws for a start beyond the end, hence the test. A value of 12 hexadecimal digits
    // fills one field, gives the second its last 4 digits, and leaves six empty fields that read
    // as every bit set.
    std::string_view field = at < text.size() ? text.substr(at, kMaskField) : std::string_view();
    first[k] = parseMaskField(field);
  }
}

void ReadSettingsFile(ConvSettings& s, const std::string& fileName) {
  Profile p(kSettingsSection, fileName);
  int quantize = p.getInt("Quantize", 0);
  s.quantize = static_cast<int16_t>(quantize < 0 || quantize > 3 ? 0 : quantize);
  s.roundDown = p.getInt("RoundDown", 0) != 0 ? 1 : 0;
  int channels = p.getInt("Channels", 0);
  // 33 and -1 give 0. An odd count such as 5 passes here and is made even by normalizeAsDialog.
  s.channels = static_cast<int16_t>(channels < 0 || channels > kMaxChannels ? 0 : channels);
  s.tempo = toInt16(p.getInt("Tempo", 1));
  s.pan = toInt16(p.getInt("Pan", 1));
  s.volume = toInt16(p.getInt("Volume", 1));
  s.expression = toInt16(p.getInt("Expression", 1));
  s.pitch = toInt16(p.getInt("Pitch", 1));
  s.modulation = toInt16(p.getInt("Modulation", 1));
  s.optimization = toInt16(p.getInt("Optimization", 3));
  // Eight fields of "ffffffff", so a missing key sets every bit of its eight masks.
  const std::string allBits(64, 'f');
  parseMaskKey(p.getString("Cflags1", allBits), s.cflags);
  parseMaskKey(p.getString("Cflags2", allBits), s.cflags + kMasksPerKey);
  setField(s.patchConfigFile, p.getString("PatchConfigFile", "gm.mxp"));
}

namespace {
void writeSpecKeys(Profile& p, const ConvSettings& s) {
  p.writeInt("Quantize", s.quantize);
  p.writeInt("RoundDown", s.roundDown);
  p.writeInt("Channels", s.channels);
  p.writeInt("Tempo", s.tempo);
  p.writeInt("Pan", s.pan);
  p.writeInt("Volume", s.volume);
  p.writeInt("Expression", s.expression);
  p.writeInt("Pitch", s.pitch);
  p.writeInt("Modulation", s.modulation);
  p.writeInt("Optimization", s.optimization);
  p.writeString("PatchConfigFile", fieldText(s.patchConfigFile));
  p.writeString("Cflags1", formatMaskKey(s.cflags));
  p.writeString("Cflags2", formatMaskKey(s.cflags + kMasksPerKey));
}

// A sentinel no settings file holds, to tell a missing key from one that is present.
constexpr std::string_view kAbsent = "\x01";

bool hasKey(const Profile& p, const char* key) { return p.getString(key, kAbsent) != kAbsent; }
}  // namespace

bool WriteSettingsFile(const ConvSettings& s, const std::string& fileName) {
  Profile p(kSettingsSection, fileName);
  writeSpecKeys(p, s);
  return p.flush();
}

void ReadExtensionSettings(Extensions& x, const std::string& fileName) {
  Profile p(kSettingsSection, fileName);
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    x.set(e, p.getInt(extensionInfo(e).key, 0));
  }
}

bool WriteSettingsFile(const ConvSettings& s, const Extensions& x, const std::string& fileName) {
  Profile p(kSettingsSection, fileName);
  writeSpecKeys(p, s);
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    const char* key = extensionInfo(e).key;
    // An extension that is off adds no key of its own, but one the file already names must be
    // written, or its old value would stay.
    if (x.on(e) || hasKey(p, key)) p.writeInt(key, x.get(e));
  }
  return p.flush();
}

namespace {
// Every key the program writes, with its text, in the order it writes them.
std::vector<std::pair<std::string, std::string>> keyTexts(const ConvSettings& s,
                                                          const Extensions& x) {
  auto n = [](int v) { return std::to_string(v); };
  // The order and number of entries do not depend on the values, which lets writeSettingsAtExit
  // compare two such lists index by index.
  std::vector<std::pair<std::string, std::string>> keys = {
      {"Quantize", n(s.quantize)},         {"RoundDown", n(s.roundDown)},
      {"Channels", n(s.channels)},         {"Tempo", n(s.tempo)},
      {"Pan", n(s.pan)},                   {"Volume", n(s.volume)},
      {"Expression", n(s.expression)},     {"Pitch", n(s.pitch)},
      {"Modulation", n(s.modulation)},     {"Optimization", n(s.optimization)},
      {"PatchConfigFile", std::string(fieldText(s.patchConfigFile))},
      {"Cflags1", formatMaskKey(s.cflags)}, {"Cflags2", formatMaskKey(s.cflags + kMasksPerKey)},
  };
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    keys.emplace_back(extensionInfo(e).key, n(x.get(e)));
  }
  return keys;
}

bool isExtensionKey(const std::string& key) {
  for (int i = 0; i < kExtensionCount; ++i)
    if (key == extensionInfo(static_cast<Ext>(i)).key) return true;
  return false;
}
}  // namespace

std::string settingsFilePath() {
  std::string found = findBareName(kSettingsFileName);
  struct stat st {};
  // An existing file found under the bare name wins over the configuration folder.
  if (stat(found.c_str(), &st) == 0) return found;
  std::string dir = userConfigDirectory();
  if (dir.empty()) return found;
  std::string parent = dir.substr(0, dir.rfind('/'));       // $XDG_CONFIG_HOME or ~/.config
  std::string above = parent.substr(0, parent.rfind('/'));  // the home folder: never made
  // For "/home/u/.config/app" this tests "/home/u". newSettingsFilePath makes at most the two
  // folders below it, so without it the bare name's path is used.
  if (above.empty() || stat(above.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return found;
  // A missing parent is fine, as it can be made later; one that is no folder rules this place out.
  if (stat(parent.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return found;
  // The file, and even its folder, may not exist yet.
  return dir + "/" + kSettingsFileName;
}

std::string newSettingsFilePath() {
  std::string path = settingsFilePath();
  std::string dir = path.substr(0, path.rfind('/'));
  struct stat st {};
  if (path.find('/') == std::string::npos || stat(dir.c_str(), &st) == 0) return path;
  // mkdir makes one level at a time, so the parent comes first. The results are not looked at,
  // because an existing folder fails as well; the stat afterwards decides. Mode 0700 gives access
  // to the owner alone.
  mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
  mkdir(dir.c_str(), 0700);
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  return findBareName(kSettingsFileName);
}

bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s, const Extensions& x,
                         const ConvSettings& asRead, const Extensions& asReadX) {
  // Has to come first, as a settings path without a folder is taken from the current one.
  setCurrentDirectory(startDir);
  Profile p(kSettingsSection, newSettingsFilePath());
  const auto now = keyTexts(s, x), before = keyTexts(asRead, asReadX);
  for (std::size_t i = 0; i < now.size(); ++i) {
    const auto& [key, value] = now[i];
    bool present = hasKey(p, key.c_str());
    // An extension key is written only once it is on or named in the file, as above.
    if (isExtensionKey(key) && !present && value == "0") continue;
    // A key that is present and unchanged since it was read is left alone, so a value stored there
    // by someone else meanwhile survives. Tempo read as 1 and still 1 is not written; changed to
    // 0, it is.
    if (!present || value != before[i].second) p.writeString(key, value);
  }
  return p.flush();
}

bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s) {
  setCurrentDirectory(startDir);
  return WriteSettingsFile(s);
}

bool writeSettingsAtExit(const std::string& startDir, const ConvSettings& s,
                         const Extensions& x) {
  setCurrentDirectory(startDir);
  return WriteSettingsFile(s, x);
}

void normalizeAsDialog(ConvSettings& s) {
  auto flag = [](int16_t& f) { f = f != 0 ? 1 : 0; };
  if (s.quantize < 0 || s.quantize > 3) s.quantize = 0;
  // Halving and doubling rounds down to an even count: 5 becomes 4, 1 becomes 0.
  s.channels = static_cast<int16_t>(s.channels < 0 || s.channels > kMaxChannels
                                        ? 0 : s.channels / 2 * 2);
  flag(s.tempo);
  flag(s.roundDown);
  flag(s.pan);
  flag(s.volume);
  flag(s.expression);
  flag(s.pitch);
  flag(s.modulation);
  // Keeps the two low bits: 3 stays 3, 4 becomes 0.
  s.optimization &= 3;
}

bool loadStartupSettings(ConvSettings& s, std::string& patchMessage,
                         const std::string& settingsFile, const std::string& patchFile) {
  setStartupSettings(s);
  ReadSettingsFile(s, settingsFile);
  // The settings file has no drum channel. This one holds when the patch file cannot be read;
  // otherwise the patch file sets its own.
  s.drumChan = 10;
  // Placed after ReadSettingsFile, which sets patchConfigFile too, and before the read that uses
  // it.
  if (!patchFile.empty()) setField(s.patchConfigFile, patchFile);
  bool read = readStartupPatchFile(s, patchMessage);
  normalizeAsDialog(s);
  // Tells only whether the patch file was read; the settings are in force and normalized either
  // way.
  return read;
}
