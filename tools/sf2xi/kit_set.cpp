#include "kit_set.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>

#include "drum_parts.h"
#include "parallel_tasks.h"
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
// Where a kit's files are: its one-file kit's and its parts', each the path entered for it or the
// file of an earlier kit that holds the same.
struct KitPaths {
  std::string inst;
  std::vector<std::string> parts;
};

// Enters kit's files, <stem>.xi and its parts <partStem>2.xi, ...
KitPaths enterKit(const KitSetOptions& o, const BuiltKit& kit, const std::string& stem,
                  const std::string& partStem, XiFileSet& set) {
  KitPaths paths;
  paths.inst = set.add(o.storedPath(o.outDir, stem + ".xi"), kit.first.inst, kit.key);
  for (std::size_t i = 0; i < kit.parts.size(); i++) {
    std::string name = partStem + std::to_string(i + 2) + ".xi";
    paths.parts.push_back(set.add(o.storedPath(o.outDir, name), kit.parts[i].inst,
                                  kit.parts[i].key));
  }
  return paths;
}

// The file's name as the account shows it: "drums-k8.xi", or "drums.xi (the same)" where the
// instrument is in an earlier kit's file.
std::string shownName(const std::string& name, const std::string& in) {
  std::string file = fs::path(in).filename().string();
  return file == name ? name : file + " (the same)";
}

// False, with the error said, when the file could not be written.
bool written(const std::map<std::string, std::string>& failed, const std::string& path) {
  auto f = failed.find(path);
  if (f == failed.end()) return true;
  std::fprintf(stderr, "tolvan-sf2xi: %s: can't write the instrument file%s%s\n", path.c_str(),
               f->second.empty() ? "" : ": ", f->second.c_str());
  return false;
}

// Gives the account of one kit, stopping at the first file that could not be written.
bool sayKit(const KitSetOptions& o, const SfPreset& preset, const BuiltKit& kit,
            const KitPaths& paths, const std::string& stem, const std::string& partStem,
            const std::map<std::string, std::string>& failed) {
  const DrumResult& r = kit.first;
  if (!written(failed, paths.inst)) return false;
  if (!o.quiet) {
    std::printf("drums  %-20s %s  %2zu sounds (kit %d):", preset.name.c_str(),
                shownName(stem + ".xi", paths.inst).c_str(), r.plan.sounds.size(),
                preset.program);
    for (int key : r.plan.soundKeys) std::printf(" %d=%s", key, drumClassOf(key));
    std::printf("\n       silent keys: %s\n",
                r.plan.silentKeys.empty() ? "none" : keyRanges(r.plan.silentKeys).c_str());
  }
  for (std::size_t i = 0; i < kit.parts.size(); i++) {
    if (!written(failed, paths.parts[i])) return false;
    if (o.quiet) continue;
    int number = static_cast<int>(i) + 2;
    std::string name = partStem + std::to_string(number) + ".xi";
    std::printf("drums  part %d %-13s %s  %2zu sounds:%s\n", number, "",
                shownName(name, paths.parts[i]).c_str(), kit.parts[i].plan.sounds.size(),
                partKeysText(kit.parts[i].plan).c_str());
  }
  return true;
}

// The names of kit i's files.
std::string stemOf(const std::vector<KitEntry>& plan, std::size_t i) {
  return i == 0 ? "drums" : "drums-k" + std::to_string(plan[i].program);
}
std::string partStemOf(const std::vector<KitEntry>& plan, std::size_t i) {
  return i == 0 ? "drums" : stemOf(plan, i) + "-";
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

std::vector<KitEntry> planKitSet(const SoundFont& bank, const KitSetOptions& o) {
  const SfPreset* first = chooseKit(bank, o.kit);
  if (!first) return {};
  std::vector<KitEntry> plan{{first->program}};
  if (o.kit >= 0) return plan;
  // The zones of every kit, worked out side by side (they read only the preset data, which is
  // fixed once the bank is open); a kit's failure is thrown where the comparisons reach it.
  std::vector<const SfPreset*> kits(std::max(kLastDrumKit, first->program) + 1, nullptr);
  for (int p = 0; p <= kLastDrumKit; p++) kits[p] = bank.findPreset(kDrumBank, p);
  kits[first->program] = first;
  std::vector<std::vector<SfZone>> zones(kits.size());
  std::vector<std::exception_ptr> failed(kits.size());
  runTasks(kits.size(), o.jobs, [&](std::size_t p, int) {
    try {
      if (kits[p]) zones[p] = bank.zones(*kits[p], o.vel);
    } catch (...) {
      failed[p] = std::current_exception();
    }
  });
  auto zonesOf = [&](const SfPreset& kit) -> const std::vector<SfZone>& {
    if (failed[kit.program]) std::rethrow_exception(failed[kit.program]);
    return zones[kit.program];
  };
  std::vector<const SfPreset*> written{first};
  for (int p = 1; p <= kLastDrumKit; p++) {
    const SfPreset* preset = kits[p];
    if (!preset || preset == first) continue;
    // A kit that plays as the one it falls back to would be the same files again.
    const SfPreset* fallback = fallbackKit(written, p);
    const std::vector<SfZone>& own = zonesOf(*preset);
    if (own == zonesOf(*fallback)) {
      plan.push_back({p, fallback->program});
      continue;
    }
    written.push_back(preset);
    plan.push_back({p});
  }
  return plan;
}

KitDraft draftKit(const SoundFont& bank, const KitSetOptions& o, int program) {
  const SfPreset& preset = *bank.findPreset(kDrumBank, program);
  std::vector<SfZone> zones = bank.zones(preset, o.vel);
  FilterUse filter = o.voicing.filterUse();
  KitDraft d;
  d.name = preset.name;
  d.first = planDrumKit(bank, zones, o.vel, filter);
  d.firstUses = kitSoundUses(bank, zones, o.vel, d.first.soundKeys, d.first.keyMap);
  if (!o.split) return d;
  d.parts = planDrumParts(bank, zones, o.vel, d.first, filter);
  for (const DrumPartPlan& part : d.parts) {
    d.partUses.push_back(kitSoundUses(bank, zones, o.vel, part.soundKeys, part.keyMap));
  }
  return d;
}

void enterKit(KitDraft& d, KitSounds& sounds) {
  d.firstSounds = enterKitSounds(d.first.sounds, d.first.soundKeys, d.firstUses, sounds);
  d.partSounds.clear();
  for (std::size_t i = 0; i < d.parts.size(); i++) {
    d.partSounds.push_back(
        enterKitSounds(d.parts[i].sounds, d.parts[i].soundKeys, d.partUses[i], sounds));
  }
}

BuiltKit startKit(const KitDraft& d) {
  BuiltKit kit;
  kit.parts.resize(d.parts.size());
  return kit;
}

namespace {
// The key of a kit instrument: sample 0 (no drum) and the table's samples of its entries.
XiKey kitKeyOf(const XiInstrument& inst, const std::vector<std::size_t>& entries,
               const KitSounds& sounds) {
  std::vector<XiKey> keys{xiSampleKeyOf(inst.samples.front())};
  for (std::size_t entry : entries) keys.push_back(sounds.storedKey(entry));
  return xiKeyOf(inst, keys);
}
}  // namespace

void finishKitPart(const KitDraft& d, std::size_t part, const KitSounds& sounds,
                   const KitSetOptions& o, BuiltKit& kit) {
  if (part == 0) {
    kit.first = drumKitOf(d.name, d.first, d.firstSounds, sounds, o.tickRate);
    kit.key = kitKeyOf(kit.first.inst, d.firstSounds, sounds);
    return;
  }
  // The first part's name and envelope, which a further part takes.
  XiInstrument first;
  first.name = d.name;
  first.envelope = drumKitEnvelope(d.firstSounds, sounds, o.tickRate);
  std::size_t i = part - 1;
  XiInstrument inst =
      drumPartOf(d.parts[i], first, static_cast<int>(part) + 1, d.partSounds[i], sounds);
  XiKey key = kitKeyOf(inst, d.partSounds[i], sounds);
  kit.parts[i] = {d.parts[i], std::move(inst), key};
}

BuiltKit finishKit(const KitDraft& d, const KitSounds& sounds, const KitSetOptions& o) {
  BuiltKit kit = startKit(d);
  for (std::size_t part = 0; part <= d.parts.size(); part++) {
    finishKitPart(d, part, sounds, o, kit);
  }
  return kit;
}

bool writeKitSet(const SoundFont& bank, const KitSetOptions& o, const std::vector<KitEntry>& plan,
                 const std::vector<BuiltKit>& built, ConvSettings& table, KitSetFiles& files) {
  if (plan.empty()) {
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
  XiFileSet set;
  std::vector<KitPaths> paths(plan.size());
  for (std::size_t i = 0; i < plan.size(); i++) {
    if (plan[i].sameAs < 0) {
      paths[i] = enterKit(o, built[i], stemOf(plan, i), partStemOf(plan, i), set);
    }
  }
  std::map<std::string, std::string> failed = set.write(o.jobs);
  for (std::size_t i = 0; i < plan.size(); i++) {
    const SfPreset& preset = *bank.findPreset(kDrumBank, plan[i].program);
    if (plan[i].sameAs >= 0) {
      if (!o.quiet) {
        std::printf("drums  %-20s (kit %d) plays as kit %d: not written\n", preset.name.c_str(),
                    plan[i].program, plan[i].sameAs);
      }
      continue;
    }
    if (!sayKit(o, preset, built[i], paths[i], stemOf(plan, i), partStemOf(plan, i), failed)) {
      return false;
    }
    if (i == 0) {
      setField(table.drumInst, paths[0].inst);
      files.parts = paths[0].parts;
      continue;
    }
    files.kits.push_back({plan[i].program, paths[i].inst, paths[i].parts});
  }
  return true;
}
