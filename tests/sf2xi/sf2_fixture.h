// Builders for the sf2xi tests: small SoundFont 2 banks, and one-instrument XM modules made from
// an XI file's bytes so that libopenmpt can load and play an instrument.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FxSample {
  std::string name = "smp";
  std::vector<int16_t> data;
  uint32_t rate = 22050;
  int root = 60;
  int correction = 0;
  uint32_t loopStart = 0, loopEnd = 0;  // frames from the sample's start
  uint16_t type = 1;
  uint16_t link = 0;
  // An Ogg Vorbis stream that stands for data in a version 3 bank (type gets the 0x10 bit; its
  // header positions count bytes, its loop frames of the decoded sample).
  std::vector<uint8_t> ogg;
};

// A zone as (generator, amount) pairs; a zone without the terminal generator first in its list
// is the global zone.
using FxZone = std::vector<std::pair<uint16_t, uint16_t>>;

// A modulator record: sources, destination, amount, transform.
struct FxMod {
  uint16_t src = 0, dest = 0;
  int16_t amount = 0;
  uint16_t amtSrc = 0, trans = 0;
};

struct FxInstrument {
  std::string name = "inst";
  std::vector<FxZone> zones;
  std::vector<std::vector<FxMod>> mods = {};  // mods[i]: zone i's modulators
};

struct FxPreset {
  std::string name = "preset";
  uint16_t program = 0;
  uint16_t bank = 0;
  std::vector<FxZone> zones;
  std::vector<std::vector<FxMod>> mods = {};
};

struct FxBank {
  uint16_t version = 2;  // 3: a bank with Ogg Vorbis samples
  std::vector<FxPreset> presets;
  std::vector<FxInstrument> instruments;
  std::vector<FxSample> samples;
};

std::vector<uint8_t> buildSf2(const FxBank& bank);
// The smallest General MIDI bank: one looped sine of the period (in frames) as program 0
// "Piano" and as kit 0 "Standard".
std::vector<uint8_t> loopedToneBank(double period);
uint16_t fxRange(int lo, int hi);
// A sine of the given period in frames, one second at 22050 Hz unless frames says otherwise.
std::vector<int16_t> fxSine(double period, std::size_t frames = 22050, double amplitude = 16000);

// A one-instrument XM (2 channels, one pattern) around the XI file bytes; when note is not 0,
// row 0 of channel 0 plays it with the instrument, and a key-off follows in keyOffRow (if > 0).
std::vector<uint8_t> xmAroundXi(const std::vector<uint8_t>& xi, int note = 0, int speed = 6,
                                int bpm = 125, int keyOffRow = -1);
