#include <gtest/gtest.h>

#include "receiver/ts_statistics.h"

using namespace receiver;

namespace {

TEST(TsStatistics, TheRingAveragesTheLastTicksOfTheChosenView) {
    EXPECT_EQ(RingLengthForItem(0), 16);
    EXPECT_EQ(RingLengthForItem(1), 8);
    EXPECT_EQ(RingLengthForItem(2), 2);
    EXPECT_EQ(RingLengthForItem(3), 0);

    BitrateRing ring;
    for (int i = 1; i <= 16; ++i) {
        ring.push(i * 10.0, 16);
    }
    EXPECT_DOUBLE_EQ(*ring.push(170, 16), (170 + 20 + 30 + 40 + 50 + 60 + 70 + 80 + 90 + 100 + 110 +
                                           120 + 130 + 140 + 150 + 160) /
                                              16.0);
    // Down to two: entries 0 and 1 only, whatever the index held.
    const double two = *ring.push(5, 2);
    EXPECT_DOUBLE_EQ(two, (ring.Values[0] + ring.Values[1]) / 2);
    EXPECT_LT(ring.Index, 2);
    // "Demod": the ring shows nothing.
    EXPECT_FALSE(ring.push(5, 0));
}

TEST(TsStatistics, PacketRatesAndShares) {
    // 1000 packets in 1 s: 1504 kbit/s.
    EXPECT_EQ(PacketRateKbps(1000, 1000), 1504u);
    EXPECT_EQ(PacketRateKbps(1000, 0), 0u);
    EXPECT_DOUBLE_EQ(SharePercent(50, 200, true), 25);
    EXPECT_DOUBLE_EQ(SharePercent(300, 200, true), 100);
    EXPECT_DOUBLE_EQ(SharePercent(300, 200, false), 150);
    // The smiling face from 0.5 % to 15 %, both included.
    EXPECT_TRUE(NullShareHappy(0.5));
    EXPECT_TRUE(NullShareHappy(15));
    EXPECT_FALSE(NullShareHappy(0.49));
    EXPECT_FALSE(NullShareHappy(15.01));
    // The overhead slice: the rest of the average, or 0 when the kinds cover it.
    EXPECT_DOUBLE_EQ(OverheadSlice(330.4, 200, 60, 50, 0, 60.5, 18.2, 15.1, 0), 20);
    EXPECT_DOUBLE_EQ(OverheadSlice(330.4, 200, 60, 68, 0, 60.5, 18.2, 20.6, 0), 0);
}

TEST(TsStatistics, TheDemodulatorsPacketCount) {
    // 10000 packets in 250 ms.
    EXPECT_FLOAT_EQ(*DemodPacketRate(0x00, 0x27, 0x10, false), 10000 * 0.0314321369f);
    EXPECT_FLOAT_EQ(*DemodPacketRate(0x01, 0x00, 0x00, true), 65536 * 0.010907f);
    EXPECT_FALSE(DemodPacketRate(0x80, 0x27, 0x10, false));  // overflowed
    EXPECT_FALSE(DemodPacketRate(0x00, 0x00, 0x00, false));
}

}  // namespace
