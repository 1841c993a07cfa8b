// The converter's state before any pass: the module header image and the effect queues.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "song.h"

TEST(ConvState, HeaderBeforeConversion) {
  Song song(4);
  song.patterns(3);
  std::memcpy(song.midi->songName, "A Song", 6);
  const uint8_t* h = song.conv().header.bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h), 17), "Extended Module: ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 17), 20),
            std::string("A Song") + std::string(14, '\0'));
  EXPECT_EQ(h[37], 0x1A);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 38), 20),
            std::string("Converted by TOLVAN") + '\0');
  EXPECT_EQ(song.headerField(58), 0x0104);
  EXPECT_EQ(get32le(h + 60), 276u);
  EXPECT_EQ(song.headerField(64), 3);
  EXPECT_EQ(song.headerField(70), 3);
  EXPECT_EQ(song.headerField(74), 1);
  for (std::size_t offset : {66, 68, 72, 76, 78}) EXPECT_EQ(song.headerField(offset), 0) << offset;
  for (int i = 0; i < 256; ++i) EXPECT_EQ(h[80 + i], 0);
}

TEST(ConvState, FullSongNameIsNotTerminated) {
  Song song(2);
  std::memcpy(song.midi->songName, "ABCDEFGHIJKLMNOPQRST", 20);
  const uint8_t* h = song.conv().header.bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h + 17), 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(h[37], 0x1A);
}

TEST(ConvState, EffectQueue) {
  EffectQueue q{};
  for (int i = 1; i <= 11; ++i) q.append(8, static_cast<int16_t>(i));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(q.slots[i].value, i + 1);  // the eleventh is lost
  q.pop();
  EXPECT_EQ(q.slots[0].value, 2);
  EXPECT_EQ(q.slots[8].value, 10);
  EXPECT_EQ(q.slots[9].type, 0);
  q.clear();
  q.pop();  // popping an empty queue leaves it empty
  for (const QueuedEffect& s : q.slots) EXPECT_EQ(s.type, 0);
}

// A damaged settings value never makes the pass index past its 32 channel states.
TEST(ConvState, ChannelSettingOutOfRange) {
  Song song(40);
  song.instrument(0).program(0, 0, 1, 0).noteOn(0, 0, 1, 60);
  ASSERT_TRUE(song.convert());
  EXPECT_EQ(song.headerField(XmModuleHeader::kChannels), 32);
  EXPECT_EQ(song.cell(0, 0, 0)[0], 61);
}
