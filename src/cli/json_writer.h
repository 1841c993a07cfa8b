// The JSON the command line prints, written through one writer: members in the order written,
// commas and quoting kept by the writer, strings escaped in the two forms the reports use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A JSON string literal of the text; bytes that are not UTF-8 are taken as Latin-1.
std::string jsonString(const std::string& text);
// A JSON string literal of a file name that gives the name back byte for byte: a byte that is
// not part of UTF-8 is written as the lone surrogate U+DC80..U+DCFF (the "surrogateescape" form:
// byte 0xE9 becomes "\udce9").
std::string jsonPath(const std::string& path);

// Writes one JSON document on one line, without spaces:
//   JsonWriter w;
//   w.beginObject().key("file").path(name).key("notes").number(n).end();
//   w.json()  ->  {"file":"a.mid","notes":3}
// Within an object each value follows its key(); within a list values follow one another.
class JsonWriter {
public:
  JsonWriter& beginObject();
  JsonWriter& beginArray();
  JsonWriter& end();  // closes the object or list opened last
  JsonWriter& key(std::string_view name);

  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>,
                                         int> = 0>
  JsonWriter& number(T v) {
    return raw(std::to_string(v));
  }
  // A number with this many decimals ("%.2f"); null when it is not finite.
  JsonWriter& fixed(double v, int decimals);
  JsonWriter& boolean(bool v);
  JsonWriter& null();
  JsonWriter& text(const std::string& s);  // as jsonString
  JsonWriter& path(const std::string& p);  // as jsonPath

  // The document written so far.
  const std::string& json() const { return out_; }

private:
  JsonWriter& raw(const std::string& token);
  void separate();  // the comma before a value or key, when one is due

  JsonWriter& open(char bracket, char closer);

  struct Open {
    char closer;        // '}' or ']'
    bool empty = true;  // nothing written in it yet
  };
  std::string out_;
  std::vector<Open> open_;  // the objects and lists not yet closed, innermost last
  bool afterKey_ = false;
};
