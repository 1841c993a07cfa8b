// The --help of our command-line programs, within 80 columns: options in a column of 30, their
// help wrapped beside it, a switch's off form without CLI11's "{false}", value names without
// the checks' texts, and the description and footer wrapped as paragraphs.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpColumn = 30;

// The text with every line (paragraphs end at '\n') broken between words to at most `width`
// columns; continuation lines start with `indent` spaces and count them.
std::string wrapText(const std::string& text, std::size_t width, std::size_t indent = 0);

class HelpFormatter : public CLI::Formatter {
public:
  HelpFormatter() { column_width(kHelpColumn); }
  std::string make_option(const CLI::Option* opt, bool positional) const override;
  std::string make_option_name(const CLI::Option* opt, bool positional) const override;
  std::string make_option_opts(const CLI::Option* opt) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
};
