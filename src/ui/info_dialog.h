// The conversion report: what the MIDI file holds, what the module holds and what was lost; SAVE
// closes it with 1, Cancel with 2.
#pragma once

#include <string>
#include <vector>

#include "convert/conv_xm.h"
#include "core/conv_settings.h"
#include "run/game_music_report.h"
#include "run/instrument_check.h"
#include "gui/dialog.h"
#include "midi/midi_file.h"

class InfoDialog : public gui::Dialog {
public:
  // game: what the game-music extensions did, listed after the undefined patches (null: none on).
  InfoDialog(gui::Dialog* parent, const ConvSettings& settings, const MidiStats& midiStats,
             const ConvStats& convStats, const GameMusicFacts* game = nullptr);
  ~InfoDialog() override = default;

  void SetupWindow() override;
  void CmHelp();
  // SAVE: closes with 1 unless an XI file of the module cannot be copied; the report then
  // stays open after the message, so the conversion is not lost.
  void CmSave();
  // The XI files of the drum kit's further parts, as the run noted them.
  void setFurtherInstruments(std::vector<std::string> files) { further_ = std::move(files); }
  // Lines listed after the undefined patches and the game-music facts (extensions, hints).
  void addLines(std::vector<std::string> lines) { extraLines = std::move(lines); }

protected:
  bool dispatch(gui::Notify n, int id) override;

private:
  void appendValue(int id, uint64_t value);
  void listInstrumentProblems();

  const ConvSettings& settings;
  const MidiStats* midiStats;
  const ConvStats* convStats;
  const GameMusicFacts* game;
  gui::ListBox undefinedList;
  std::vector<std::string> further_;
  std::vector<std::string> extraLines;
};
