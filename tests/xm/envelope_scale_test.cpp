// The EnvelopeTiming extension's scaling of an instrument's envelopes and fadeout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "xm/envelope_scale.h"

namespace {
XiHeader withEnvelopes(const std::vector<int>& vol, const std::vector<int>& pan, int fadeout) {
  XiHeader xi;
  std::memset(xi.bytes, 0, sizeof xi.bytes);
  for (std::size_t i = 0; i < vol.size(); ++i) {
    put16le(xi.bytes + XiHeader::kVolEnv + 4 * i, static_cast<uint16_t>(vol[i]));
    put16le(xi.bytes + XiHeader::kVolEnv + 4 * i + 2, 64);
  }
  for (std::size_t i = 0; i < pan.size(); ++i) {
    put16le(xi.bytes + XiHeader::kPanEnv + 4 * i, static_cast<uint16_t>(pan[i]));
  }
  xi.bytes[XiHeader::kVolPoints] = static_cast<uint8_t>(vol.size());
  xi.bytes[XiHeader::kPanPoints] = static_cast<uint8_t>(pan.size());
  put16le(xi.bytes + XiHeader::kFadeout, static_cast<uint16_t>(fadeout));
  return xi;
}

std::vector<int> ticks(const XiHeader& xi, std::size_t at, int points) {
  std::vector<int> out;
  for (int i = 0; i < points; ++i) out.push_back(get16le(xi.bytes + at + 4 * i));
  return out;
}
}  // namespace

TEST(EnvelopeScale, TicksAndFadeoutBetweenTwoTickRates) {
  struct Case {
    double factor;
    std::vector<int> vol, pan;
    int fadeout;
    std::vector<int> wantVol, wantPan;
    int wantFadeout;
  } cases[] = {
      // A set built for 32 Hz in a module of BPM 160 (64 Hz): twice the ticks, half the fadeout.
      {2.0, {0, 10, 25, 300}, {0, 7}, 1000, {0, 20, 50, 600}, {0, 14}, 500},
      // 64 Hz into 32 Hz: halved; points that meet stay one tick apart, the fadeout caps at 0xFFF.
      {0.5, {0, 1, 2, 3, 40}, {}, 4000, {0, 1, 2, 3, 20}, {}, 0xFFF},
      {0.25, {0, 30}, {}, 1, {0, 8}, {}, 4},
      // Far beyond 16 bits the ticks stay ascending at the top; a fadeout of 0 stays 0.
      {3.0, {0, 30000, 40000}, {}, 0, {0, 65535, 65535}, {}, 0},
      {1.0, {0, 5}, {}, 77, {0, 5}, {}, 77},
      // A fadeout at the largest value stood for a faster fade than it could say: it stays.
      {2.65, {0, 4}, {}, 0xFFF, {0, 11}, {}, 0xFFF},
  };
  for (const Case& c : cases) {
    XiHeader xi = withEnvelopes(c.vol, c.pan, c.fadeout);
    scaleEnvelopes(xi, c.factor);
    std::vector<int> vol = ticks(xi, XiHeader::kVolEnv, static_cast<int>(c.vol.size()));
    EXPECT_EQ(vol, c.wantVol) << c.factor;
    EXPECT_EQ(ticks(xi, XiHeader::kPanEnv, static_cast<int>(c.pan.size())), c.wantPan);
    EXPECT_EQ(get16le(xi.bytes + XiHeader::kFadeout), c.wantFadeout) << c.factor;
    EXPECT_EQ(get16le(xi.bytes + XiHeader::kVolEnv + 2), 64);  // values are left alone
  }
}
