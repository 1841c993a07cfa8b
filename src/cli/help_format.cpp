/*
 * Lays out the --help text by overriding pieces of CLI11's formatter. wrapText splits a text into
 * paragraphs and has wrapLine fill each one; make_option uses it for the help column, and the
 * description and footer use it at full width. The name and value overrides trim what CLI11 would
 * print before make_option measures it.
 */
#include "cli/help_format.h"

#include <sstream>

namespace {
// Fills lines greedily. Reading by words collapses runs of blanks and drops leading ones, and a
// word longer than the width stays whole on a line of its own.
std::string wrapLine(const std::string& line, std::size_t width, std::size_t indent) {
  std::istringstream words(line);
  std::string out, current;
  for (std::string word; words >> word;) {
    std::size_t lead = out.empty() ? 0 : indent;
    // The 1 is the joining space. With width 80 and indent 30, a continuation line holding 44
    // characters still takes a 5-letter word (30+44+1+5 = 80), but a 6-letter one starts a new
    // line.
    if (!current.empty() && lead + current.size() + 1 + word.size() > width) {
      out += (out.empty() ? "" : std::string(indent, ' ')) + current + "\n";
      current.clear();
    }
    current += (current.empty() ? "" : " ") + word;
  }
  if (!current.empty()) out += (out.empty() ? "" : std::string(indent, ' ')) + current;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
}  // namespace

std::string wrapText(const std::string& text, std::size_t width, std::size_t indent) {
  std::string out;
  std::istringstream lines(text);
  bool first = true;
  // getline gives no extra line after a final '\n', so a trailing newline is dropped here and
  // callers add their own.
  for (std::string line; std::getline(lines, line); first = false) {
    out += (first ? "" : "\n" + std::string(indent, ' ')) + wrapLine(line, width, indent);
  }
  return out;
}

std::string HelpFormatter::make_option(const CLI::Option* opt, bool positional) const {
  std::string left = "  " + make_option_name(opt, positional) + make_option_opts(opt);
  std::string desc = make_option_desc(opt);
  if (desc.empty()) return left + "\n";
  std::string out = left;
  // At least one space must separate the option from its help: 29 characters still fit beside it,
  // 30 move the help to the next line.
  if (left.size() + 1 > kHelpColumn) {
    out += "\n" + std::string(kHelpColumn, ' ');
  } else {
    out += std::string(kHelpColumn - left.size(), ' ');
  }
  // The column counts as the indent of every line of the help beside it.
  std::string wrapped = wrapText(std::string(kHelpColumn, '.') + desc, kHelpWidth, kHelpColumn);
  // The 30 dots stuck to the first word made the first line count the column as used; now they are
  // cut off again. Spaces would not do, as wrapLine drops leading blanks.
  return out + wrapped.substr(kHelpColumn) + "\n";
}

std::string HelpFormatter::make_option_name(const CLI::Option* opt, bool positional) const {
  std::string name = CLI::Formatter::make_option_name(opt, positional);
  // 7 is the length of "{false}"; each pass removes one, so the loop ends when none is left.
  for (std::size_t at; (at = name.find("{false}")) != std::string::npos;) name.erase(at, 7);
  return name;
}

// The value's name as the option gives it, without what its checks would add after ':', and
// "..." for one that takes several.
std::string HelpFormatter::make_option_opts(const CLI::Option* opt) const {
  // A type size of zero marks a flag, which takes no value to show.
  if (opt->get_type_size() == 0) return std::string();
  std::string out;
  if (opt->nonpositional()) {
    std::string type = opt->get_type_name();
    // Without a ':' find gives npos, and substr keeps the whole name.
    type = type.substr(0, type.find(':'));
    if (!type.empty()) out += " " + type;
  }
  if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
  return out;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  std::string desc = app->get_description();
  // An empty description stays empty instead of becoming a blank line.
  return desc.empty() ? desc : wrapText(desc, kHelpWidth) + "\n";
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  std::string footer = app->get_footer();
  return footer.empty() ? footer : wrapText(footer, kHelpWidth) + "\n";
}
