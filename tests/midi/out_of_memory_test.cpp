// Running out of memory while loading: every allocation of a load is made to fail in turn, and
// the load must then end with code 9, release what it holds and leave a grid that can be freed.
#include <atomic>
#include <cstdlib>
#include <new>

#include "midi_test_util.h"

// The replacements below pair operator new with free on purpose; the compiler cannot tell.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
// The number of allocations still allowed before one fails; negative: none fails.
std::atomic<long> allocationsLeft{-1};
}  // namespace

void* operator new(std::size_t n) {
  if (allocationsLeft.load() >= 0 && allocationsLeft.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST_F(MidiTest, EveryFailedAllocationEndsTheLoadWithCode9) {
  std::string path = dir.file("song.mid");
  smf::sequencerStyleSong().write(path);
  int failures = 0;
  for (long k = 0;; ++k) {
    ASSERT_LT(k, 10000) << "the load never succeeded";
    auto m = std::make_unique<MIDIfile>(*settings);
    allocationsLeft = k;
    bool ok = m->load(path.c_str());
    bool failed = allocationsLeft.load() < 0;
    allocationsLeft = -1;
    if (!failed) {
      ASSERT_TRUE(ok) << midiErrorText();  // the k-th allocation was never reached
      EXPECT_EQ(m->stats->notes, 8u);
      break;
    }
    ++failures;
    ASSERT_FALSE(ok) << "allocation " << k;
    ASSERT_EQ(midiError(), kMidiNoMemory);
    EXPECT_STREQ(midiErrorText(), "There is not enough memory to read the MIDI file");
    EXPECT_LE(blockListLength(*m), m->patternCount());
  }
  EXPECT_GT(failures, 10);
}
