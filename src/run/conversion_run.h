// The convert command: one MIDI file read, converted, reported and (on SAVE) written as an XM
// module. The pipeline runs over an abstract host, so the desktop dialog and the command line
// share every step of it and differ only in how they show things.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_error.h"
#include "core/conv_settings.h"
#include "core/extensions.h"
#include "run/game_music_report.h"
#include "midi/midi_file.h"
#include "platform/safe_file.h"

constexpr const char* kFileErrorTitle = "File Error";
constexpr const char* kConversionErrorTitle = "Conversion Error";

// The button that closed the report.
enum class ReportAnswer { Save = 1, Cancel = 2 };

// What a front end does for a run. Every operation returns only when the user is done with it.
class ConversionHost {
public:
  virtual ~ConversionHost() = default;
  // Puts the wait picture in place of the main view; called once, before anything is read.
  virtual void beginWait() = 0;
  // Puts the main view back (and gives it the focus); called once, after everything is freed.
  virtual void endWait() = 0;
  // Shows one failure of the run with one OK button: title "File Error" or "Conversion Error".
  virtual void showMessage(const char* title, const char* text) = 0;
  // Shows the report of a successful conversion (settings.channels is the channel count used)
  // and answers whether the XM file is to be written.
  virtual ReportAnswer showReport(const ConvSettings& settings, const MidiStats& midi,
                                  const ConvStats& conv) = 0;
  // Just before showReport, when a game-music extension was on: what it did.
  virtual void noteGameMusic(const GameMusicFacts&) {}
  // Just before showReport: the XI files of the instruments the extensions added, in the order
  // of their table values (kDrumPartInstrument and up).
  virtual void noteFurtherInstruments(const std::vector<std::string>&) {}
  // Opens the file the module is written into: by default the file of that name, which only
  // a complete module replaces. False with the file's refusal() or lastWriteError() set.
  virtual bool openModule(SafeFile& out, const std::string& name) { return out.open(name); }
  // Makes the written module the target's: by default at once (synced and renamed into
  // place). A host may take the file and commit it later, with others. False with
  // lastWriteError() set.
  virtual bool commitModule(std::unique_ptr<SafeFile>& out) { return out->commit(); }
};

enum class RunOutcome {
  Written,    // the user chose SAVE and the XM file was written
  Cancelled,  // the user chose Cancel: nothing was written
  Failed,     // a stage failed; its message went to the host
};

struct RunResult {
  RunOutcome outcome = RunOutcome::Failed;
  std::string xmFile;        // the file written (Written only)
  std::string errorTitle;    // Failed only: the title and message shown
  std::string errorMessage;
};

// The XM file name beside a MIDI file: the file-name part (after the last '/') is cut at its
// last '.' unless that '.' is its first character, then ".XM" is appended. Directory names are
// never cut, so "/music/MY.DIR/SONG" gives "/music/MY.DIR/SONG.XM".
std::string xmFileNameFor(std::string_view midiFileName);

// Every file a conversion of the MIDI file with these settings reads: the MIDI file, the
// settings file, the patch file, every XI file of the patch table, the drum kit's further
// parts, and the further kits with their parts. An output that is one of them is refused.
std::vector<std::string> runInputs(const ConvSettings& settings, std::string_view midiName,
                                   const char* settingsFile);

// Runs one conversion of the MIDI file with the settings as the host left them: reads the file,
// refuses more than kMaxPatterns patterns, works out the channel count when it is 0 (Auto) and
// keeps it in settings.channels (-1 when that failed), converts, shows the report, and on SAVE
// writes the module to xmFileName, or when that is null to xmFileNameFor(midiFileName). An
// existing file of that name is replaced only by a complete module, and never when it is one of
// the run's inputs (runInputs; "Can't create the file"). The host opens and commits the file. Everything the run made is freed
// before it returns.
// The extensions given are those the reader and the converter apply (none by default).
RunResult runConversion(ConversionHost& host, ConvSettings& settings, const char* midiFileName,
                        const char* xmFileName = nullptr,
                        const Extensions& extensions = Extensions{},
                        const char* settingsFile = nullptr);
