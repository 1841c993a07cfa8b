// Profile files on arbitrary bytes, read as a patch file and as a settings file: the parsed
// file writes back byte for byte, every field read stays within what its control can show, and
// writing the record back and reading it again gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/conv_settings.h"
#include "fuzz_support.h"
#include "platform/profile_file.h"
#include "storage/patch_file.h"
#include "storage/settings_file.h"

namespace {
// A field as it comes back after a write: values end at their first line break.
std::string written(std::string_view field) { return std::string(profileValueText(field)); }

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return strnlen(field, N) < N;
}

void checkPatchFields(const ConvSettings& s) {
  for (int i = 0; i < kPrograms; ++i) {
    FUZZ_CHECK(terminated(s.name[i]) && terminated(s.inst[i]));
  }
  FUZZ_CHECK(terminated(s.drumInst));
  FUZZ_CHECK(s.drumChan >= 0 && s.drumChan <= 16);
}

void checkSettingsFields(const ConvSettings& s) {
  FUZZ_CHECK(s.quantize >= 0 && s.quantize <= 3);
  FUZZ_CHECK(s.roundDown == 0 || s.roundDown == 1);
  FUZZ_CHECK(s.channels >= 0 && s.channels <= 32);
  FUZZ_CHECK(terminated(s.patchConfigFile));
}

// The patch table after a write and a read equals the table written.
void checkPatchRoundTrip(const std::string& copy, const ConvSettings& s) {
  static ConvSettings* back = new ConvSettings;
  setStartupSettings(*back);
  FUZZ_CHECK(WritePatchFile(copy, s));
  FUZZ_CHECK(ReadPatchFile(copy, *back));
  for (int i = 0; i < kPrograms; ++i) {
    FUZZ_CHECK(fieldText(back->name[i]) == written(fieldText(s.name[i])));
    FUZZ_CHECK(fieldText(back->inst[i]) == written(fieldText(s.inst[i])));
  }
  FUZZ_CHECK(fieldText(back->drumInst) == written(fieldText(s.drumInst)));
  FUZZ_CHECK(back->drumChan == s.drumChan);
}

void checkSettingsRoundTrip(const std::string& copy, const ConvSettings& s) {
  static ConvSettings* back = new ConvSettings;
  setStartupSettings(*back);
  FUZZ_CHECK(WriteSettingsFile(s, copy));
  ReadSettingsFile(*back, copy);
  const int16_t ConvSettings::*ints[] = {
      &ConvSettings::quantize, &ConvSettings::roundDown, &ConvSettings::channels,
      &ConvSettings::tempo, &ConvSettings::pan, &ConvSettings::volume,
      &ConvSettings::expression, &ConvSettings::pitch, &ConvSettings::modulation,
      &ConvSettings::optimization};
  for (auto field : ints) FUZZ_CHECK(back->*field == s.*field);
  FUZZ_CHECK(std::memcmp(back->cflags, s.cflags, sizeof s.cflags) == 0);
  FUZZ_CHECK(fieldText(back->patchConfigFile) == written(fieldText(s.patchConfigFile)));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static MemFile file;
  static ConvSettings* s = new ConvSettings;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  file.set(data, size);

  ProfileFile parsed;
  parsed.loadText(text);
  FUZZ_CHECK(parsed.text() == text);

  setStartupSettings(*s);
  FUZZ_CHECK(ReadPatchFile(file.path(), *s));
  checkPatchFields(*s);
  ReadSettingsFile(*s, file.path());
  checkSettingsFields(*s);

  // Both writes go over a copy of the input, so that its other lines are in the way.
  std::string copy = scratchFile("copy.ini");
  FUZZ_CHECK(writeFileBytes(copy, std::vector<uint8_t>(data, data + size)));
  checkPatchRoundTrip(copy, *s);
  checkSettingsRoundTrip(copy, *s);
  return 0;
}
