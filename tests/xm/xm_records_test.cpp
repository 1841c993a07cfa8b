// The XM pattern and instrument headers and the cell packing, against literal bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "xi_builder.h"
#include "xm/xm_records.h"

using Bytes = std::vector<uint8_t>;

// A packed cell starts with 0x80 plus one bit per field present: 1 note, 2 instrument, 4 volume, 8
// effect, 16 parameter. A full cell drops that byte and starts with its note, which is below 0x80
// and so cannot be taken for flags.
TEST(CellPacking, Forms) {
  struct Case {
    const char* name;
    PatternCell cell;
    Bytes packed;
  };
  // Parameters are held one too high so that 0 can mean "none". Effect 8 with 0x81 gives 0x80 + 8
  // + 16 = 0x98, then 8 and 0x80, while a stored 1 is written as an explicit 0.
  const Case cases[] = {
      {"empty", {0, 0, 0, 0, 0}, {0x80}},
      {"note only", {61, 0, 0, 0, 0}, {0x81, 61}},
      {"key-off", {97, 0, 0, 0, 0}, {0x81, 97}},
      {"all five fields", {61, 1, 0x4F, 8, 129}, {61, 1, 0x4F, 8, 128}},
      {"all five, parameter 0", {1, 1, 0x10, 1, 1}, {1, 1, 0x10, 1, 0}},
      {"panning effect alone", {0, 0, 0, 8, 0x81}, {0x98, 0x08, 0x80}},
      {"stored parameter 1", {0, 0, 0, 0, 1}, {0x90, 0x00}},
      {"parameter 254", {0, 0, 0, 15, 255}, {0x98, 15, 254}},
      {"instrument and effect", {0, 3, 0, 15, 0}, {0x8A, 3, 15}},
      {"note, instrument, volume", {49, 2, 0x50, 0, 0}, {0x87, 49, 2, 0x50}},
      {"volume column alone", {0, 0, 0xC8, 0, 0}, {0x84, 0xC8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t out[8];
    // The longest form takes five bytes, so out[n] stays inside the eight-byte buffer for every
    // case.
    std::memset(out, 0xEE, sizeof out);
    std::size_t n = packCell(c.cell, out);
    EXPECT_EQ(Bytes(out, out + n), c.packed);
    EXPECT_EQ(out[n], 0xEE);  // nothing written past the cell
  }
}

TEST(CellPacking, EmptyPatternIsOneFlagBytePerCell) {
  std::vector<PatternCell> cells(64 * 6);
  Bytes out(kMaxPackedPattern, 0);
  std::size_t n = packPattern(cells.data(), 6, 6, out.data());
  EXPECT_EQ(n, 384u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 384), Bytes(384, 0x80));
}

TEST(CellPacking, RowsInOrderThenChannels) {
  // Rows are 3 cells wide, of which 2 are packed: the third is never read.
  std::vector<PatternCell> cells(64 * 3, PatternCell{5, 5, 5, 5, 5});
  // The third column keeps its fives, so a packer that took the row width for the channel count
  // would emit extra full cells.
  for (int r = 0; r < 64; ++r) cells[r * 3] = cells[r * 3 + 1] = PatternCell{};
  cells[0] = PatternCell{10, 0, 0, 0, 0};
  cells[1] = PatternCell{0, 2, 0, 0, 0};
  cells[63 * 3 + 1] = PatternCell{0, 0, 0x20, 0, 0};
  Bytes out(kMaxPackedPattern, 0);
  std::size_t n = packPattern(cells.data(), 2, 3, out.data());
  Bytes expected = {0x81, 10, 0x82, 2};
  // Of the 128 packed cells three are filled, leaving 125 empty ones: rows 1 to 62 give 62 * 2,
  // and the first channel of row 63 gives one more.
  expected.insert(expected.end(), 62 * 2 + 1, 0x80);
  expected.insert(expected.end(), {0x84, 0x20});
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(n)), expected);
}

// Every combination of set fields (and parameter bytes at both ends of their range), spread
// over rows of a pattern whose cell array is exactly as large as its cells, packed cell by cell
// and as a whole: the two must agree byte for byte.
TEST(CellPacking, PatternPacksEachCellAsItsOwn) {
  const uint8_t values[][5] = {{61, 1, 0x4F, 8, 1}, {97, 255, 0xFF, 33, 255}, {1, 2, 0x10, 1, 2}};
  std::vector<PatternCell> cells(64 * 5);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    unsigned fields = static_cast<unsigned>(i * 7 % 32);
    if (i / 5 % 4 == 3) fields = 0;  // a quarter of the rows stay empty
    const uint8_t* v = values[i % 3];
    uint8_t bytes[5];
    for (int f = 0; f < 5; ++f) bytes[f] = fields >> f & 1u ? v[f] : 0;
    cells[i] = PatternCell{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]};
  }
  Bytes expected;
  for (const PatternCell& c : cells) {
    uint8_t one[8];
    expected.insert(expected.end(), one, one + packCell(c, one));
  }
  Bytes out(kMaxPackedPattern, 0);
  std::size_t n = packPattern(cells.data(), 5, 5, out.data());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(n)), expected);
}

// Every cell has all five fields, the longest form, so 64 * 32 * 5 = 10240 bytes is the most a
// 32-channel pattern can need.
TEST(CellPacking, FullPatternOf32ChannelsFitsTheWorkBuffer) {
  std::vector<PatternCell> cells(64 * 32, PatternCell{49, 1, 0x40, 8, 0x81});
  Bytes out(kMaxPackedPattern, 0);
  EXPECT_EQ(packPattern(cells.data(), 32, 32, out.data()), 10240u);
}

TEST(XmRecords, PatternHeader) {
  XmPatternHeader h = makePatternHeader(384);
  // The size is stored low byte first: 384 is 0x0180, hence 0x80, 0x01 at offsets 7 and 8.
  EXPECT_EQ(Bytes(h.bytes, h.bytes + 9), (Bytes{9, 0, 0, 0, 0, 64, 0, 0x80, 0x01}));
}

TEST(XmRecords, InstrumentHeaderFromXi) {
  XiDesc d = xiInstrument("Grand Piano");
  d.sampleCount = 3;
  d.vibDepth = 9;
  d.fadeout = 0x1234;
  Bytes xi = buildXiHeader(d);
  for (std::size_t i = 274; i < 296; ++i) xi[i] = 0xEE;  // reserved bytes are not copied
  XiHeader header;
  std::memcpy(header.bytes, xi.data(), XiHeader::kSize);
  XmInstrumentHeader h = makeInstrumentHeader(header);

  Bytes expected(263, 0);
  expected[0] = 0x07;  // 263
  expected[1] = 0x01;
  std::memcpy(expected.data() + 4, "Grand Piano", 11);
  expected[27] = 3;
  expected[29] = 40;
  // The 208 bytes from the key map to the fadeout move as one block, XI offset 66 to offset 33.
  // Offset 270 thus lands at 237, and the bytes from 241 to 262 stay zero.
  std::memcpy(expected.data() + 33, xi.data() + 66, 208);
  EXPECT_EQ(Bytes(h.bytes, h.bytes + 263), expected);
  EXPECT_EQ(h.bytes[33 + 270 - 66], 9);           // vibrato depth in the body
  EXPECT_EQ(get16le(h.bytes + 33 + 272 - 66), 0x1234);  // fadeout ends the body
}
