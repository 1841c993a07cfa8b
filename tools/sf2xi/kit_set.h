// The drum kits of a set: the kit that "DrumInst" names (with its further parts) and, unless one
// kit is asked for, every further kit of bank 128 the bank has, each with its own parts.
#pragma once

#include <string>
#include <vector>

#include "core/conv_settings.h"
#include "instrument_build.h"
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

// Builds and writes the kits, setting the table's "DrumInst" (or, for a bank without a kit, no
// drum channel unless the table already names a kit), and printing what each kit holds unless
// quiet. False, with the error printed, when a file cannot be written.
bool writeKitSet(const SoundFont& bank, const KitSetOptions& o, ConvSettings& table,
                 KitSetFiles& files);
