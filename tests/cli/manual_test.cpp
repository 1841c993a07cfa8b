// What comes with the programs: the manual pages, the bash completion of tolvan-convert, and
// --version on every program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "process_run.h"
#include "scratch.h"

namespace fs = std::filesystem;

namespace {
const std::vector<std::pair<std::string, std::string>> kSystemPath{{"PATH", "/usr/bin:/bin"}};

std::string docFile(const std::string& name) { return std::string(TOLVAN_DOC_DIR "/") + name; }

std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// The options "--help" shows: each "-x" or "--name" that starts a word of its option column.
std::set<std::string> helpOptions(const std::string& help) {
  std::set<std::string> out;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::string names = line.substr(2, line.find(' ', 2) - 2);
    std::istringstream parts(names);
    for (std::string n; std::getline(parts, n, ',');) out.insert(n.substr(0, n.find('{')));
  }
  return out;
}

// Runs the completion function on a command line whose last word is being typed.
std::set<std::string> complete(const ScratchDir& dir, const std::string& line) {
  std::string script = "shopt -s extglob; source '" + docFile("completion/tolvan-convert") +
                       "'; COMP_WORDS=('" + TOLVAN_CONVERT + "' " + line +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                       "[[ \"" + line + "\" == *' ' ]] && COMP_WORDS+=('') && ((COMP_CWORD++)); "
                       "_tolvan_convert; printf '%s\\n' \"${COMPREPLY[@]}\"";
  return words(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
}
}  // namespace

TEST(Manual, EveryPageRendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  ScratchDir dir;
  for (const char* page : {"tolvan.1", "tolvan-convert.1", "tolvan-sf2xi.1"}) {
    ProcessOutcome o = runProcess("/bin/sh", {dir.path(), {"-c", "MANWIDTH=80 man --warnings "
                                  "-E UTF-8 -l '" + docFile(std::string("man/") + page) + "'"}, kSystemPath});
    EXPECT_EQ(o.status, 0) << page;
    EXPECT_EQ(o.err, "") << page;
    EXPECT_GT(o.out.size(), 1000u) << page;
  }
}

TEST(Completion, OptionsValuesAndMidiFiles) {
  ScratchDir dir;
  for (const char* f : {"a.mid", "B.MID", "c.midi", "notes.txt", "gm.mxp"}) {
    writeFileText(dir.file(f), "");
  }
  fs::create_directory(dir.file("sub"));
  EXPECT_EQ(complete(dir, " "),
            (std::set<std::string>{"a.mid", "B.MID", "c.midi", "sub"}));
  EXPECT_EQ(complete(dir, "--no-p"),
            (std::set<std::string>{"--no-pan", "--no-pitch"}));
  EXPECT_EQ(complete(dir, "-q "), (std::set<std::string>{"64", "32", "16", "8"}));
  EXPECT_EQ(complete(dir, "-p "), (std::set<std::string>{"gm.mxp", "sub"}));
}

// The completion offers every option the program's help shows, both forms of every on/off
// setting among them, and nothing else.
TEST(Completion, KnowsEveryOptionOfTheHelp) {
  ScratchDir dir;
  std::set<std::string> help = helpOptions(runProcess(TOLVAN_CONVERT, {dir.path(), {"--help"}}).out);
  std::string script = "source '" + docFile("completion/tolvan-convert") +
                       "'; _tolvan_convert_options '" + TOLVAN_CONVERT + "'";
  std::set<std::string> offered =
      words(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
  EXPECT_EQ(offered, help);
  EXPECT_TRUE(help.count("--no-pan") && help.count("--keep-unused-drums"));
  EXPECT_TRUE(offered.count("--format0") && offered.count("--no-format0"));
  EXPECT_TRUE(offered.count("--tail-channels") && offered.count("--no-tail-channels"));
  EXPECT_FALSE(offered.count("--no-musical"));
}

TEST(Version, EveryProgramTellsItsVersion) {
  ScratchDir dir;
  std::vector<std::pair<const char*, std::string>> programs{{TOLVAN_CONVERT, "tolvan-convert"}};
#ifdef TOLVAN_SF2XI
  programs.push_back({TOLVAN_SF2XI, "tolvan-sf2xi"});
#endif
#ifdef TOLVAN_DESKTOP
  programs.push_back({TOLVAN_DESKTOP, "tolvan"});
#endif
  for (const auto& [program, name] : programs) {
    ProcessOutcome o = runProcess(program, {dir.path(), {"--version"}});
    EXPECT_EQ(o.status, 0) << name;
    EXPECT_EQ(o.out, name + " " + TOLVAN_VERSION + "\n");
  }
}

#ifdef TOLVAN_SF2XI
// The completion of tolvan-sf2xi: the options its help shows, banks first, then folders.
TEST(Completion, Sf2xiOffersItsOptionsBanksAndFolders) {
  ScratchDir dir;
  for (const char* f : {"a.sf2", "B.SF3", "notes.txt"}) writeFileText(dir.file(f), "");
  fs::create_directory(dir.file("sub"));
  auto complete = [&](const std::string& line) {
    std::string script = "shopt -s extglob; source '" + docFile("completion/tolvan-sf2xi") +
                         "'; COMP_WORDS=('" + TOLVAN_SF2XI + "' " + line +
                         " ''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tolvan_sf2xi; "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"";
    return words(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
  };
  EXPECT_EQ(complete(""), (std::set<std::string>{"a.sf2", "B.SF3", "sub"}));
  EXPECT_EQ(complete("--bank 8 a.sf2"), std::set<std::string>{"sub"});
  std::string options = "source '" + docFile("completion/tolvan-sf2xi") +
                        "'; _tolvan_sf2xi_options '" + TOLVAN_SF2XI + "'";
  std::set<std::string> offered =
      words(runProcess("/bin/bash", {dir.path(), {"-c", options}, kSystemPath}).out);
  EXPECT_EQ(offered, helpOptions(runProcess(TOLVAN_SF2XI, {dir.path(), {"--help"}}).out));
  EXPECT_TRUE(offered.count("--list") && offered.count("--bank") && offered.count("--no-filter"));
}
#endif
