// What comes with the programs: the manual pages, the bash completion of tolvan-convert, and
// --version on every program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "midi_builder.h"
#include "patch_builder.h"
#include "process_run.h"
#include "scratch.h"
#include "xi_builder.h"

namespace fs = std::filesystem;

namespace {
// runProcess sets PATH to the test's own folder, where bash, sh, man and python3 would find no
// helper programs. Entries of env are applied after that default, so passing this list puts the
// system folders back. Runs of the project's own programs leave it out and keep the closed-off
// PATH.
const std::vector<std::pair<std::string, std::string>> kSystemPath{{"PATH", "/usr/bin:/bin"}};

// The macro must be a string literal, since it is joined to the slash when the file is compiled.
std::string docFile(const std::string& name) { return std::string(TOLVAN_DOC_DIR "/") + name; }

// Splits at any white space and drops duplicates, so order and layout of the text don't matter. It
// would break a name with a blank in two, which is why the first completion helper reads whole
// lines instead.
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
    // Only lines with exactly two blanks before a dash count as option lines, so wrapped
    // descriptions and headings are passed over. The names end at the next blank: "
    // -a,--all{false}  text" leaves "-a,--all{false}".
    if (line.rfind("  -", 0) != 0) continue;
    std::string names = line.substr(2, line.find(' ', 2) - 2);
    std::istringstream parts(names);
    // Splits the names at the commas and cuts the default value that CLI11 appends in braces:
    // "--all{false}" is stored as "--all". A name without a brace is kept whole, because find then
    // gives npos.
    for (std::string n; std::getline(parts, n, ',');) out.insert(n.substr(0, n.find('{')));
  }
  return out;
}

// Runs the completion function on a command line whose last word is being typed.
std::set<std::string> complete(const ScratchDir& dir, const std::string& line) {
  // The line is pasted unquoted into the array, so bash itself splits it: "--report = j" becomes
  // three words after the program, with "=" on its own. A trailing blank means a new word has
  // begun, so an empty one is appended and the index moves on: for " " the words are the program
  // and '', and COMP_CWORD goes from 0 to 1. A line with quotes or other shell syntax would be
  // interpreted here.
  std::string script = "shopt -u extglob; source '" + docFile("completion/tolvan-convert") +
                       "'; COMP_WORDS=('" + TOLVAN_CONVERT + "' " + line +
                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                       "[[ \"" + line + "\" == *' ' ]] && COMP_WORDS+=('') && ((COMP_CWORD++)); "
                       "_tolvan_convert; printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::set<std::string> out;
  std::istringstream in(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
  // One candidate per line keeps "a song.mid" whole. With an empty COMPREPLY, printf still prints
  // one blank line; skipping it makes "nothing offered" an empty set.
  for (std::string got; std::getline(in, got);) {
    if (!got.empty()) out.insert(got);
  }
  return out;
}
}  // namespace

TEST(Manual, EveryPageRendersWithoutWarnings) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  ScratchDir dir;
  for (const char* page : {"tolvan.1", "tolvan-convert.1", "tolvan-sf2xi.1"}) {
    // The formatter's warnings go to standard error, so an empty err is the real check here.
    // MANWIDTH fixes the width, which would otherwise depend on the surroundings, and the size
    // limit catches a page that renders to next to nothing without complaint.
    ProcessOutcome o = runProcess("/bin/sh", {dir.path(), {"-c", "MANWIDTH=80 man --warnings "
                                  "-E UTF-8 -l '" + docFile(std::string("man/") + page) + "'"}, kSystemPath});
    EXPECT_EQ(o.status, 0) << page;
    EXPECT_EQ(o.err, "") << page;
    EXPECT_GT(o.out.size(), 1000u) << page;
  }
}

TEST(Completion, OptionsValuesAndMidiFiles) {
  ScratchDir dir;
  // The names cover both letter cases, both MIDI extensions, a blank inside a name, a patch file
  // and a file that must not be offered in any of the cases below.
  for (const char* f : {"a.mid", "B.MID", "c.midi", "notes.txt", "gm.mxp", "a song.mid"}) {
    writeFileText(dir.file(f), "");
  }
  fs::create_directory(dir.file("sub"));
  // Without extglob, and a name with a blank as one.
  EXPECT_EQ(complete(dir, " "),
            (std::set<std::string>{"a.mid", "B.MID", "c.midi", "sub", "a song.mid"}));
  // Values, not files, after the options that take one, also after "=".
  EXPECT_EQ(complete(dir, "--output-rate "), (std::set<std::string>{"44100", "48000"}));
  EXPECT_EQ(complete(dir, "--report = "), (std::set<std::string>{"text", "json", "none"}));
  EXPECT_EQ(complete(dir, "--report = j"), (std::set<std::string>{"json"}));
  // An empty set is a result of its own: these options take a value that can't be suggested, and
  // file names must not be offered in its place.
  EXPECT_EQ(complete(dir, "--event-budget "), (std::set<std::string>{}));
  EXPECT_EQ(complete(dir, "-j "), (std::set<std::string>{}));
  EXPECT_EQ(complete(dir, "--no-p"),
            (std::set<std::string>{"--no-pan", "--no-pitch"}));
  EXPECT_EQ(complete(dir, "-q "), (std::set<std::string>{"64", "32", "16", "8"}));
  EXPECT_EQ(complete(dir, "-p "), (std::set<std::string>{"gm.mxp", "sub"}));
}

// The completion offers every option the program's help shows, both forms of every on/off
// setting among them, and nothing else.
TEST(Completion, KnowsEveryOptionOfTheHelp) {
  ScratchDir dir;
  // Help text and completion are read from two separate runs and compared as sets, so a difference
  // in order is no failure but an option missing on either side is.
  std::set<std::string> help = helpOptions(runProcess(TOLVAN_CONVERT, {dir.path(), {"--help"}}).out);
  std::string script = "source '" + docFile("completion/tolvan-convert") +
                       "'; _tolvan_convert_options '" + TOLVAN_CONVERT + "'";
  std::set<std::string> offered =
      words(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
  EXPECT_EQ(offered, help);
  // If both runs failed, two empty sets would compare equal. These named options rule that out and
  // also pin both kinds of on/off pair, while --musical must have no "--no-" form.
  EXPECT_TRUE(help.count("--no-pan") && help.count("--keep-unused-drums"));
  EXPECT_TRUE(offered.count("--format0") && offered.count("--no-format0"));
  EXPECT_TRUE(offered.count("--tail-channels") && offered.count("--no-tail-channels"));
  EXPECT_FALSE(offered.count("--no-musical"));
}

TEST(Version, EveryProgramTellsItsVersion) {
  ScratchDir dir;
  // Only tolvan-convert is required; the other two join when the build defines their paths. The
  // name is compared in full with the output, so one extra word or line fails.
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

// Every object the JSON forms print is one the installed schema describes: conversions (with
// game music and extensions, failed ones too), the batch summary, --info and --check-patches.
TEST(JsonSchema, DescribesEveryObjectPrinted) {
  // Prints one line for each object that breaks the schema and nothing when all fit, since
  // best_match gives None without errors. A malformed schema or a line that isn't JSON raises an
  // exception instead, which shows as a nonzero exit status. With -c, argv[1] is the schema and
  // argv[2] the file of objects.
  const char* check = "import json, sys, jsonschema\n"
                      "schema = json.load(open(sys.argv[1]))\n"
                      "jsonschema.Draft202012Validator.check_schema(schema)\n"
                      "v = jsonschema.Draft202012Validator(schema)\n"
                      "for n, line in enumerate(open(sys.argv[2])):\n"
                      "    e = jsonschema.exceptions.best_match(v.iter_errors(json.loads(line)))\n"
                      "    if e: print(n, list(e.path), e.message[:200])\n";
  ScratchDir dir;
  // A missing interpreter skips the test as well, because the child then ends with 127.
  if (runProcess("/usr/bin/python3", {dir.path(), {"-c", "import jsonschema"}, kSystemPath})
          .status != 0) {
    GTEST_SKIP() << "python3-jsonschema is not installed";
  }
  writeXi(dir.file("piano.xi"), xiInstrument("Piano"));
  std::array<uint8_t, 96> keys{};
  keys[36] = 1;
  writeXi(dir.file("drums.xi"), xiDrumKit("Kit", {xiSample("none", 8), xiSample("kick", 64)}, keys));
  // missing.xi and gone.xi are never written, so the output has to describe absent instrument
  // files too. The first is met through program 5, which B.MID selects below.
  PatchBuilder().inst(0, "piano.xi").inst(5, "missing.xi").drumChan(10).drumInst("drums.xi")
      .set("DrumPart2", "drums.xi").set("DrumKit8", "drums.xi").set("DrumKit8Part2", "gone.xi")
      .write(dir.file("gm.mxp"));
  SmfTrack t{{0, {0xC0, 0}}, {0, {0x90, 60, 100}}, {0, {0x99, 36, 100}},
             {96, {0x80, 60, 0}}, {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
             {0, smf::text(6, "loopStart")}, {96, {0x90, 120, 100}}, {96, {0x80, 120, 0}},
             {0, smf::endOfTrack()}};
  writeFileBytes(dir.file("A.MID"), SmfBuilder().track(t).bytes());
  // Only the program change differs between the two songs: A.MID plays program 0, whose instrument
  // exists, and B.MID plays program 5.
  t[0] = {0, {0xC0, 5}};
  writeFileBytes(dir.file("B.MID"), SmfBuilder().track(t).bytes());
  std::string all;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-n", "A.MID", "B.MID", "NONE.MID"},
           {"-n", "--musical", "--tail-channels", "3", "A.MID", "B.MID"},
           {"--info", "A.MID", "NONE.MID"},
           {"--check-patches", "A.MID", "B.MID", "NONE.MID"}}) {
    std::vector<std::string> full{"-p", "gm.mxp", "--report", "json"};
    full.insert(full.end(), args.begin(), args.end());
    all += runProcess(TOLVAN_CONVERT, {dir.path(), full}).out;
  }
  // The Python check has nothing to say about an empty file, so this count is what notices a run
  // that printed too little. It also holds each object to a single line, as the reader parses line
  // by line.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 13) << all;
  writeFileText(dir.file("all.jsonl"), all);
  ProcessOutcome o = runProcess("/usr/bin/python3", {dir.path(), {"-c", check,
      docFile("report-json.schema.json"), dir.file("all.jsonl")}, kSystemPath});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "") << all;
}

#ifdef TOLVAN_SF2XI
// --help of both programs fits 80 columns and shows value names, not CLI11's internals.
TEST(Help, FitsEightyColumnsInBothPrograms) {
  ScratchDir dir;
  for (const char* program : {TOLVAN_CONVERT, TOLVAN_SF2XI}) {
    ProcessOutcome o = runProcess(program, {dir.path(), {"--help"}});
    EXPECT_EQ(o.status, 0) << program;
    std::istringstream in(o.out);
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
      // size() counts bytes, so a character outside ASCII weighs more than the one column it
      // fills.
      EXPECT_LE(line.size(), 80u) << program << ": " << line;
      for (const char* internal : {"{false}", ".000000", "TEXT", "INT", "FLOAT", "REQUIRED"}) {
        EXPECT_EQ(line.find(internal), std::string::npos) << program << ": " << line;
      }
    }
    // Without this, a program that printed no help would pass, as the loop would have no line to
    // check.
    EXPECT_GT(count, 20) << program;
  }
}
#endif

// Each page has the sections a user looks for.
TEST(Manual, EveryPageHasItsSections) {
  const std::map<std::string, std::vector<std::string>> sections = {
      {"tolvan-convert.1", {"OPTIONS", "FILES", "ENVIRONMENT", "DIAGNOSTICS", "EXIT STATUS"}},
      {"tolvan-sf2xi.1", {"OPTIONS", "FILES", "DIAGNOSTICS", "EXIT STATUS"}},
      {"tolvan.1", {"OPTIONS", "FILES", "EXIT STATUS"}},
  };
  for (const auto& [page, names] : sections) {
    std::string text = readFileText(docFile("man/" + page));
    for (const std::string& name : names) {
      // Searches the page's source, so man need not be installed. The line breaks on both sides
      // demand a heading alone on its line, without quotes around it: "EXIT STATUS" can't match
      // inside running text or a longer heading.
      EXPECT_NE(text.find("\n.SH " + name + "\n"), std::string::npos) << page << ": " << name;
    }
  }
}

#ifdef TOLVAN_SF2XI
// The completion of tolvan-sf2xi: the options its help shows, banks first, then folders.
TEST(Completion, Sf2xiOffersItsOptionsBanksAndFolders) {
  ScratchDir dir;
  for (const char* f : {"a.sf2", "B.SF3", "notes.txt"}) writeFileText(dir.file(f), "");
  fs::create_directory(dir.file("sub"));
  // Hides the function of the same name above. Here extglob is on, and an empty word is always
  // appended, so the cursor stands at a new word: "--bank 8 a.sf2" gives five words and COMP_CWORD
  // 4. The answers are split at blanks, so file names in this test must not contain any.
  auto complete = [&](const std::string& line) {
    std::string script = "shopt -s extglob; source '" + docFile("completion/tolvan-sf2xi") +
                         "'; COMP_WORDS=('" + TOLVAN_SF2XI + "' " + line +
                         " ''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tolvan_sf2xi; "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"";
    return words(runProcess("/bin/bash", {dir.path(), {"-c", script}, kSystemPath}).out);
  };
  EXPECT_EQ(complete(""), (std::set<std::string>{"a.sf2", "B.SF3", "sub"}));
  // The 8 belongs to --bank and must not be counted as the bank file; a.sf2 is, so only a folder
  // can follow.
  EXPECT_EQ(complete("--bank 8 a.sf2"), std::set<std::string>{"sub"});
  std::string options = "source '" + docFile("completion/tolvan-sf2xi") +
                        "'; _tolvan_sf2xi_options '" + TOLVAN_SF2XI + "'";
  std::set<std::string> offered =
      words(runProcess("/bin/bash", {dir.path(), {"-c", options}, kSystemPath}).out);
  EXPECT_EQ(offered, helpOptions(runProcess(TOLVAN_SF2XI, {dir.path(), {"--help"}}).out));
  EXPECT_TRUE(offered.count("--list") && offered.count("--bank") && offered.count("--no-filter"));
}
#endif
