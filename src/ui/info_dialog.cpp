#include "ui/info_dialog.h"

#include "gui/common_dialogs.h"
#include "ui/help_text.h"
#include "ui/report_text.h"
#include "ui/resources.h"

using namespace ui;

InfoDialog::InfoDialog(gui::Dialog* parent, const ConvSettings& s, const MidiStats& midi,
                       const ConvStats& conv)
    : gui::Dialog(kReportDialog, parent),
      settings(s),
      midiStats(&midi),
      convStats(&conv),
      undefinedList(*this, kIdUndefinedList) {
  setTitle("Conversion Report");
}

bool InfoDialog::dispatch(gui::Notify n, int id) {
  static const gui::Response<InfoDialog> table[] = {
      {gui::Notify::Clicked, kIdReportHelp, &InfoDialog::CmHelp},
  };
  return gui::respond(*this, table, n, id);
}

// The static's own text, a blank, and the value in full.
void InfoDialog::appendValue(int id, uint64_t value) {
  SetText(id, counterText(GetText(id), value));
}

void InfoDialog::SetupWindow() {
  const MidiStats& m = *midiStats;
  const ConvStats& c = *convStats;
  const std::pair<int, uint64_t> values[] = {
      {kIdMidiFormat, m.format},
      {kIdMidiTracks, m.tracks},
      {kIdMidiChans, m.channels},
      {kIdMidiBars, m.bars},
      {kIdMidiNotes, m.notes},
      {kIdMidiPan, m.pan},
      {kIdMidiVolume, m.volume},
      {kIdMidiExpression, m.expression},
      {kIdMidiModulation, m.modulation},
      {kIdMidiPitch, m.pitch},
      {kIdMidiTempo, m.tempo},
      {kIdXmChannels, static_cast<uint64_t>(settings.channels)},
      {kIdXmLength, static_cast<uint64_t>(c.length)},
      {kIdXmPatterns, static_cast<uint64_t>(c.patterns)},
      {kIdXmInstruments, static_cast<uint64_t>(c.instruments)},
      {kIdXmNotes, c.notes},
      {kIdLostChannels, c.lostChannels},
      {kIdLostInstruments, c.lostNoInstrument},
      {kIdLostDrums, c.lostDrums},
      {kIdLostZeroVolume, c.lostZeroVolume},
      {kIdLostRange, c.lostRange},
      {kIdLostTotal, lostNotesTotal(c)},
  };
  for (const auto& [id, value] : values) appendValue(id, value);
  SetText(kIdUnusedDrums, GetText(kIdUnusedDrums) + " " + unusedDrumsText(c));
  for (const std::string& line : undefinedPatchLines(c, settings)) undefinedList.AddString(line);
}

void InfoDialog::CmHelp() { gui::showHelp(this, helpBook(), kHelpReport); }
