/*
 * Turns a list of programs given as text into sorted, distinct numbers, and a sorted key list into
 * compact range text. The parser splits at commas, trims each item and reads it as one number or
 * as two around its first dash; the first bad item ends the parse.
 */
#include "program_list.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {
bool parseNumber(const std::string& s, int& v) {
  // At most three digits reach std::stoi, so it cannot throw or overflow.
  if (s.empty() || s.size() > 3) return false;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  v = std::stoi(s);
  return v <= 127;
}

std::string trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}
}  // namespace

bool parseProgramList(const std::string& text, std::vector<int>& programs, std::string& error) {
  programs.clear();
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = trim(item);
    std::size_t dash = item.find('-');
    int lo = 0, hi = 0;
    // A lone number becomes a range of one. "-5" fails on its empty left side, "7-3" on the order
    // of its ends.
    bool ok = dash == std::string::npos
                  ? parseNumber(item, lo) && (hi = lo, true)
                  : parseNumber(trim(item.substr(0, dash)), lo) &&
                        parseNumber(trim(item.substr(dash + 1)), hi) && lo <= hi;
    if (!ok) {
      error = "\"" + item + "\" is not a program or range of programs 0-127";
      return false;
    }
    for (int p = lo; p <= hi; p++) programs.push_back(p);
  }
  // Empty text yields no items and ends here, while the blank item in "1,,2" has already failed
  // above.
  if (programs.empty()) {
    error = "no programs given";
    return false;
  }
  std::sort(programs.begin(), programs.end());
  programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
  return true;
}

std::string keyRanges(const std::vector<int>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    while (j + 1 < keys.size() && keys[j + 1] == keys[j] + 1) j++;
    if (!out.empty()) out += " ";
    out += std::to_string(keys[i]);
    if (j > i) out += "-" + std::to_string(keys[j]);
    i = j + 1;
  }
  return out;
}
