// Patch files (".mxp"): the program names, XI files, drum channel and drum kit of the patch
// table, in section "Patches" of a profile file. Also the non-window part of the Load and Save
// commands and the presetting of the shared file dialog.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/conv_settings.h"

constexpr const char* kPatchSection = "Patches";
constexpr const char* kPatchFilter = "MIDI to XM patches (*.mxp)|*.mxp|";
constexpr const char* kLoadPatchTitle = "Load XM to MIDI patch file";
constexpr const char* kSavePatchTitle = "Save XM to MIDI patch file";
constexpr const char* kPatchLoadErrorCaption = "Patch File Load Error";

// Fills name, inst, drumChan and drumInst from the patch file at the path: every entry is
// overwritten, missing keys read as empty (drumChan as 10). False, with the record untouched,
// when the file cannot be opened.
bool ReadPatchFile(const std::string& path, ConvSettings& s);

// Writes name, inst, drumChan and drumInst to the patch file at the path: Name0, Inst0, ...,
// Name127, Inst127, DrumChan, DrumInst. Other lines of an existing file are kept; the file is
// replaced all or nothing. False when it could not be written (the old file is then unchanged).
bool WritePatchFile(const std::string& path, const ConvSettings& s);

// The key "TickRate" of section "Patches": the envelope tick rate (ticks per second) the set's
// instruments were built for, written by the set builder. WritePatchFile keeps it, as it keeps
// every other line it does not write.
constexpr const char* kTickRateKey = "TickRate";
// The patch file's tick rate; 0 when the file or the key is missing or the value is not a
// positive number.
double ReadPatchTickRate(const std::string& path);
// WritePatchFile, with the tick rate written as well.
bool WritePatchFile(const std::string& path, const ConvSettings& s, double tickRate);

// Writes the entries of the programs whose XI file the record names (and DrumInst when it names
// a drum kit) into the patch file at the path as it stands once locked; every other entry keeps
// what the file holds then. A missing file gets the whole record, as WritePatchFile writes it.
// A tick rate above 0 is written too. So writers of different programs of one patch file may
// run at the same time.
bool MergePatchFile(const std::string& path, const ConvSettings& s, double tickRate = 0);
// Its edit of the loaded file (existed: the file was there), for writes of several edits at once.
class ProfileFile;
void mergePatchTable(ProfileFile& file, bool existed, const ConvSettings& s, double tickRate);

// The key "RelativeToPatchFile" of section "Patches": 1 when the set builder stored the XI paths
// relative to the patch file's folder. Such paths are looked for there first.
constexpr const char* kRelativePathsKey = "RelativeToPatchFile";
bool patchPathsAreRelative(const std::string& patchPath);
// Writes the key (1), or empties it when the file has it and `relative` is false.
bool writePatchPathsRelative(const std::string& patchPath, bool relative);
void markPatchPathsRelative(ProfileFile& file, bool relative);  // its edit

// A relative XI path of the table is taken from the current folder; when no file of that name
// is there but one is in the folder of the patch file (patchConfigFile), the path is made to
// name that one, so that a set works from wherever it is used. In a set whose paths are
// relative to the patch file (kRelativePathsKey) the patch file's folder is looked in first, so
// a file of the same name in the current folder does not replace the set's. Answers how many
// were changed.
int resolveXiPathsBesidePatchFile(ConvSettings& s);

// Where a relative path of the patch file at patchPath names a file: beside the patch file
// first when the set says its paths are relative to it (`relative`), else the current folder
// first; the path as it stands when neither place has it.
std::string resolvePatchPath(const std::string& path, const std::string& patchPath, bool relative);

// The same for the time of one conversion of a window's table: the paths the table shows and
// saves are put back when the object goes.
class XiPathsBesidePatchFile {
public:
  explicit XiPathsBesidePatchFile(ConvSettings& s);
  ~XiPathsBesidePatchFile();
  XiPathsBesidePatchFile(const XiPathsBesidePatchFile&) = delete;
  XiPathsBesidePatchFile& operator=(const XiPathsBesidePatchFile&) = delete;

private:
  std::vector<std::pair<char (*)[kPathChars], std::string>> changed_;  // field, text before
};

// Why the file at the path, which can be read, holds no patch table: "it holds binary data"
// (a NUL byte: a MIDI or XI file given by mistake) or "it has no [Patches] section"; empty when
// it is a patch file. The desktop program takes any such file as an empty table; the command
// line refuses it.
std::string patchFileProblem(const std::string& path);

// "Patch file - <path> doesn't exist": the message of a patch file that cannot be opened.
std::string patchLoadErrorText(std::string_view path);
// "MIDI to XM Patches - <path>": the caption of the patch group box.
std::string patchCaption(const ConvSettings& s);

// The start-up read: the patch file that patchConfigFile names, as it stands. When it cannot be
// opened, message gets its error text, patchConfigFile becomes empty and the table is left as
// it was; the answer is whether it was read.
bool readStartupPatchFile(ConvSettings& s, std::string& message);

// Load command, once the file dialog closed with OK on the chosen path: reads that file and makes
// it the current patch file (its case kept). False when it cannot be opened: nothing changes
// and the host shows patchLoadErrorText(chosen) in a box captioned kPatchLoadErrorCaption.
bool loadPatchesFrom(const std::string& chosen, ConvSettings& s);

// The path Save stores: the chosen path, with ".mxp" appended when its file name (not its
// directory) holds no dot.
std::string patchSavePath(std::string_view chosen);

enum class PatchSave {
  Written,       // patchConfigFile names the saved file
  NotWritten,    // the file could not be written: patchConfigFile is unchanged
  Refused,       // the path is empty or does not fit patchConfigFile: nothing changed
  NotPatchFile,  // a file of another kind is there (patch_target.h): it and the record stay
};
// Save command, once the file dialog closed with OK on the chosen path: writes the table to
// patchSavePath and, once written, makes that the current patch file (patchConfigFile). Under a
// new name, the keys of our own of the patch file the table came from go with it
// (carryOwnPatchKeys), so the set plays as it did.
// A file the set reads (an XI file of the table, the drum kit or one of its further parts) is
// never written over. why, when given, gets the reason a file was not written.
PatchSave savePatchesTo(const std::string& chosen, ConvSettings& s, std::string* why = nullptr);

// The preset of the shared file dialog: the folder it opens in (empty: the current one) and the
// file name in its name field.
struct FileDialogPath {
  std::string dialogDir;
  std::string dialogFile;
};
// Splits a path into its directory (with its trailing slash) and its file name, base and
// extension alike; an empty path presets nothing.
void SetFileDialogPath(std::string_view path, FileDialogPath& data);
