#include "kit_set.h"

#include <cstdio>
#include <filesystem>

#include "drum_parts.h"
#include "program_list.h"
#include "xi_writer.h"

namespace fs = std::filesystem;

const SfPreset* chooseKit(const SoundFont& bank, int kit) {
  if (kit >= 0) return bank.findPreset(kDrumBank, kit);
  if (const SfPreset* standard = bank.findPreset(kDrumBank, 0)) return standard;
  const SfPreset* first = nullptr;
  for (const SfPreset& p : bank.presets()) {
    if (p.bank == kDrumBank && (!first || p.program < first->program)) first = &p;
  }
  return first;
}

std::string kitList(const SoundFont& bank) {
  std::string out;
  for (int n = 0; n < 128; n++) {
    if (const SfPreset* p = bank.findPreset(kDrumBank, n)) {
      out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + p->name;
    }
  }
  return out.empty() ? "none" : out;
}

namespace {
// Builds one kit as <stem>.xi and, when splitting, its parts <stem><sep>2.xi, ...: inst gets the
// one-file kit's path, parts those of its parts.
bool writeKit(const SoundFont& bank, const KitSetOptions& o, const SfPreset& preset,
              const std::string& stem, const std::string& partStem, XiFileCache& cache,
              std::string& inst, std::vector<std::string>& parts) {
  DrumResult r = buildDrumKit(bank, preset, o.vel, o.tickRate, o.voicing);
  std::string file = stem + ".xi", path = o.storedPath(o.outDir, file);
  if (!cache.write(path, r.inst, inst)) return false;
  if (inst != path) file = fs::path(inst).filename().string() + " (the same)";
  if (!o.quiet) {
    std::printf("drums  %-20s %s  %2zu sounds (kit %d):", preset.name.c_str(), file.c_str(),
                r.plan.sounds.size(), preset.program);
    for (int key : r.plan.soundKeys) std::printf(" %d=%s", key, drumClassOf(key));
    std::printf("\n       silent keys: %s\n",
                r.plan.silentKeys.empty() ? "none" : keyRanges(r.plan.silentKeys).c_str());
  }
  return !o.split || writeKitParts(bank, preset, o.vel, o.voicing, r, o.outDir, o.storedPath,
                                   parts, o.quiet, partStem, &cache);
}

// The kit a player falls back to for program p when the set lacks it: the first kit of its
// group of 8 where the set has that, else the set's kit.
const SfPreset* fallbackKit(const std::vector<const SfPreset*>& written, int p) {
  for (const SfPreset* kit : written) {
    if (kit->program == (p & ~7) && kit->program != p) return kit;
  }
  return written.front();
}
}  // namespace

bool writeKitSet(const SoundFont& bank, const KitSetOptions& o, ConvSettings& table,
                 KitSetFiles& files) {
  const SfPreset* first = chooseKit(bank, o.kit);
  if (!first) {
    // Without a kit every conversion would fail on the drum channel's missing instrument: the
    // set then has no drum channel, unless the patch file already names a kit of its own.
    if (fieldText(table.drumInst).empty()) table.drumChan = 0;
    if (!o.quiet) {
      std::printf("drums  the bank has no drum kit (no preset in bank 128): %s\n",
                  table.drumChan == 0 ? "the patch file gets no drum channel (DrumChan=0)"
                                      : "the patch file keeps its DrumInst");
    }
    return true;
  }
  files.built = true;
  std::string inst;
  XiFileCache cache;
  if (!writeKit(bank, o, *first, "drums", "drums", cache, inst, files.parts)) return false;
  setField(table.drumInst, inst);
  if (o.kit >= 0) return true;
  std::vector<const SfPreset*> written{first};
  for (int p = 1; p <= kLastDrumKit; p++) {
    const SfPreset* preset = bank.findPreset(kDrumBank, p);
    if (!preset || preset == first) continue;
    // A kit that plays as the one it falls back to would be the same files again.
    const SfPreset* fallback = fallbackKit(written, p);
    if (bank.zones(*preset, o.vel) == bank.zones(*fallback, o.vel)) {
      if (!o.quiet) {
        std::printf("drums  %-20s (kit %d) plays as kit %d: not written\n", preset->name.c_str(),
                    p, fallback->program);
      }
      continue;
    }
    written.push_back(preset);
    DrumKitFiles kit;
    kit.program = p;
    std::string stem = "drums-k" + std::to_string(p);
    if (!writeKit(bank, o, *preset, stem, stem + "-", cache, kit.inst, kit.parts)) return false;
    files.kits.push_back(std::move(kit));
  }
  return true;
}
