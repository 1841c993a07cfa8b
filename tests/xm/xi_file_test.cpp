// The XI header check shared by the drum probe and the writer.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

#include "scratch.h"
#include "xi_builder.h"
#include "xm/xi_file.h"

namespace {
// Key k plays sample k % samples, so with five samples key 7 plays sample 2 and the 96 keys reach
// all five. The count must be at least 1, as the remainder by 0 is undefined.
XiDesc drumKitOf(int samples) {
  std::vector<XiSampleDesc> s;
  for (int i = 0; i < samples; ++i) s.push_back(xiSample("drum" + std::to_string(i), 10));
  std::array<uint8_t, 96> keys{};
  for (int k = 0; k < 96; ++k) keys[k] = static_cast<uint8_t>(k % samples);
  return xiDrumKit("Kit", s, keys);
}

// Only the declared count is set and no sample is added to the description, so the count need not
// agree with the samples it holds.
std::vector<uint8_t> withSampleCount(uint16_t count) {
  XiDesc d;
  d.sampleCount = count;
  return buildXi(d);
}
}  // namespace

// Each file is read into a dirtied record, then the return code, the count and the raw bytes are
// compared. Code 3 marks a refusal, yet the record is still filled: 17 samples are refused and
// sampleCount() still returns 17.
TEST(XiHeader, ChecksOnlyTheIdentificationTextAndTheSampleLimit) {
  std::vector<uint8_t> lower = buildXi(xiInstrument("Piano"));
  std::memcpy(lower.data(), "extended instrument: ", 21);
  XiDesc odd = xiInstrument("Odd");
  odd.marker = 0x00;
  odd.version = 0x0999;
  odd.tracker = "Something else";
  std::vector<uint8_t> inReserved = buildXi(drumKitOf(3));
  inReserved.resize(290);  // ends within the reserved bytes, before the sample count
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int16_t code;
    uint16_t sampleCount;
  };
  // The 16 and 17 cases pin the limit from both sides; 65535 would pass as -1 if the count were
  // compared as a signed 16-bit value.
  const Case cases[] = {
      {"empty file", {}, 3, 0},
      {"lower-case identification", lower, 3, 1},
      {"only the identification", std::vector<uint8_t>(kXiIdText, kXiIdText + 21), 0, 0},
      {"other marker, version, tracker", buildXi(odd), 0, 1},
      {"ends within the reserved bytes", inReserved, 0, 0},
      {"five-sample drum kit", buildXi(drumKitOf(5)), 0, 5},
      {"sixteen samples", withSampleCount(16), 0, 16},
      {"seventeen samples", withSampleCount(17), 3, 17},
      {"65535 samples", withSampleCount(65535), 3, 65535},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("case.xi");
    writeFileBytes(path, c.bytes);
    XiHeader h;
    // The 0xEE fill makes a byte that readXiHeader neither reads nor clears show up, as in the
    // empty file, where all must end as zero.
    std::memset(h.bytes, 0xEE, sizeof h.bytes);
    ASSERT_EQ(readXiHeader(path.c_str(), h), c.code);
    EXPECT_EQ(h.sampleCount(), c.sampleCount);
    // Whatever the file holds is in the record; the bytes it lacks are zero.
    std::vector<uint8_t> expected = c.bytes;
    // The resize works both ways: it cuts a longer file to the header alone and pads the 21-byte
    // one with zeros.
    expected.resize(XiHeader::kSize, 0);
    EXPECT_EQ(std::vector<uint8_t>(h.bytes, h.bytes + XiHeader::kSize), expected);
  }
}

TEST(XiHeader, CannotOpen) {
  ScratchDir dir;
  XiHeader h;
  EXPECT_EQ(readXiHeader(dir.file("missing.xi").c_str(), h), 2);
  EXPECT_EQ(readXiHeader(dir.path().c_str(), h), 2);  // a directory
  EXPECT_EQ(readXiHeader("", h), 2);
  // A FIFO must not block the probe waiting for a writer, nor a device feed it without end.
  ASSERT_EQ(mkfifo(dir.file("fifo.xi").c_str(), 0600), 0);
  EXPECT_EQ(readXiHeader(dir.file("fifo.xi").c_str(), h), 2);
  EXPECT_EQ(readXiHeader("/dev/zero", h), 2);
}

TEST(XiHeader, ProbeKeepsTheKeyMap) {
  ScratchDir dir;
  XiDesc kit = drumKitOf(5);
  // The regular map gives key 35 sample 0 (35 % 5), so the 4 is an entry that the pattern alone
  // would not produce.
  kit.sampleMap[35] = 4;
  writeXi(dir.file("kit.xi"), kit);
  XiHeader h;
  ASSERT_EQ(readXiHeader(dir.file("kit.xi").c_str(), h), 0);
  EXPECT_TRUE(std::equal(kit.sampleMap.begin(), kit.sampleMap.end(),
                         h.bytes + XiHeader::kSampleMap));
}

// After the call the next read must be the first field of sample 0. The loop start of 7 differs
// from the length of 10, so swapped or shifted fields fail.
TEST(XiHeader, OpenXiLeavesTheReaderAtTheSampleHeaders) {
  ScratchDir dir;
  XiDesc kit = drumKitOf(2);
  kit.samples[0].loopStart = 7;
  writeXi(dir.file("kit.xi"), kit);
  ByteReader reader;
  XiHeader h;
  ASSERT_EQ(openXi(dir.file("kit.xi").c_str(), reader, h), 0);
  ASSERT_TRUE(reader.isOpen());
  EXPECT_EQ(reader.u32le(), 10u);  // length of sample 0
  EXPECT_EQ(reader.u32le(), 7u);   // its loop start
  EXPECT_TRUE(reader.ok());

  // A refusal after a successful open must also close the reader; here the file opens but its 17
  // samples exceed the limit.
  ByteReader refused;
  writeFileBytes(dir.file("bad.xi"), withSampleCount(17));
  EXPECT_EQ(openXi(dir.file("bad.xi").c_str(), refused, h), 3);
  EXPECT_FALSE(refused.isOpen());
}
