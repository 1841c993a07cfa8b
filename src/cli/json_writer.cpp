/*
 * Builds JSON text in two layers. jsonLiteral escapes strings, with jsonString and jsonPath
 * differing only in how they encode bytes outside UTF-8. JsonWriter appends tokens to one string,
 * and its keys, values and opening brackets first pass through separate(), which decides on the
 * comma from afterKey_ and the innermost entry of open_. Callers must pair each begin with an
 * end() and give each key a value.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

namespace {
// The byte sequences of UTF-8 that stand for a character: whole and in shortest form, and
// no surrogate; answers the length of the one at i, or 0.
std::size_t utf8Length(const std::string& text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  // C0 and C1 could only start overlong forms, and bytes above F4 would pass U+10FFFF, so they
  // keep n at 0.
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  // Also refuses a sequence cut off by the end of the text, which keeps the reads below in range.
  if (n == 0 || i + n > text.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  }
  unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
  // After E0 a second byte below A0 is overlong; after ED one from A0 up encodes a surrogate.
  if (n == 3 && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))) return 0;
  // After F0 a second byte below 90 is overlong; after F4 one from 90 up lies beyond U+10FFFF.
  if (n == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))) return 0;
  return n;
}

// A JSON string literal; `other` gives the code unit of each byte that is not part of UTF-8.
template <typename Other>
std::string jsonLiteral(const std::string& text, Other other) {
  std::string out = "\"";
  auto hex = [&out](unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      hex(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (std::size_t n = utf8Length(text, i)) {
      out.append(text, i, n);
      // The loop's own ++i steps over the last byte of the sequence.
      i += n - 1;
    } else {
      hex(other(c));
    }
  }
  return out + "\"";
}
}  // namespace

std::string jsonPath(const std::string& path) {
  return jsonLiteral(path, [](unsigned char c) { return 0xDC00u + c; });
}

std::string jsonString(const std::string& text) {
  return jsonLiteral(text, [](unsigned char c) { return unsigned{c}; });
}

// A value right after its key takes no comma and uses up the flag. Otherwise the first item in a
// container only clears its empty mark, and later ones get a comma. At top level nothing is added.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (!open_.back().empty) out_ += ',';
  open_.back().empty = false;
}

JsonWriter& JsonWriter::raw(const std::string& token) {
  separate();
  out_ += token;
  return *this;
}

JsonWriter& JsonWriter::open(char bracket, char closer) {
  // Must come before the push, so that the comma and the empty mark concern the enclosing
  // container, not the new one.
  separate();
  out_ += bracket;
  open_.push_back({closer});
  return *this;
}

JsonWriter& JsonWriter::beginObject() { return open('{', '}'); }

JsonWriter& JsonWriter::beginArray() { return open('[', ']'); }

// Needs an open container, as back() on an empty vector is undefined. No separate() here: a
// closing bracket takes no comma.
JsonWriter& JsonWriter::end() {
  out_ += open_.back().closer;
  open_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  out_ += jsonString(std::string(name));
  out_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::fixed(double v, int decimals) {
  // JSON has no notation for infinity or NaN.
  if (!std::isfinite(v)) return null();
  char text[400];  // the longest double in %f is 309 digits and the decimals
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return raw(text);
}

JsonWriter& JsonWriter::boolean(bool v) { return raw(v ? "true" : "false"); }

JsonWriter& JsonWriter::null() { return raw("null"); }

JsonWriter& JsonWriter::text(const std::string& s) { return raw(jsonString(s)); }

JsonWriter& JsonWriter::path(const std::string& p) { return raw(jsonPath(p)); }
