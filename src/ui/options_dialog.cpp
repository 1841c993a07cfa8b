#include "ui/options_dialog.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {
using enum gui::Kind;
constexpr int kRow = 11;
constexpr int kTop = 6;
constexpr const char* kRates[] = {"44100", "48000"};

// The controls, made once from the table of extensions: a check box per row, and the value
// control of the extensions that take one; OK and Cancel below.
const gui::DialogRes& optionsResource() {
  static std::vector<std::string> captions;
  static std::vector<gui::ControlRes> controls;
  static gui::DialogRes res{};
  if (!controls.empty()) return res;
  captions.reserve(kExtensionCount);
  for (int i = 0; i < kExtensionCount; ++i) captions.push_back(extensionCaption(Ext(i)));
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    int y = kTop + i * kRow;
    controls.push_back({OptionsDialog::boxId(e), CheckBox, captions[i].c_str(), 8, y, 90, 10,
                        gui::kTabStop | gui::kGroup});
    if (e == Ext::OutputRate) {
      controls.push_back({OptionsDialog::valueId(e), DropList, "", 100, y - 1, 40, 33,
                          gui::kTabStop});
    } else if (extensionInfo(e).value) {
      controls.push_back({OptionsDialog::valueId(e), Edit, "", 100, y - 1, 24, 11,
                          gui::kTabStop});
    }
  }
  int buttons = kTop + kExtensionCount * kRow + 4;
  controls.push_back({OptionsDialog::kOk, gui::Kind::DefButton, "OK", 40, buttons, 40, 14,
                      gui::kTabStop});
  controls.push_back({2, gui::Kind::Button, "Cancel", 86, buttons, 40, 14, gui::kTabStop});
  res = {2003, 150, buttons + 20, controls.data(), controls.size()};
  return res;
}

std::optional<int> number(const std::string& text) {
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}
}  // namespace

std::string extensionCaption(Ext e) {
  std::string key = extensionInfo(e).key, caption;
  for (std::size_t i = 0; i < key.size(); ++i) {
    bool upper = key[i] >= 'A' && key[i] <= 'Z';
    if (i > 0 && upper) caption += ' ';
    caption += key[i];
  }
  return caption;
}

OptionsDialog::OptionsDialog(gui::Dialog* parent, Extensions& extensions)
    : gui::Dialog(optionsResource(), parent), extensions_(extensions) {
  setTitle("Options");
  openOwnWindow();  // a window of its own, centred on the main window, which it leaves alone
}

bool OptionsDialog::dispatch(gui::Notify, int) { return false; }

// Each box as the extension stands; a value control shows the value, or the one --musical
// gives while the extension is off.
void OptionsDialog::SetupWindow() {
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    const ExtensionInfo& info = extensionInfo(e);
    Check(boxId(e), extensions_.on(e));
    int32_t shown = extensions_.on(e) ? extensions_.get(e) : info.musical;
    if (e == Ext::OutputRate) {
      for (const char* rate : kRates) AddString(valueId(e), rate);
      SetSelIndex(valueId(e), shown == 48000 ? 1 : 0);
    } else if (info.value) {
      SetText(valueId(e), std::to_string(shown));
    }
  }
}

// The boxes and values into the record; a value the extension does not take keeps the old one.
void OptionsDialog::take() {
  for (int i = 0; i < kExtensionCount; ++i) {
    Ext e = static_cast<Ext>(i);
    const ExtensionInfo& info = extensionInfo(e);
    if (IsChecked(boxId(e)) != 1) {
      extensions_.set(e, 0);
      continue;
    }
    int32_t value = 1;
    if (e == Ext::OutputRate) {
      value = GetSelIndex(valueId(e)) == 1 ? 48000 : 44100;
    } else if (info.value) {
      std::optional<int> typed = number(GetText(valueId(e)));
      value = typed && info.accepts(*typed) ? *typed
              : extensions_.on(e)           ? extensions_.get(e)
                                            : info.musical;
    }
    extensions_.set(e, value);
  }
}
