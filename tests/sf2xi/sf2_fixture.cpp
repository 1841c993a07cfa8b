/*
 * Builds SoundFont 2 banks and XM modules in memory as little-endian byte vectors. For a bank,
 * samples are pooled into one data block while their headers record positions, the zones of
 * presets and instruments are flattened into index-linked records, and everything is then nested
 * into RIFF chunks from the inside out, as a chunk's size precedes its body. Sample and instrument
 * numbers are written unchecked, so callers must pass valid ones.
 */
#include "sf2_fixture.h"

#include <cmath>
#include <cstring>

#include "platform/byte_io.h"

namespace {
void put16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& o, uint32_t v) {
  put16(o, static_cast<uint16_t>(v));
  put16(o, static_cast<uint16_t>(v >> 16));
}
// Cuts or zero-pads s to exactly n bytes; a name that fills the field gets no terminating zero.
void putName(std::vector<uint8_t>& o, const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < n; i++) o.push_back(i < s.size() ? s[i] : 0);
}
std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> o(id, id + 4);
  put32(o, static_cast<uint32_t>(body.size()));
  o.insert(o.end(), body.begin(), body.end());
  // RIFF chunks start at even offsets, but the pad is not counted: a 5-byte body says size 5 and
  // takes 14 bytes in all.
  if (body.size() % 2) o.push_back(0);
  return o;
}
std::vector<uint8_t> list(const char* type, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> body(type, type + 4);
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  return chunk("LIST", body);
}

// The bag, modulator and generator chunks of a zone list, with their terminal records.
template <typename Owner>
void zoneChunks(const std::vector<Owner>& owners, std::vector<uint8_t>& bags,
                std::vector<uint8_t>& mods, std::vector<uint8_t>& gens,
                std::vector<uint16_t>& firstBag) {
  // These count records, not bytes, and run on across owners: a zone's records end where the next
  // bag's begin.
  uint16_t bag = 0, gen = 0, mod = 0;
  for (const Owner& owner : owners) {
    firstBag.push_back(bag);
    for (std::size_t i = 0; i < owner.zones.size(); i++) {
      put16(bags, gen);
      put16(bags, mod);
      // Kept in the caller's order, so a key range must already come first and the sample or
      // instrument generator last, as SF2 requires.
      for (auto [op, amount] : owner.zones[i]) {
        put16(gens, op);
        put16(gens, amount);
        gen++;
      }
      for (const FxMod& m : i < owner.mods.size() ? owner.mods[i] : std::vector<FxMod>{}) {
        put16(mods, m.src);
        put16(mods, m.dest);
        put16(mods, static_cast<uint16_t>(m.amount));
        put16(mods, m.amtSrc);
        put16(mods, m.trans);
        mod++;
      }
      bag++;
    }
  }
  // Closes the last owner, as the terminal bag closes the last zone: owners with 1 and 3 zones
  // give 0, 1, 4.
  firstBag.push_back(bag);
  put16(bags, gen);
  put16(bags, mod);
  mods.insert(mods.end(), 10, 0);
  gens.insert(gens.end(), 4, 0);
}
}  // namespace

// The low key goes in the low byte: 60 to 127 gives 0x7F3C.
uint16_t fxRange(int lo, int hi) { return static_cast<uint16_t>(lo | (hi << 8)); }

// The phase starts at 0 and period may be fractional; a loop is seamless only over whole periods.
// Keep amplitude within 32767, as nothing clamps it.
std::vector<int16_t> fxSine(double period, std::size_t frames, double amplitude) {
  std::vector<int16_t> d(frames);
  for (std::size_t i = 0; i < frames; i++) {
    d[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * i / period)));
  }
  return d;
}

std::vector<uint8_t> buildSf2(const FxBank& b) {
  std::vector<uint8_t> smpl, shdr;
  uint32_t pos = 0;
  for (const FxSample& s : b.samples) {
    if (!s.ogg.empty()) {
      uint32_t at = static_cast<uint32_t>(smpl.size());
      smpl.insert(smpl.end(), s.ogg.begin(), s.ogg.end());
      putName(shdr, s.name, 20);
      put32(shdr, at);
      put32(shdr, at + static_cast<uint32_t>(s.ogg.size()));
      put32(shdr, s.loopStart);
      put32(shdr, s.loopEnd);
      put32(shdr, s.rate);
      shdr.push_back(static_cast<uint8_t>(s.root));
      shdr.push_back(static_cast<uint8_t>(static_cast<int8_t>(s.correction)));
      put16(shdr, s.link);
      put16(shdr, static_cast<uint16_t>(s.type | 0x10));
      continue;
    }
    pos = static_cast<uint32_t>(smpl.size() / 2);
    for (int16_t v : s.data) put16(smpl, static_cast<uint16_t>(v));
    // SF2 asks for 46 zero frames after a sample, so that interpolation past its end does not read
    // the next one. After a first sample of 4000 frames, the second starts at 4046.
    for (int i = 0; i < 46; i++) put16(smpl, 0);
    putName(shdr, s.name, 20);
    put32(shdr, pos);
    put32(shdr, pos + static_cast<uint32_t>(s.data.size()));
    put32(shdr, pos + s.loopStart);
    put32(shdr, pos + s.loopEnd);
    put32(shdr, s.rate);
    shdr.push_back(static_cast<uint8_t>(s.root));
    shdr.push_back(static_cast<uint8_t>(static_cast<int8_t>(s.correction)));
    put16(shdr, s.link);
    put16(shdr, s.type);
  }
  // Fills a whole 46-byte sample header: the name, then zeros.
  putName(shdr, "EOS", 46);

  std::vector<uint8_t> pbag, pmod, pgen, ibag, imod, igen;
  std::vector<uint16_t> pFirst, iFirst;
  zoneChunks(b.presets, pbag, pmod, pgen, pFirst);
  zoneChunks(b.instruments, ibag, imod, igen, iFirst);
  std::vector<uint8_t> phdr, inst;
  // One pass beyond the last preset writes the terminal record, whose bag index gives that
  // preset's zones their end.
  for (std::size_t i = 0; i <= b.presets.size(); i++) {
    bool end = i == b.presets.size();
    putName(phdr, end ? "EOP" : b.presets[i].name, 20);
    put16(phdr, end ? 0 : b.presets[i].program);
    put16(phdr, end ? 0 : b.presets[i].bank);
    put16(phdr, pFirst[i]);
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
  }
  for (std::size_t i = 0; i <= b.instruments.size(); i++) {
    putName(inst, i == b.instruments.size() ? "EOI" : b.instruments[i].name, 20);
    put16(inst, iFirst[i]);
  }
  std::vector<uint8_t> ifil;
  put16(ifil, b.version);
  put16(ifil, 1);
  std::vector<uint8_t> body = {'s', 'f', 'b', 'k'};
  for (const auto& part :
       {list("INFO", {chunk("ifil", ifil), chunk("isng", {'E', 'M', 'U', '8', '0', '0', '0', 0}),
                      chunk("INAM", {'t', 'e', 's', 't', 0, 0})}),
        list("sdta", {chunk("smpl", smpl)}),
        list("pdta", {chunk("phdr", phdr), chunk("pbag", pbag), chunk("pmod", pmod),
                      chunk("pgen", pgen), chunk("inst", inst), chunk("ibag", ibag),
                      chunk("imod", imod), chunk("igen", igen), chunk("shdr", shdr)})}) {
    body.insert(body.end(), part.begin(), part.end());
  }
  return chunk("RIFF", body);
}

std::vector<uint8_t> xmAroundXi(const std::vector<uint8_t>& xi, int note, int speed, int bpm,
                                int keyOffRow) {
  std::vector<uint8_t> o;
  putName(o, "Extended Module: ", 17);
  putName(o, "test", 20);
  o.push_back(0x1A);
  putName(o, "sf2xi test", 20);
  put16(o, 0x0104);
  // The header size counts from this field: 4 + 8 x 2 + 256 order bytes.
  put32(o, 276);
  put16(o, 1);  // song length
  put16(o, 0);  // restart
  put16(o, 2);  // channels
  put16(o, 1);  // patterns
  put16(o, 1);  // instruments
  put16(o, 1);  // linear frequencies
  put16(o, static_cast<uint16_t>(speed));
  put16(o, static_cast<uint16_t>(bpm));
  o.insert(o.end(), 256, 0);
  // The pattern: every cell empty but the note and its key-off in channel 0.
  std::vector<uint8_t> cells;
  // 64 rows of 2 channels, so channel 0 of row r is cell 2r. A packed cell starts with 0x80 plus a
  // bit for each field that follows: 0x83 note and instrument, 0x81 note alone (97 is key-off). A
  // keyOffRow above 63 matches no cell.
  for (int cell = 0; cell < 128; cell++) {
    if (cell == 0 && note != 0) {
      cells.insert(cells.end(), {0x83, static_cast<uint8_t>(note), 1});
    } else if (note != 0 && keyOffRow > 0 && cell == 2 * keyOffRow) {
      cells.insert(cells.end(), {0x81, 97});
    } else {
      cells.push_back(0x80);
    }
  }
  put32(o, 9);
  o.push_back(0);
  put16(o, 64);
  put16(o, static_cast<uint16_t>(cells.size()));
  o.insert(o.end(), cells.begin(), cells.end());
  // The instrument: its header from the XI header, then the XI's sample headers and data.
  uint16_t samples = get16le(xi.data() + 296);
  // 4 + 22 name + 1 + 2 + 4 + 208 + 22 = 263. The 208 bytes from the XI's offset 66, key map to
  // fadeout, have the same layout in an XM.
  put32(o, 263);
  o.insert(o.end(), xi.begin() + 21, xi.begin() + 43);
  o.push_back(0);
  put16(o, samples);
  put32(o, 40);
  o.insert(o.end(), xi.begin() + 66, xi.begin() + 274);
  o.insert(o.end(), 22, 0);
  o.insert(o.end(), xi.begin() + 298, xi.end());
  return o;
}

// The loop is 2000 frames, so period should divide that: 50 gives 40 whole cycles, while other
// periods jump at the seam.
std::vector<uint8_t> loopedToneBank(double period) {
  FxBank b;
  FxSample s;
  s.data = fxSine(period, 4000);
  s.loopStart = 1000;
  s.loopEnd = 3000;
  b.samples = {s};
  b.instruments = {FxInstrument{"tone", {{{54, 1}, {53, 0}}}}};
  b.presets = {FxPreset{"Piano", 0, 0, {{{41, 0}}}}, FxPreset{"Standard", 0, 128, {{{41, 0}}}}};
  return buildSf2(b);
}
