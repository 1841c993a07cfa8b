#include "cli/hint_forms.h"

#include <cmath>
#include <cstdio>

#include "cli/report_forms.h"

namespace {
std::string line(const char* label, const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "  %-15s", label);
  return head + text + "\n";
}

std::string carriedBy(const SongHint& h) {
  return h.flag.empty() ? " (no flag carries it)" : " (" + h.flag + ", or --musical)";
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", v);
  return text;
}
}  // namespace

std::string hintText(const std::vector<SongHint>& hints, const std::string& warning) {
  std::string text;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    text += line(i == 0 ? "Left out" : "", hints[i].text + carriedBy(hints[i]));
  }
  if (!warning.empty()) text += line("Warning", warning);
  return text;
}

std::string hintJson(const std::vector<SongHint>& hints, const std::string& warning) {
  std::string json;
  if (!hints.empty()) {
    std::string items;
    for (const SongHint& h : hints) {
      items += (items.empty() ? "{" : ",{") + std::string("\"key\":") + jsonString(h.key) +
               ",\"measure\":" + number(h.measure) + ",\"text\":" + jsonString(h.text) +
               ",\"flag\":" + (h.flag.empty() ? "null" : jsonString(h.flag)) + "}";
    }
    json += ",\"leftOut\":[" + items + "]";
  }
  if (!warning.empty()) json += ",\"warning\":" + jsonString(warning);
  return json;
}
