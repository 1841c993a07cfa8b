/*
 * Holds the fixed layouts of the main, report and wait dialogs as constant tables, one row per
 * control: id, kind, text, x, y, width, height and flags. Each DialogRes at the end ties a table
 * to its dialog id, its size in dialog units and its row count; the tables themselves are private.
 * Row order matters as much as position, because tab order and grouping follow it. Ids have to be
 * unique only within one dialog: 1 is CONVERT in the main dialog and SAVE in the report, 2 is EXIT
 * and Cancel.
 */
#include "ui/resources.h"

#include <iterator>

namespace ui {

using gui::kGroup;
using gui::kNoId;
using gui::kTabStop;
using enum gui::Kind;

namespace {

// For a control that is a tab stop of its own but stays in the group begun above it. Pan opens the
// group of the event boxes with kTabGroup and the five boxes after it carry kTab, so Tab visits
// each of the six. A row with 0 instead, such as 1/16, joins its group without a tab stop.
constexpr unsigned kTab = kTabStop;
// Opens a new group at a tab stop, which also ends the group before it. The radio buttons rely on
// this: 1/8 opens the group that 1/16, 1/32 and 1/64 join with 0, and Down opens the rounding
// group, so one choice of each can stand at once. A row put inside such a run must not carry
// kGroup, or the run splits there. The channel boxes must also keep unbroken ids from 102 to 133,
// because the dialog finds the box of bit e as 102 + e: bit 20 is box 122, the first of the third
// row.
constexpr unsigned kTabGroup = kTabStop | kGroup;

// 250 x 190 units; the table order is the tab order. The 32 channel boxes follow "Channel no."
// as one group with one tab stop: Tab enters it, the arrows move inside it.
const gui::ControlRes kMainControls[] = {
    {kNoId, Static, "0", 76, 44, 5, 8, 0},
    {kNoId, Static, "10", 74, 54, 8, 8, 0},
    {kNoId, Static, "20", 74, 64, 8, 8, 0},
    {kNoId, Static, "Channel no.", 200, 44, 42, 8, 0},
    {kNoId, Static, "Program", 10, 128, 28, 8, 0},
    {kNoId, Static, "Name", 62, 128, 25, 8, 0},
    {kNoId, Static, "XI Instrument file", 111, 128, 60, 8, 0},
    {kNoId, Static, "Drum ch.", 11, 156, 30, 8, 0},
    {kNoId, Static, "XI file", 81, 156, 21, 8, 0},
    {kNoId, GroupBox, "MIDI File to Convert", 5, 5, 120, 27, 0},
    {kNoId, GroupBox, "Channels", 130, 5, 41, 27, 0},
    {kNoId, GroupBox, "Events", 5, 35, 61, 80, 0},
    {kNoId, GroupBox, "Channel Allocation", 71, 35, 174, 42, 0},
    {kNoId, GroupBox, "Quantization", 71, 80, 105, 35, 0},
    {kNoId, GroupBox, "Optimizations", 181, 80, 64, 35, 0},
    {kIdPatchGroup, GroupBox, "MIDI to XM Patches", 5, 118, 240, 53, 0},
    {kNoId, ShadeLine, "", 210, 122, 1, 49, 0},
    {kNoId, ShadeLine, "", 130, 84, 1, 31, 0},
    {kIdMidiFile, Edit, "", 10, 15, 78, 12, kTab | gui::kAutoScroll},
    {kIdBrowseMidi, Button, "browse", 90, 15, 30, 12, kTab},
    {kIdChannels, DropList, "", 135, 15, 31, 33, kTab},
    {kIdConvert, DefButton, "CONVERT", 176, 7, 69, 14, kTab},
    {kIdExit, Button, "EXIT", 176, 23, 32, 12, kTab},
    {kIdHelp, Button, "HELP", 213, 23, 32, 12, kTab},
    {kIdPan, CheckBox, "Pan", 10, 46, 55, 10, kTabGroup},
    {kIdPitch, CheckBox, "Pitch Wheel", 10, 57, 54, 10, kTab},
    {kIdVolume, CheckBox, "Volume", 10, 68, 55, 10, kTab},
    {kIdExpression, CheckBox, "Expression", 10, 79, 55, 10, kTab},
    {kIdTempo, CheckBox, "Tempo", 10, 90, 55, 10, kTab},
    {kIdModulation, CheckBox, "Modulation", 10, 101, 55, 10, kTab},
    {kIdChannelNo, DropList, "", 205, 55, 30, 33, kTabGroup},
    {102, CheckBox, "", 85, 44, 8, 8, kTabGroup},
    {103, CheckBox, "", 94, 44, 8, 8, 0},
    {104, CheckBox, "", 103, 44, 8, 8, 0},
    {105, CheckBox, "", 112, 44, 8, 8, 0},
    {106, CheckBox, "", 121, 44, 8, 8, 0},
    {107, CheckBox, "", 130, 44, 8, 8, 0},
    {108, CheckBox, "", 139, 44, 8, 8, 0},
    {109, CheckBox, "", 148, 44, 8, 8, 0},
    {110, CheckBox, "", 157, 44, 8, 8, 0},
    {111, CheckBox, "", 166, 44, 8, 8, 0},
    {112, CheckBox, "", 85, 54, 8, 8, 0},
    {113, CheckBox, "", 94, 54, 8, 8, 0},
    {114, CheckBox, "", 103, 54, 8, 8, 0},
    {115, CheckBox, "", 112, 54, 8, 8, 0},
    {116, CheckBox, "", 121, 54, 8, 8, 0},
    {117, CheckBox, "", 130, 54, 8, 8, 0},
    {118, CheckBox, "", 139, 54, 8, 8, 0},
    {119, CheckBox, "", 148, 54, 8, 8, 0},
    {120, CheckBox, "", 157, 54, 8, 8, 0},
    {121, CheckBox, "", 166, 54, 8, 8, 0},
    {122, CheckBox, "", 85, 64, 8, 8, 0},
    {123, CheckBox, "", 94, 64, 8, 8, 0},
    {124, CheckBox, "", 103, 64, 8, 8, 0},
    {125, CheckBox, "", 112, 64, 8, 8, 0},
    {126, CheckBox, "", 121, 64, 8, 8, 0},
    {127, CheckBox, "", 130, 64, 8, 8, 0},
    {128, CheckBox, "", 139, 64, 8, 8, 0},
    {129, CheckBox, "", 148, 64, 8, 8, 0},
    {130, CheckBox, "", 157, 64, 8, 8, 0},
    {131, CheckBox, "", 166, 64, 8, 8, 0},
    {132, CheckBox, "", 175, 64, 8, 8, 0},
    {133, CheckBox, "", 184, 64, 8, 8, 0},
    {kIdQuant8, Radio, "1/8", 76, 90, 28, 12, kTabGroup},
    {kIdQuant16, Radio, "1/16", 102, 90, 27, 12, 0},
    {kIdQuant32, Radio, "1/32", 75, 102, 28, 11, 0},
    {kIdQuant64, Radio, "1/64", 102, 102, 28, 11, 0},
    {kIdRoundDown, Radio, "Down", 135, 89, 33, 12, kTabGroup},
    {kIdRoundNearest, Radio, "Nearest", 135, 101, 36, 12, 0},
    {kIdOptPatterns, CheckBox, "Patterns", 186, 91, 50, 10, kTabGroup},
    {kIdOptDrums, CheckBox, "Drums", 186, 102, 50, 10, kTab},
    {kIdProgram, DropList, "", 10, 137, 27, 33, kTabGroup},
    {kIdName, Edit, "", 41, 137, 60, 13, kTab | gui::kAutoScroll},
    {kIdInst, Edit, "", 105, 137, 67, 13, kTab | gui::kAutoScroll},
    {kIdBrowseInst, Button, "browse", 175, 137, 30, 13, kTab},
    {kIdDrumChan, DropList, "", 44, 153, 27, 33, kTab},
    {kIdDrumInst, Edit, "", 105, 153, 67, 13, kTab | gui::kAutoScroll},
    {kIdBrowseDrumInst, Button, "browse", 175, 153, 30, 13, kTab},
    {kIdSavePatches, Button, "Save", 216, 126, 24, 18, kTab},
    {kIdLoadPatches, Button, "Load", 216, 149, 24, 18, kTab},
    // Below the patches: the extensions and the settings file in use.
    {kIdMusical, CheckBox, "Musical", 10, 175, 40, 10, kTabGroup},
    {kIdOptions, Button, "Options...", 52, 174, 40, 12, kTab},
    {kIdSettingsFile, Static, "", 97, 176, 148, 8, 0},
};

// 250 x 178 units. Every static starts a group; the push buttons are tab stops. A counter's
// static is wide enough for its text and ten digits (eleven for the lost total), so the MIDI
// events take three rows and the lost notes a wider group.
const gui::ControlRes kReportControls[] = {
    {kNoId, GroupBox, "MIDI File Information", 5, 5, 240, 56, 0},
    {kIdMidiFormat, Static, "Format\t:", 10, 13, 50, 8, kGroup},
    {kIdMidiTracks, Static, "Tracks\t:", 62, 13, 56, 8, kGroup},
    {kIdMidiChans, Static, "Chans\t:", 120, 13, 46, 8, kGroup},
    {kIdMidiBars, Static, "Bars\t:", 168, 13, 75, 8, kGroup},
    {kNoId, GroupBox, "Events", 5, 21, 240, 40, 0},
    {kIdMidiNotes, Static, "Notes\t:", 10, 29, 77, 8, kGroup},
    {kIdMidiPan, Static, "Pan\t:", 88, 29, 77, 8, kGroup},
    {kIdMidiVolume, Static, "Volume\t:", 166, 29, 77, 8, kGroup},
    {kIdMidiExpression, Static, "Expres.\t:", 10, 39, 77, 8, kGroup},
    {kIdMidiModulation, Static, "Modul.\t:", 88, 39, 77, 8, kGroup},
    {kIdMidiPitch, Static, "Pitch\t:", 166, 39, 77, 8, kGroup},
    {kIdMidiTempo, Static, "Tempo\t:", 10, 49, 77, 8, kGroup},
    {kNoId, GroupBox, "XM Conversion Information", 5, 63, 149, 90, 0},
    {kIdXmChannels, Static, "Chans\t:", 10, 71, 45, 8, kGroup},
    {kIdXmLength, Static, "Length\t:", 56, 71, 48, 8, kGroup},
    {kIdXmPatterns, Static, "Patts\t:", 105, 71, 47, 8, kGroup},
    {kIdXmInstruments, Static, "Insts\t:", 10, 80, 48, 8, kGroup},
    {kIdXmNotes, Static, "Notes\t:", 60, 80, 77, 8, kGroup},
    {kIdUndefinedList, ListBox, "", 10, 89, 139, 43, kGroup | kTab},
    {kIdUnusedDrums, Static, "Unused Drums\t:", 10, 133, 139, 16, kGroup},
    {kNoId, GroupBox, "Lost Notes", 159, 63, 86, 90, 0},
    {kIdLostChannels, Static, "Chans\t:", 164, 73, 79, 8, kGroup},
    {kIdLostInstruments, Static, "Insts\t:", 164, 83, 79, 8, kGroup},
    {kIdLostDrums, Static, "Drums\t:", 164, 93, 79, 8, kGroup},
    {kIdLostZeroVolume, Static, "0 Vol.\t:", 164, 103, 79, 8, kGroup},
    {kIdLostRange, Static, "Range\t:", 164, 113, 79, 8, kGroup},
    {kNoId, ShadeLine, "", 159, 124, 86, 1, 0},
    {kIdLostTotal, Static, "Total\t:", 164, 127, 79, 8, kGroup},
    {kIdSave, DefButton, "SAVE", 5, 157, 149, 17, kTab},
    {kIdReportHelp, Button, "Help", 159, 157, 41, 17, kTab},
    {kIdCancel, Button, "Cancel", 204, 157, 41, 17, kTab},
};

// 250 x 178 units: the wait picture only.
const gui::ControlRes kWaitControls[] = {
    {kWaitPictureControl, Bitmap, "Button", 11, 2, 228, 173, kTab},
};

}  // namespace

// Has external linkage although it is const, because resources.h declares it extern; without that
// include the name would be local here and the link would fail. The rows lie in static storage and
// last as long as the program. std::size counts them, so a new row needs no other number changed,
// but it must fit into 250 x 190: the settings file line, for one, already ends at 176 + 8 = 184.
const gui::DialogRes kMainDialog = {kMainDialogId, 250, 190, kMainControls,
                                    std::size(kMainControls)};
// The button row ends at 157 + 17 = 174 of 178 units, so another row of counters needs a taller
// dialog or a lower list box. The Events box is nested in the file information box and both end at
// 61 (21 + 40 and 5 + 56), so their heights change together.
const gui::DialogRes kReportDialog = {kReportDialogId, 250, 178, kReportControls,
                                      std::size(kReportControls)};
// Its one control, 499, shows the bitmap registered under 499 + 1000 = 1499, which the application
// registers before it makes the main dialog. The picture reaches from 11 to 239 across and from 2
// to 175 down, nearly the whole dialog.
const gui::DialogRes kWaitDialog = {kWaitDialogId, 250, 178, kWaitControls,
                                    std::size(kWaitControls)};

}  // namespace ui
