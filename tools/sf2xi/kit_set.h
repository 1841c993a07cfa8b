// The drum kits of a set: the kit that "DrumInst" names (with its further parts) and, unless one
// kit is asked for, every further kit of bank 128 the bank has, each with its own parts.
#pragma once

#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "drum_parts.h"
#include "instrument_build.h"
#include "kit_sounds.h"
#include "sound_font.h"
#include "storage/drum_parts_file.h"

constexpr int kDrumBank = 128;

struct KitSetOptions {
  int vel = 100;
  double tickRate = kDefaultTickRate;
  Voicing voicing;
  bool split = true;  // each kit also as further parts, one sample per key
  int kit = -1;       // -1: every kit; else preset N of bank 128 alone, as the set's kit
  bool quiet = false;
  int jobs = 1;  // files written at once
  std::string outDir;
  std::string (*storedPath)(const std::string& dir, const std::string& file) = nullptr;
};

// The drum files written: those of the set's kit ("DrumInst" and "DrumPart<N>") and the
// further kits ("DrumKit<P>" and their parts). built is false when the bank has no kit.
struct KitSetFiles {
  bool built = false;
  std::vector<std::string> parts;
  std::vector<DrumKitFiles> kits;
};

// The set's kit: --kit N, else preset 0 of bank 128, else the bank's first kit (nullptr: none).
const SfPreset* chooseKit(const SoundFont& bank, int kit);

// The kits of the bank as "0 Standard, 8 Room, ...", or "none".
std::string kitList(const SoundFont& bank);

// A kit of bank 128 in the order the set's account gives them: the set's kit first, then the
// further kits by program. sameAs >= 0: the kit plays as that kit and is not written.
struct KitEntry {
  int program;
  int sameAs = -1;
};

// The kits of the set (none for a bank without a kit). Cheap: it compares zones only.
std::vector<KitEntry> planKitSet(const SoundFont& bank, const KitSetOptions& o);

// A kit as built, ready to be written: its first part and its further parts.
struct BuiltKit {
  DrumResult first;
  XiKey key;  // the first part's
  std::vector<KitPart> parts;
};

// A kit of bank 128 as planned: its first part and its further parts (when split), with how
// each plays its sounds and, once entered in the set's table, the table's entry of each sound.
// Kits are planned side by side (each thread with a SoundFont of its own), then entered in the
// plan's order.
struct KitDraft {
  std::string name;
  DrumPlan first;
  std::vector<KitSoundUse> firstUses;
  std::vector<DrumPartPlan> parts;
  std::vector<std::vector<KitSoundUse>> partUses;
  std::vector<std::size_t> firstSounds;
  std::vector<std::vector<std::size_t>> partSounds;
};
KitDraft draftKit(const SoundFont& bank, const KitSetOptions& o, int program);
void enterKit(KitDraft& draft, KitSounds& sounds);

// The kit put together once the table's sounds are built. Each kit depends on the bank and the
// table alone, so kits can be put together side by side.
BuiltKit finishKit(const KitDraft& draft, const KitSounds& sounds, const KitSetOptions& o);
// The same a part at a time, so that the parts of the kits can be put together side by side:
// startKit, then finishKitPart for every part from 0 (the first part) to draft.parts.size().
BuiltKit startKit(const KitDraft& draft);
void finishKitPart(const KitDraft& draft, std::size_t part, const KitSounds& sounds,
                   const KitSetOptions& o, BuiltKit& kit);

// Writes the kits of the plan, built[i] for plan[i] (empty where it is not written), in the
// plan's order, setting the table's "DrumInst" (or, for a bank without a kit, no drum channel
// unless the table already names a kit), and printing what each kit holds unless quiet. A file
// that an earlier kit's file already holds is not written again. False, with the error printed,
// when a file cannot be written.
bool writeKitSet(const SoundFont& bank, const KitSetOptions& o, const std::vector<KitEntry>& plan,
                 const std::vector<BuiltKit>& built, ConvSettings& table, KitSetFiles& files);
