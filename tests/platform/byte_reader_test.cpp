// The byte reader's moves over data it does not read: within its buffer and far beyond it, up
// to the end of the file and past it, and the offset it reports for copying.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "platform/byte_io.h"

TEST(ByteReader, SkipsWithinAndBeyondItsBufferAndFailsPastTheEnd) {
  ScratchDir dir;
  std::vector<uint8_t> bytes(100000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
  writeFileBytes(dir.file("data.bin"), bytes);
  struct Case {
    const char* name;
    uint64_t skip;  // after reading byte 0
    bool ok;
  };
  const Case cases[] = {
      {"within the buffer", 100, true},
      {"beyond the buffer", 60000, true},
      {"to the last byte", bytes.size() - 2, true},
      {"to the end", bytes.size() - 1, true},
      {"one past the end", bytes.size(), false},
      {"far past the end", 1ull << 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r;
    ASSERT_TRUE(r.open(dir.file("data.bin").c_str()));
    EXPECT_EQ(r.u8(), bytes[0]);
    EXPECT_EQ(r.offset(), 1u);
    r.skip(c.skip);
    EXPECT_EQ(r.ok(), c.ok);
    if (!c.ok) continue;
    uint64_t at = 1 + c.skip;
    EXPECT_EQ(r.offset(), at);
    if (at < bytes.size()) {
      EXPECT_EQ(r.u8(), bytes[at]);
    } else {
      EXPECT_TRUE(r.atEnd());
      EXPECT_TRUE(r.ok());
    }
  }
}
