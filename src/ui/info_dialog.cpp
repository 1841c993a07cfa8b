/*
 * Fills the report window from the finished conversion's statistics and decides whether SAVE may
 * close it. SetupWindow turns the settings and counters into a ConversionReport and writes it into
 * the statics and the list, and CmSave checks the instrument files again before it lets the dialog
 * end. The extra lines and further instrument files must be set before the window is set up, since
 * the list is filled only then.
 */
#include "ui/info_dialog.h"

#include "run/conversion_report.h"
#include "run/conversion_run.h"
#include "run/failure_reason.h"
#include "gui/common_dialogs.h"
#include "ui/help_text.h"
#include "ui/resources.h"

using namespace ui;

// The settings, statistics and game facts are kept by reference or pointer, not copied, so they
// must outlive the dialog.
InfoDialog::InfoDialog(gui::Dialog* parent, const ConvSettings& s, const MidiStats& midi,
                       const ConvStats& conv, const GameMusicFacts* gameFacts)
    : gui::Dialog(kReportDialog, parent),
      settings(s),
      midiStats(&midi),
      convStats(&conv),
      game(gameFacts),
      undefinedList(*this, kIdUndefinedList) {
  setTitle("Conversion Report");
}

bool InfoDialog::dispatch(gui::Notify n, int id) {
  static const gui::Response<InfoDialog> table[] = {
      {gui::Notify::Clicked, kIdReportHelp, &InfoDialog::CmHelp},
      {gui::Notify::Clicked, kIdSave, &InfoDialog::CmSave},
  };
  return gui::respond(*this, table, n, id);
}

// The static's own text, a blank, and the value in full (the counters are 32 bits wide).
void InfoDialog::appendValue(int id, uint64_t value) {
  SetText(id, GetText(id) + " " + std::to_string(value));
}

// Every counter static gets its value appended; then the unused drums and the undefined patches.
void InfoDialog::SetupWindow() {
  ConversionReport r = makeConversionReport(settings, *midiStats, *convStats);
  const std::pair<int, uint64_t> values[] = {
      {kIdMidiFormat, r.midi.format},
      {kIdMidiTracks, r.midi.tracks},
      {kIdMidiChans, r.midi.channels},
      {kIdMidiBars, r.midi.bars},
      {kIdMidiNotes, r.midi.notes},
      {kIdMidiPan, r.midi.pan},
      {kIdMidiVolume, r.midi.volume},
      {kIdMidiExpression, r.midi.expression},
      {kIdMidiModulation, r.midi.modulation},
      {kIdMidiPitch, r.midi.pitch},
      {kIdMidiTempo, r.midi.tempo},
      {kIdXmChannels, r.channels},
      {kIdXmLength, r.length},
      {kIdXmPatterns, r.patterns},
      {kIdXmInstruments, r.instruments},
      {kIdXmNotes, r.notes},
      {kIdLostChannels, r.lostChannels},
      {kIdLostInstruments, r.lostNoInstrument},
      {kIdLostDrums, r.lostDrums},
      {kIdLostZeroVolume, r.lostZeroVolume},
      {kIdLostRange, r.lostRange},
      {kIdLostTotal, r.lostTotal},
  };
  // Each value is added to the text the static already holds, so running this twice on one window
  // would show the numbers twice.
  for (const auto& [id, value] : values) appendValue(id, value);
  SetText(kIdUnusedDrums, GetText(kIdUnusedDrums) + " " + unusedDrumsText(r));
  for (const std::string& line : undefinedPatchLines(r)) undefinedList.AddString(line);
  listInstrumentProblems();
  std::string beforeProgram = beforeProgramText(r);
  if (!beforeProgram.empty()) {
    undefinedList.AddString("No program : " + beforeProgram +
                            " (DefaultProgram=1 in TOLVAN.INI plays them as program 0)");
  }
  // A line without a label continues the one above it and is indented instead of being given " :
  // ".
  if (game) {
    for (const auto& [label, text] : gameMusicLines(*game)) {
      undefinedList.AddString(label.empty() ? "  " + text : label + " : " + text);
    }
  }
  for (const std::string& line : extraLines) undefinedList.AddString(line);
}

// The programs whose XI file the writer could not copy, after the undefined ones: "  5 : Lead -
// lead.xi: No such file or directory", the drum kit as "  drums".
void InfoDialog::listInstrumentProblems() {
  std::vector<InstrumentProblem> problems = instrumentProblems(settings, *convStats, further_);
  if (problems.empty()) return;
  undefinedList.AddString("Missing or invalid XI files :");
  for (const InstrumentProblem& p : problems) {
    // A negative program stands for the drum kit and must not be used as an index into
    // settings.name.
    std::string who = p.program < 0 ? "  drums"
                                    : "  " + std::to_string(p.program) + " : " +
                                          std::string(fieldText(settings.name[p.program]));
    undefinedList.AddString(who + " - " + p.xi + ": " + p.reason);
  }
}

void InfoDialog::CmSave() {
  // Asks again instead of keeping SetupWindow's result, so the decision rests on what the check
  // finds at this click.
  std::vector<InstrumentProblem> problems = instrumentProblems(settings, *convStats, further_);
  if (problems.empty()) {
    // Execute then returns kIdSave, which the conversion's host reads as the answer to write the
    // module.
    Destroy(kIdSave);
    return;
  }
  // Only the first problem goes into the message; the list in the report already names them all.
  const InstrumentProblem& p = problems.front();
  gui::messageBox(this, boxText(instrumentProblemMessage(p), p.xi, p.reason), kFileErrorTitle);
}

void InfoDialog::CmHelp() { gui::showHelp(this, helpBook(), kHelpReport); }
