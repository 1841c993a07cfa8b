/*
 * Turns the presets of a bank into text for people to read. byBank does the grouping and sorting
 * that the three public functions share, so the full listing, the bank numbers and the one-line
 * summary agree on order. It runs afresh on each call, and nothing is kept between them.
 */
#include "bank_listing.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "xm/xi_file.h"
#include "zone_select.h"

namespace {
constexpr int kListVelocity = 100;

// "1 kit", "3 kits".
std::string counted(std::size_t n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// The map orders banks by number and the sort orders programs within each. The pointers refer to
// the bank's own presets, so the result must not outlive them.
std::map<int, std::vector<const SfPreset*>> byBank(const SoundFont& bank) {
  std::map<int, std::vector<const SfPreset*>> banks;
  for (const SfPreset& p : bank.presets()) banks[p.bank].push_back(&p);
  for (auto& [number, presets] : banks) {
    std::sort(presets.begin(), presets.end(),
              [](const SfPreset* a, const SfPreset* b) { return a->program < b->program; });
  }
  return banks;
}

std::string presetLine(const SoundFont& bank, const SfPreset& p, bool kit) {
  std::vector<SfZone> zones = bank.zones(p);
  char head[64];
  // A long name is cut to fit the buffer; with a program of up to three digits, 55 characters fit.
  std::snprintf(head, sizeof head, "  %3d  %-20s ", p.program, p.name.c_str());
  std::string line = head + counted(zones.size(), "zone");
  if (!kit) {
    // Plans the instrument only to count its samples, so the figures hold for kListVelocity. Kits
    // skip this and show zones alone.
    InstrumentPlan plan = planInstrument(bank, zones, kListVelocity, kMaxXiSamples);
    line += ", " + counted(plan.samples.size(), "sample");
    if (plan.droppedSamples > 0) {
      line += ", " + std::to_string(plan.droppedSamples) + " over the " +
              std::to_string(kMaxXiSamples) + "-sample limit";
    }
  }
  return line + "\n";
}
}  // namespace

std::string bankListing(const SoundFont& bank) {
  std::string text;
  for (const auto& [number, presets] : byBank(bank)) {
    bool kits = number == kDrumBank;
    text += "bank " + std::to_string(number) + ": " +
            counted(presets.size(), kits ? "drum kit" : "melodic preset") + "\n";
    for (const SfPreset* p : presets) text += presetLine(bank, *p, kits);
  }
  return text.empty() ? "no presets\n" : text;
}

// Ascending and without duplicates, since the numbers are map keys.
std::vector<int> banksOf(const SoundFont& bank) {
  std::vector<int> numbers;
  for (const auto& [number, presets] : byBank(bank)) numbers.push_back(number);
  return numbers;
}

std::string bankSummary(const SoundFont& bank) {
  std::string text;
  for (const auto& [number, presets] : byBank(bank)) {
    // Two presets in bank 0 and one in bank 1, neither being kDrumBank, give "0 (2 presets), 1 (1
    // preset)".
    text += (text.empty() ? "" : ", ") + std::to_string(number) + " (" +
            counted(presets.size(), number == kDrumBank ? "kit" : "preset") + ")";
  }
  return text.empty() ? "none" : text;
}
