// The program's dialog resources: the main dialog (2000), the conversion report (2001) and the
// wait dialog (2002), with the ids of their controls.
#pragma once

#include "gui/resource.h"

namespace ui {

constexpr int kMainDialogId = 2000;
constexpr int kReportDialogId = 2001;
constexpr int kWaitDialogId = 2002;
constexpr int kWaitPictureControl = 499;  // shows bitmap 1499

// Main dialog controls.
enum MainId {
  kIdConvert = 1,
  kIdExit = 2,
  kIdMidiFile = 10,
  kIdBrowseMidi = 11,
  kIdChannels = 12,
  kIdRoundDown = 13,
  kIdRoundNearest = 14,
  kIdProgram = 15,
  kIdPatchGroup = 16,
  kIdName = 17,
  kIdInst = 18,
  kIdBrowseInst = 19,
  kIdSavePatches = 20,
  kIdLoadPatches = 21,
  kIdTempo = 22,
  kIdDrumChan = 23,
  kIdDrumInst = 24,
  kIdBrowseDrumInst = 25,
  kIdModulation = 26,
  kIdChannelNo = 27,
  kIdOptPatterns = 28,
  kIdOptDrums = 29,
  kIdQuant8 = 30,
  kIdQuant16 = 31,
  kIdQuant32 = 32,
  kIdQuant64 = 33,
  kIdPan = 40,
  kIdVolume = 41,
  kIdPitch = 42,
  kIdExpression = 43,
  kIdMusical = 50,       // the extensions of --musical on or off
  kIdOptions = 51,       // the Options dialog: every extension
  kIdSettingsFile = 52,  // which settings file is in use
  kIdFirstChannelBox = 102,  // 102..133: bit 0..31 of the shown mask
  kIdHelp = 998,
};

// Report dialog controls.
enum ReportId {
  kIdSave = 1,
  kIdCancel = 2,
  kIdMidiTracks = 70,
  kIdMidiBars = 71,
  kIdMidiChans = 72,
  kIdMidiModulation = 73,
  kIdMidiNotes = 74,
  kIdMidiPan = 75,
  kIdMidiVolume = 76,
  kIdMidiTempo = 77,
  kIdMidiExpression = 78,
  kIdMidiPitch = 79,
  kIdUndefinedList = 80,
  kIdMidiFormat = 81,
  kIdXmPatterns = 82,
  kIdXmNotes = 83,
  kIdXmInstruments = 84,
  kIdLostChannels = 85,
  kIdLostDrums = 86,
  kIdLostInstruments = 87,
  kIdLostTotal = 88,
  kIdLostZeroVolume = 89,
  kIdLostRange = 90,
  kIdUnusedDrums = 91,
  kIdXmChannels = 92,
  kIdXmLength = 93,
  kIdReportHelp = 998,
};

extern const gui::DialogRes kMainDialog;
extern const gui::DialogRes kReportDialog;
extern const gui::DialogRes kWaitDialog;

}  // namespace ui
