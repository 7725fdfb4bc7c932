#include <gtest/gtest.h>

#include "receiver/ts/ts_statistics.h"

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

namespace {

TEST(TsStatistics, TheDemodViewShowsOnlyRatesNearTheOneTheFecImplies) {
    // 1504 kbit/s implied: packet rates strictly between 250 and 1250 are shown.
    struct Case {
        std::optional<float> rate;
        bool demodView, countingPackets;
        std::optional<double> shown;
    };
    const Case cases[] = {
        {1000.0f, true, true, 1504.0},
        {250.0f, true, true, std::nullopt},  // a quarter: the count caught a change
        {251.0f, true, true, 251 * 1.504},
        {1249.0f, true, true, 1249 * 1.504},
        {1250.0f, true, true, std::nullopt},
        {1000.0f, false, true, std::nullopt},  // another view is chosen
        {1000.0f, true, false, std::nullopt},  // the counter counts errors, not packets
        {std::nullopt, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto shown = DemodBitrateToShow(c.rate, c.demodView, c.countingPackets, 1504);
        ASSERT_EQ(shown.has_value(), c.shown.has_value()) << c.rate.value_or(-1);
        if (shown) {
            EXPECT_NEAR(*shown, *c.shown, 1e-3);
        }
    }
}

// Ticks of 100 ms carrying 1250 bytes (100 kbit/s), with packet counters that grow by what a
// test asks for each tick.
class StatisticsTicks : public ::testing::Test {
  protected:
    TsStatisticsInputs in;
    TsStatistics stats;
    std::uint64_t nullsPerTick = 10, videosPerTick = 40, audiosPerTick = 5;

    void SetUp() override {
        in.BytesThisTick = 1250;
        in.TickPeriodMs = 100;
        in.RingLength = 2;
        in.AudioCounted = true;
    }

    TsStatisticsTick tick() {
        in.NowMs += 100;
        in.TotalBytes += in.BytesThisTick;
        in.Nulls += nullsPerTick;
        in.Videos += videosPerTick;
        in.Audios += audiosPerTick;
        const TsStatisticsTick out = TsStatisticsStep(stats, in);
        in.AverageSinceStart = out.AverageSinceStart;
        return out;
    }
};

TEST_F(StatisticsTicks, CountingStartsOnTheThirdTickWithDataAndSharesComeEveryFourth) {
    EXPECT_FALSE(tick().JustStarted);
    EXPECT_FALSE(tick().JustStarted);
    const TsStatisticsTick third = tick();
    EXPECT_TRUE(third.JustStarted);
    EXPECT_TRUE(stats.StatsStarted);
    EXPECT_EQ(stats.NullPacketSnapshot, 30u);
    EXPECT_FALSE(third.Rates);
    // The ring only turns once started.
    EXPECT_FALSE(third.RingAverage);

    const TsStatisticsTick fourth = tick();
    EXPECT_FALSE(fourth.JustStarted);
    ASSERT_TRUE(fourth.RingAverage);
    ASSERT_TRUE(fourth.Rates);
    ASSERT_TRUE(fourth.Shares);
    EXPECT_DOUBLE_EQ(fourth.AverageSinceStart, 100);
    // 10 packets in 100 ms: 150 kbit/s, capped at 100 % of the 100 kbit/s since the start.
    EXPECT_EQ(fourth.Rates->ElapsedMs, 100u);
    EXPECT_EQ(fourth.Rates->Null, 150u);
    EXPECT_EQ(fourth.Rates->Video, 601u);
    EXPECT_EQ(fourth.Rates->Audio, 75u);
    EXPECT_DOUBLE_EQ(fourth.Shares->Null, 100);
    EXPECT_DOUBLE_EQ(fourth.Shares->Audio, 75);
    EXPECT_FALSE(fourth.Shares->NullHappy);

    for (int i = 5; i <= 7; ++i) {
        EXPECT_FALSE(tick().Rates) << i;
    }
    const TsStatisticsTick eighth = tick();
    ASSERT_TRUE(eighth.Rates);
    EXPECT_EQ(eighth.Rates->ElapsedMs, 500u);
    EXPECT_EQ(eighth.Rates->NullPackets, 50u);
}

TEST_F(StatisticsTicks, TicksWithoutTimeOrDataNeverStartTheCounting) {
    in.TickPeriodMs = 0;
    for (int i = 0; i < 8; ++i) {
        const TsStatisticsTick out = tick();
        EXPECT_FALSE(out.JustStarted);
        EXPECT_FALSE(out.Rates);
    }
    EXPECT_EQ(stats.InstantBitrate, 0);
    in.TickPeriodMs = 100;
    in.BytesThisTick = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(tick().JustStarted);
    }
}

TEST_F(StatisticsTicks, CountersStillAtZeroTakeTheSnapshotsAgainNextTick) {
    nullsPerTick = videosPerTick = 0;
    tick();
    tick();
    EXPECT_TRUE(tick().JustStarted);
    // Nothing counted yet: the start is taken again rather than rates from nothing.
    EXPECT_TRUE(tick().JustStarted);
    videosPerTick = 40;
    EXPECT_TRUE(tick().JustStarted);
    EXPECT_NE(stats.VideoPacketSnapshot, 0u);
    EXPECT_FALSE(tick().JustStarted);
}

TEST_F(StatisticsTicks, TheMillisecondTickWrappingNeitherDividesByZeroNorGoesNegative) {
    in.NowMs = 0xFFFFFF00u - 300;
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    ASSERT_TRUE(stats.StatsStarted);
    ASSERT_EQ(stats.StatsStartTime, 0xFFFFFF00u);
    const std::int64_t startBytes = stats.StatsStartBytes;
    // The clock wraps: the time since the start goes on over the wrap...
    in.NowMs = 0x100 - 100;
    const TsStatisticsTick wrapped = tick();
    EXPECT_DOUBLE_EQ(wrapped.AverageSinceStart,
                     double(in.TotalBytes - startBytes) * 8 / (0xFFu + 0x100u));
    // ...while the packet rates wait for the next start rather than use a negative time.
    EXPECT_FALSE(wrapped.Rates);

    // No time since the start: the last average stays.
    TsStatistics same = stats;
    same.StatsStartTime = in.NowMs + 100;
    in.AverageSinceStart = 42;
    TsStatisticsInputs next = in;
    next.NowMs += 100;
    EXPECT_DOUBLE_EQ(TsStatisticsStep(same, next).AverageSinceStart, 42);
}

TEST_F(StatisticsTicks, NoSharesWithoutARateSinceTheStartAndNoAudioWhenItIsNotCounted) {
    in.AudioCounted = false;
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    // The bytes since the start did not grow (the total was reset by another view).
    in.TotalBytes = stats.StatsStartBytes - in.BytesThisTick;
    const TsStatisticsTick fourth = tick();
    ASSERT_TRUE(fourth.Rates);
    EXPECT_LE(fourth.AverageSinceStart, 0);
    EXPECT_FALSE(fourth.Shares);
    EXPECT_EQ(fourth.Rates->Audio, 0u);

    for (int i = 0; i < 3; ++i) {
        tick();
    }
    in.TotalBytes += 100000;
    const TsStatisticsTick eighth = tick();
    ASSERT_TRUE(eighth.Shares);
    EXPECT_EQ(eighth.Rates->Audio, 0u);
    EXPECT_EQ(eighth.Shares->Audio, 0);
}

TEST_F(StatisticsTicks, StoppingTheCountingClearsItAndTheNextStartWaitsAgain) {
    for (int i = 0; i < 4; ++i) {
        tick();
    }
    ASSERT_TRUE(stats.StatsStarted);
    in.Counting = false;
    const TsStatisticsTick stopped = tick();
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_FALSE(stopped.Rates);
    EXPECT_FALSE(stats.StatsStarted);
    EXPECT_EQ(stats.TicksWithData, 0u);
    EXPECT_EQ(stats.NullPacketSnapshot, 0u);
    in.Counting = true;
    EXPECT_FALSE(tick().JustStarted);
    EXPECT_FALSE(tick().JustStarted);
    EXPECT_TRUE(tick().JustStarted);
}

}  // namespace

namespace {

TEST(TsStatistics, OnlyTheDemodViewTurnsTheErrorCounterIntoAPacketCounter) {
    struct Case {
        int viewItem;
        bool dvbS2;
        bool demod;
        std::optional<int> dvbs, dvbs2;
        int events;
    };
    const Case cases[] = {
        {3, false, true, 15, 15, 7},
        {3, true, true, 15, 15, 7},
        {0, false, false, 1, std::nullopt, 0},
        {2, true, false, std::nullopt, 2, 1},
        {-1, false, false, 1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const ErrorCountingChoice got = ErrorCountingForView(c.viewItem, c.dvbS2);
        EXPECT_EQ(got.DemodView, c.demod) << c.viewItem << c.dvbS2;
        EXPECT_EQ(got.DvbsTypeItem, c.dvbs) << c.viewItem << c.dvbS2;
        EXPECT_EQ(got.Dvbs2TypeItem, c.dvbs2) << c.viewItem << c.dvbS2;
        EXPECT_EQ(got.EventsItem, c.events) << c.viewItem << c.dvbS2;
    }
}

}  // namespace
