/*
 * Turns the modulator records of a SoundFont bank into changes a converter can apply before
 * playing. readModulator decodes a record, and the two merge functions lay the zone lists over a
 * note's list, instrument first by replacing, then preset by adding. bakeModulators then evaluates
 * the merged list for one key and velocity, with controllers at their reset values, and adds the
 * results to the zone's generators. What still depends on a controller moving during the note
 * can't be baked, so controllerModulators lists it as text.
 */
#include "modulators.h"

#include <algorithm>
#include <cmath>

#include "sound_font.h"

namespace {
// Source indexes of the general controllers (CC flag clear).
constexpr int kSrcNone = 0, kSrcVelocity = 2, kSrcKey = 3, kSrcPolyPressure = 10,
              kSrcChannelPressure = 13, kSrcPitchWheel = 14, kSrcWheelRange = 16;
// Flag bits above the 7-bit index of a source word; the curve number starts at bit 10. Velocity,
// negative, concave is 2 | 0x100 | (1 << 10) = 0x502.
constexpr uint16_t kCcFlag = 0x80, kNegative = 0x100, kBipolar = 0x200;
constexpr double kAttenuationScale = 0.4;
constexpr uint16_t kGenChorusSend = 15, kGenReverbSend = 16;
constexpr int kLinear = 0, kConcave = 1, kConvex = 2, kSwitch = 3;

int indexOf(uint16_t src) { return src & 0x7F; }
bool isCc(uint16_t src) { return src & kCcFlag; }
// May exceed kSwitch for an odd record, up to 63; readModulator zeroes the amount of such a
// modulator.
int curveOf(uint16_t src) { return src >> 10; }

uint16_t source(int index, bool cc, int curve, bool bipolar, bool negative) {
  return static_cast<uint16_t>(index | (cc ? kCcFlag : 0) | (negative ? kNegative : 0) |
                               (bipolar ? kBipolar : 0) | (curve << 10));
}

bool validSource(uint16_t src) {
  int i = indexOf(src);
  if (isCc(src)) {
    // Not bank select, data entry, (N)RPN or the channel mode messages.
    return i != 0 && i != 32 && i != 6 && i != 38 && (i < 98 || i > 101) && i < 120;
  }
  return i == kSrcNone || i == kSrcVelocity || i == kSrcKey || i == kSrcPolyPressure ||
         i == kSrcChannelPressure || i == kSrcPitchWheel || i == kSrcWheelRange;
}

// The reset value of a controller, as General MIDI players (FluidSynth) set it.
int resetValue(int cc) {
  switch (cc) {
    case 7: return 100;
    case 8: case 10: return 64;
    case 11: case 43: return 127;
    default: return cc >= 70 && cc <= 79 ? 64 : 0;
  }
}

// The raw value of a source for the note and its range.
double rawValue(uint16_t src, int key, int vel, double& range) {
  // Set first so that each case but the pitch wheel keeps it. Because the divisor is 128, a value
  // of 127 maps to 0.992 and not to 1.
  range = 128;
  if (isCc(src)) return resetValue(indexOf(src));
  switch (indexOf(src)) {
    case kSrcVelocity: return vel;
    case kSrcKey: return key;
    case kSrcPitchWheel: range = 16384; return 8192;
    case kSrcWheelRange: return 2;
    default: return 0;  // pressures
  }
}

// The unipolar positive curves: 0 to 1 over 0 to 127, concave as the velocity-to-attenuation
// curve of 960 cB (a table of 128, read between its steps).
double curveTable(int curve, double x) {
  // The end points are returned directly because the logarithm would be taken of zero there: at 0
  // for convex, at 127 for concave.
  auto at = [curve](int i) {
    if (i <= 0) return 0.0;
    if (i >= 127) return 1.0;
    if (curve == kConvex) return 1 + (400.0 / 960) * std::log10(i / 127.0);
    return -(400.0 / 960) * std::log10((127.0 - i) / 127);  // concave
  };
  if (x < 0) return 0;
  int i = static_cast<int>(x);
  // Stops before the interpolation, which reads step i + 1.
  if (i >= 127) return at(127);
  return at(i) + (at(i + 1) - at(i)) * (x - i);
}

// A source's mapped value: -1..1 or 0..1 as its polarity, direction and curve say.
double mapped(uint16_t src, double value, double range) {
  double norm = value / range;
  bool neg = src & kNegative, bipolar = src & kBipolar;
  int curve = curveOf(src);
  if (curve == kLinear) {
    // A pitch wheel at rest gives 8192 / 16384 = 0.5, so a bipolar source yields 0 and a unipolar
    // one 0.5.
    if (bipolar) return neg ? 1 - 2 * norm : -1 + 2 * norm;
    return neg ? 1 - norm : norm;
  }
  if (curve == kSwitch) {
    double on = norm >= 0.5 ? 1 : 0;
    if (neg) on = 1 - on;
    return bipolar ? 2 * on - 1 : on;
  }
  if (!bipolar) return curveTable(curve, 127 * (neg ? 1 - norm : norm));
  // Each half of the range is stretched over the whole curve, outward from the centre. A concave
  // source at 96 has norm 0.75, reads the curve at 63.5 and gives about 0.125; at 32 it gives
  // about -0.125.
  double half = norm > 0.5 ? curveTable(curve, 127 * 2 * (norm - 0.5))
                           : -curveTable(curve, 127 * 2 * (0.5 - norm));
  return neg ? -half : half;
}

double sourceValue(uint16_t src, int key, int vel) {
  double range = 128;
  double raw = rawValue(src, key, vel, range);
  return mapped(src, raw, range);
}

// Stays in the default list so that merging can match it, but modulatorValue counts it as 0.
const SfModulator kVelToCutoff{source(kSrcVelocity, false, kLinear, false, true), kGenFilterFc,
                               source(kSrcVelocity, false, kSwitch, false, false), -2400};

// Keeps of local the modulators, then of global those local does not redefine.
std::vector<SfModulator> zoneList(const std::vector<SfModulator>& local,
                                  const std::vector<SfModulator>& global) {
  // Only the local list is searched for matches, so repeats inside either list survive;
  // dropRepeats is what removes those.
  std::vector<SfModulator> list = local;
  for (const SfModulator& g : global) {
    if (std::none_of(local.begin(), local.end(), [&](const SfModulator& l) { return l.sameAs(g); })) {
      list.push_back(g);
    }
  }
  return list;
}

// With add false a match takes the new amount, with add true it is summed. An amount of 960
// replaced by 480 and then given -200 ends at 280.
void merge(std::vector<SfModulator>& note, const std::vector<SfModulator>& local,
           const std::vector<SfModulator>& global, bool add) {
  // Limits the search to entries present before this merge, so modulators of the same zone don't
  // match each other.
  std::size_t before = note.size();
  for (SfModulator m : zoneList(local, global)) {
    // Adding zero would change nothing yet mark the entry as the bank's own. When replacing, a
    // zero must go through, since it turns off the modulator it matches.
    if (add && m.amount == 0) continue;
    m.own = true;
    // The end of the search range is computed anew on each pass, as push_back may move the
    // vector's storage.
    auto same = std::find_if(note.begin(), note.begin() + static_cast<std::ptrdiff_t>(before),
                             [&](const SfModulator& n) { return n.sameAs(m); });
    if (same == note.begin() + static_cast<std::ptrdiff_t>(before)) {
      note.push_back(m);
    } else {
      same->amount = add ? same->amount + m.amount : m.amount;
      same->own = true;
    }
  }
}

std::string sourceName(uint16_t src) {
  if (isCc(src)) return indexOf(src) == 1 ? "mod wheel" : "CC" + std::to_string(indexOf(src));
  switch (indexOf(src)) {
    case kSrcVelocity: return "velocity";
    case kSrcKey: return "key";
    case kSrcPolyPressure: return "key pressure";
    case kSrcChannelPressure: return "channel pressure";
    case kSrcPitchWheel: return "pitch wheel";
    case kSrcWheelRange: return "pitch wheel range";
    default: return "none";
  }
}

const char* destName(int dest) {
  switch (dest) {
    case kGenFilterFc: return "cutoff";
    case kGenFilterQ: return "resonance";
    case kGenAttenuation: return "attenuation";
    case kGenCoarseTune: case kGenFineTune: return "pitch";
    case kGenVibLfoToPitch: case kGenModLfoToPitch: return "vibrato depth";
    case kGenPan: return "pan";
    default: return nullptr;
  }
}

bool controllerSource(uint16_t src) {
  if (isCc(src)) return true;
  int i = indexOf(src);
  return i == kSrcPolyPressure || i == kSrcChannelPressure || i == kSrcPitchWheel;
}
}  // namespace

// Reads ten bytes at r, little-endian, which the caller must have available. False means the
// record is to be left out; m has been overwritten by then.
bool readModulator(const uint8_t* r, SfModulator& m) {
  auto u16 = [r](int at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); };
  m = SfModulator{};
  m.src = u16(0);
  m.dest = u16(2);
  m.amount = static_cast<int16_t>(u16(4));
  m.amtSrc = u16(6);
  uint16_t trans = u16(8);
  // The top bit of the destination marks a link to another modulator instead of a generator.
  if ((m.dest & 0x8000) || m.dest >= kGenCount || !validSource(m.src) || !validSource(m.amtSrc)) {
    return false;
  }
  // These have no effect of their own but are kept with amount 0, so that in an instrument they
  // still replace an equal modulator.
  if (trans != 0 || curveOf(m.src) > kSwitch || curveOf(m.amtSrc) > kSwitch ||
      (!isCc(m.src) && indexOf(m.src) == kSrcNone)) {
    m.amount = 0;
  }
  return true;
}

// Of equal modulators the last one wins, and the survivors keep their order.
void dropRepeats(std::vector<SfModulator>& list) {
  std::vector<SfModulator> kept;
  for (std::size_t i = 0; i < list.size(); i++) {
    bool later = std::any_of(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(),
                             [&](const SfModulator& o) { return o.sameAs(list[i]); });
    if (!later) kept.push_back(list[i]);
  }
  list = std::move(kept);
}

std::vector<SfModulator> defaultModulators() {
  auto cc = [](int n, int curve, bool bipolar, bool negative) {
    return source(n, true, curve, bipolar, negative);
  };
  return {
      {source(kSrcVelocity, false, kConcave, false, true), kGenAttenuation, 0, 960},
      kVelToCutoff,
      {source(kSrcChannelPressure, false, kLinear, false, false), kGenVibLfoToPitch, 0, 50},
      {cc(1, kLinear, false, false), kGenVibLfoToPitch, 0, 50},
      {cc(7, kConcave, false, true), kGenAttenuation, 0, 960},
      {cc(10, kLinear, true, false), kGenPan, 0, 500},
      {cc(11, kConcave, false, true), kGenAttenuation, 0, 960},
      {cc(91, kLinear, false, false), kGenReverbSend, 0, 200},
      {cc(93, kLinear, false, false), kGenChorusSend, 0, 200},
      {source(kSrcPitchWheel, false, kLinear, true, false), 59 /* pitch */,
       source(kSrcWheelRange, false, kLinear, false, false), 12700},
  };
}

void mergeInstrumentModulators(std::vector<SfModulator>& note,
                               const std::vector<SfModulator>& local,
                               const std::vector<SfModulator>& global) {
  merge(note, local, global, false);
}

void mergePresetModulators(std::vector<SfModulator>& note, const std::vector<SfModulator>& local,
                           const std::vector<SfModulator>& global) {
  merge(note, local, global, true);
}

// The result is in the units of the destination generator. At velocity 100 the default velocity to
// attenuation source maps to about 0.0447, and times 960 that is about 43 cB.
double modulatorValue(const SfModulator& m, int key, int vel) {
  if (m.sameAs(kVelToCutoff)) return 0;
  if (!isCc(m.src) && indexOf(m.src) == kSrcNone) return 0;
  double v1 = sourceValue(m.src, key, vel);
  if (v1 == 0) return 0;
  // A missing amount source has to count as 1, because sourceValue would give 0 for it and cancel
  // the modulator.
  double v2 = !isCc(m.amtSrc) && indexOf(m.amtSrc) == kSrcNone ? 1 : sourceValue(m.amtSrc, key, vel);
  return m.amount * v1 * v2;
}

// True for velocity, CC7 and CC11 to attenuation, CC10 to pan and the pitch wheel to pitch,
// whatever amount the bank gave them.
bool playedByConverter(const SfModulator& m) {
  for (const SfModulator& d : defaultModulators()) {
    bool played = d.dest == kGenAttenuation || d.dest == kGenPan || d.dest == 59;
    if (played && d.sameAs(m)) return true;
  }
  return false;
}

// Velocity and key are fixed once the note starts, so baking covers them fully. A controller on
// either side of the product, as in velocity x CC1, is enough to make this true.
bool followsController(const SfModulator& m) {
  return !playedByConverter(m) && (controllerSource(m.src) || controllerSource(m.amtSrc));
}

std::string modulatorText(const SfModulator& m) {
  std::string text = sourceName(m.src);
  if (!(!isCc(m.amtSrc) && indexOf(m.amtSrc) == kSrcNone)) {
    text += " x " + sourceName(m.amtSrc);
  }
  const char* dest = destName(m.dest);
  return text + " -> " + (dest ? std::string(dest) : "generator " + std::to_string(m.dest));
}

namespace {
// Generators a modulator cannot move for a sounding note: what picks the zone and its sample.
bool fixedGenerator(int g) {
  // Also keeps the default list's destination 59 from being used as an index into the zone's
  // generators.
  return g == kGenInstrument || g == kGenKeyRange || g == kGenVelRange || g == 46 || g == 47 ||
         g == kGenSampleId || g == kGenSampleModes || g == kGenExclusiveClass ||
         g == kGenRootKey || g >= 59;
}

// What a modulator the converter plays adds beyond the default one it stands for (a bank may
// change its amount): the converter plays the default's.
double beyondDefault(const SfModulator& m, int key, int vel) {
  if (m.dest == kGenPan) return 0;
  for (const SfModulator& d : defaultModulators()) {
    // With the amount halved to 480, velocity 100 gives about 21.4 - 42.9 = -21.4 cB. An unchanged
    // default gives 0.
    if (d.sameAs(m)) return modulatorValue(m, key, vel) - modulatorValue(d, key, vel);
  }
  return 0;
}
}  // namespace

// Adds to z.gen in place and leaves z.mods as it is, so a second call on the same zone would apply
// everything twice. Each note needs its own copy of the zone.
void bakeModulators(SfZone& z, int key, int vel) {
  // Pitch is gathered in cents and rounded once at the end, so that fractions of a semitone aren't
  // lost: 0.4 of coarse tune becomes 40 cents.
  double fine = 0;
  for (const SfModulator& m : z.mods) {
    if (fixedGenerator(m.dest)) continue;
    double v = playedByConverter(m) ? beyondDefault(m, key, vel) : modulatorValue(m, key, vel);
    if (v == 0) continue;
    switch (m.dest) {
      case kGenAttenuation:  // players apply 0.4 of the generator, a modulator's value in full
        // Dividing here cancels the players' later scaling: 40 cB is stored as 100, which they
        // turn back into 40.
        z.gen[m.dest] += static_cast<int>(std::lround(v / kAttenuationScale));
        break;
      case kGenCoarseTune: fine += 100 * v; break;
      case kGenFineTune: fine += v; break;
      default: z.gen[m.dest] += static_cast<int>(std::lround(v)); break;
    }
  }
  z.gen[kGenFineTune] += static_cast<int>(std::lround(fine));
}

// Needs the lists after merging, since own is set there; defaults no zone touched are not
// reported.
std::vector<std::string> controllerModulators(const std::vector<SfZone>& zones) {
  std::vector<std::string> out;
  for (const SfZone& z : zones) {
    for (const SfModulator& m : z.mods) {
      // The effect sends are not in the set at all.
      if (!m.own || m.amount == 0 || !followsController(m) || m.dest == kGenReverbSend ||
          m.dest == kGenChorusSend) {
        continue;
      }
      std::string text = modulatorText(m);
      // Repeats are found by text alone, so modulators that differ only in amount or curve share
      // one line, in order of first appearance.
      if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
    }
  }
  return out;
}
