/*
 * Writes the hints and the pattern warning as terminal lines or as JSON members. hintJson adds
 * members only, so the caller must have an object open in the writer.
 */
#include "cli/hint_forms.h"

#include <cstdio>

#include "cli/report_forms.h"

namespace {
std::string line(const char* label, const std::string& text) {
  char head[32];
  // Two spaces and a 15-column label put the text after column 17, also when the label is empty.
  std::snprintf(head, sizeof head, "  %-15s", label);
  return head + text + "\n";
}

std::string carriedBy(const SongHint& h) {
  return h.flag.empty() ? " (no flag carries it)" : " (" + h.flag + ", or --musical)";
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

void hintJson(JsonWriter& w, const std::vector<SongHint>& hints, const std::string& warning) {
  if (!hints.empty()) {
    w.key("leftOut").beginArray();
    for (const SongHint& h : hints) {
      // Zero decimals round the measure to a whole number; a value that is not finite becomes
      // null.
      w.beginObject().key("key").text(h.key).key("measure").fixed(h.measure, 0);
      w.key("text").text(h.text).key("flag");
      // The flag member is present in each hint, null when no flag carries it.
      if (h.flag.empty()) {
        w.null();
      } else {
        w.text(h.flag);
      }
      w.end();
    }
    w.end();
  }
  if (!warning.empty()) w.key("warning").text(warning);
}
