// The conversion report: what the MIDI file holds, what the module holds and what was lost; SAVE
// closes it with 1, Cancel with 2.
#pragma once

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "gui/dialog.h"
#include "midi/midi_file.h"

class InfoDialog : public gui::Dialog {
public:
  InfoDialog(gui::Dialog* parent, const ConvSettings& settings, const MidiStats& midiStats,
             const ConvStats& convStats);
  ~InfoDialog() override = default;

  void SetupWindow() override;
  void CmHelp();

protected:
  bool dispatch(gui::Notify n, int id) override;

private:
  void appendValue(int id, uint64_t value);

  const ConvSettings& settings;
  const MidiStats* midiStats;
  const ConvStats* convStats;
  gui::ListBox undefinedList;
};
