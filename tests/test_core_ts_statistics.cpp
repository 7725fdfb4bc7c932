// The TS bitrate and PID statistics the receiver core decides from the reader's counters and
// keeps from one tick to the next, without a window: over a run of ticks they are what the plain
// decision gives with the state kept by hand, through resets sent between the ticks, a counter
// that went back to 0 and the counting switched off.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/measurements/tick_period.h"
#include "receiver/receiver_core.h"
#include "receiver/ts/ts_statistics.h"
#include "sim/sim_library.h"
#include "stream/ts_parser.h"
#include "stream/ts_reader.h"
#include "tests/sim_fixture.h"

namespace {

using receiver::ReceiverCore;
using Change = receiver::ReceiverCore::TsStatisticsChange;

// The core with the reader's counters handed to it; no board is opened, so a tick's chip reads
// fail at once and only its statistics matter.
struct CoreWithCounters {
    explicit CoreWithCounters(ReceiverCore::Mode mode = ReceiverCore::Mode::Inline)
        : library(kvtest::nimScenario("1")), core(library, boxes, clock, mode) {
        core.setTsCounters(&counters);
    }

    sim::SimLibrary library;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    ReceiverCore core;
    stream::TsReaderState counters;
};

// One tick of the script: what the reader counted by then, and what the window sent before it.
struct Tick {
    std::int64_t totalBytes = 0;
    std::uint64_t nulls = 0, fnulls = 0, videos = 0, audios = 0;
    bool counting = true;
    std::optional<Change> before;
    std::optional<double> averageBefore;
};

// The same ticks through the plain decision, the state kept here the way the window kept it.
struct Reference {
    receiver::TsStatistics stats;
    receiver::TickBytes bytes;
    double average = 0;

    void apply(Change change) {
        switch (change) {
            case Change::Clear:
                stats.clear();
                break;
            case Change::StopCounting:
                stats.StatsStarted = false;
                break;
            case Change::ResetBytes:
                bytes.reset();
                break;
        }
    }
    receiver::TsStatisticsTick step(const Tick& t, const receiver::TsStatisticsRequest& q,
                                    bool audioSelected, std::int32_t& bytesThisTick) {
        receiver::TsStatisticsInputs in;
        bytesThisTick = bytes.take(t.totalBytes);
        in.BytesThisTick = bytesThisTick;
        in.TickPeriodMs = q.TickPeriodMs;
        in.Counting = t.counting;
        if (t.counting) {
            in.NowMs = q.NowMs;
            in.TotalBytes = t.totalBytes;
            in.RingLength = q.RingLength;
            in.Nulls = t.nulls;
            in.FNulls = t.fnulls;
            in.Videos = t.videos;
            in.Audios = t.audios;
            in.AudioCounted = audioSelected && q.AudioPidFound;
        }
        in.AverageSinceStart = average;
        const receiver::TsStatisticsTick out = receiver::TsStatisticsStep(stats, in);
        average = out.AverageSinceStart;
        return out;
    }
};

void expectSame(const receiver::TsStatisticsTick& got, const receiver::TsStatisticsTick& want,
                const receiver::TsStatistics& gotStats, const receiver::TsStatistics& wantStats) {
    EXPECT_EQ(got.Stopped, want.Stopped);
    EXPECT_DOUBLE_EQ(got.AverageSinceStart, want.AverageSinceStart);
    EXPECT_EQ(got.RingAverage, want.RingAverage);
    EXPECT_EQ(got.JustStarted, want.JustStarted);
    ASSERT_EQ(got.Rates.has_value(), want.Rates.has_value());
    if (got.Rates) {
        EXPECT_EQ(got.Rates->NullPackets, want.Rates->NullPackets);
        EXPECT_EQ(got.Rates->ElapsedMs, want.Rates->ElapsedMs);
        EXPECT_EQ(got.Rates->Null, want.Rates->Null);
        EXPECT_EQ(got.Rates->FNull, want.Rates->FNull);
        EXPECT_EQ(got.Rates->Video, want.Rates->Video);
        EXPECT_EQ(got.Rates->Audio, want.Rates->Audio);
    }
    ASSERT_EQ(got.Shares.has_value(), want.Shares.has_value());
    if (got.Shares) {
        EXPECT_DOUBLE_EQ(got.Shares->Null, want.Shares->Null);
        EXPECT_DOUBLE_EQ(got.Shares->FNull, want.Shares->FNull);
        EXPECT_DOUBLE_EQ(got.Shares->Video, want.Shares->Video);
        EXPECT_DOUBLE_EQ(got.Shares->Audio, want.Shares->Audio);
        EXPECT_EQ(got.Shares->NullHappy, want.Shares->NullHappy);
        EXPECT_DOUBLE_EQ(got.Shares->Overhead, want.Shares->Overhead);
    }
    EXPECT_EQ(gotStats.StatsStarted, wantStats.StatsStarted);
    EXPECT_EQ(gotStats.StatsStartTime, wantStats.StatsStartTime);
    EXPECT_EQ(gotStats.StatsStartBytes, wantStats.StatsStartBytes);
    EXPECT_EQ(gotStats.TicksWithData, wantStats.TicksWithData);
    EXPECT_EQ(gotStats.NullPacketSnapshot, wantStats.NullPacketSnapshot);
    EXPECT_EQ(gotStats.VideoPacketSnapshot, wantStats.VideoPacketSnapshot);
    EXPECT_EQ(gotStats.PidSnapshotTime, wantStats.PidSnapshotTime);
    EXPECT_DOUBLE_EQ(gotStats.InstantBitrate, wantStats.InstantBitrate);
}

// A stream of about 1 Mbit/s in 250 ms ticks: 31250 bytes a tick, a tenth of its packets null,
// half video, a twentieth audio.
Tick flowing(int n) {
    const std::int64_t bytes = 31'250LL * n;
    const std::uint64_t packets = static_cast<std::uint64_t>(bytes / 188);
    Tick t;
    t.totalBytes = bytes;
    t.nulls = packets / 10;
    t.fnulls = packets / 50;
    t.videos = packets / 2;
    t.audios = packets / 20;
    return t;
}

// The scripts of ticks, each with the window's choices it runs under.
struct Script {
    const char* what;
    bool audioSelected;
    bool audioFound;
    int ringLength;
    std::vector<Tick> ticks;
};

std::vector<Script> scripts() {
    auto run = [](int from, int to) {
        std::vector<Tick> ticks;
        for (int n = from; n <= to; ++n) {
            ticks.push_back(flowing(n));
        }
        return ticks;
    };
    auto joined = [](std::vector<Tick> a, const std::vector<Tick>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto first = [](std::vector<Tick> ticks, Change change) {
        ticks.front().before = change;
        return ticks;
    };
    auto byteFlowLost = [](std::vector<Tick> ticks) {
        ticks.front().averageBefore = 1.0;
        return ticks;
    };
    auto off = [](std::vector<Tick> ticks) {
        for (Tick& t : ticks) {
            t.counting = false;
        }
        return ticks;
    };
    // The window's clearing of the stream: the counters go back to 0 with the byte count.
    const std::vector<Tick> restarted = first(run(1, 10), Change::ResetBytes);
    return {
        {"a steady stream, audio counted", true, true, 16, run(1, 14)},
        {"audio selected but not found", true, false, 8, run(1, 10)},
        {"no audio selected", false, true, 2, run(1, 10)},
        {"the demodulator's view: no ring", true, true, 0, run(1, 10)},
        {"cleared between ticks", true, true, 16,
         joined(run(1, 6), first(run(7, 16), Change::Clear))},
        {"the reset button between ticks", true, true, 8,
         joined(run(1, 9), first(run(10, 18), Change::StopCounting))},
        {"the counting switched off and on", true, true, 16,
         joined(joined(run(1, 6), off(run(7, 9))), run(10, 18))},
        {"the reader's total back to 0", true, true, 16, joined(run(1, 8), restarted)},
        {"the byte-flow LED went off between ticks", true, true, 16,
         joined(run(1, 9), byteFlowLost(run(10, 18)))},
        {"no data at all", true, true, 16, std::vector<Tick>(6, Tick{})},
    };
}

// How a tick's statistics are taken from the core.
using Decide = std::function<receiver::TsStatisticsOutcome(ReceiverCore&,
                                                           const receiver::TsStatisticsRequest&)>;

// Runs a script on `rig`, the changes sent before their tick, against the reference.
void expectScript(const Script& c, CoreWithCounters& rig, const Decide& decide) {
    Reference ref;
    rig.counters.SelectedAudioPid = c.audioSelected ? 0x101 : stream::NoPid;
    std::uint32_t now = 0xFFFFFFFFu - 1000;  // the millisecond tick wraps during the run
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
        SCOPED_TRACE(i);
        const Tick& t = c.ticks[i];
        if (t.before) {
            rig.core.changeTsStatistics(*t.before);
            ref.apply(*t.before);
        }
        if (t.averageBefore) {
            rig.core.setTsAverageSinceStart(*t.averageBefore);
            ref.average = *t.averageBefore;
        }
        rig.counters.TsTotalBytes = t.totalBytes;
        rig.counters.NullPacketCount = t.nulls;
        rig.counters.FNullPacketCount = t.fnulls;
        rig.counters.VideoPacketCount = t.videos;
        rig.counters.AudioPacketCount = t.audios;
        rig.counters.PidStatsOn = t.counting;
        now += 250;
        const receiver::TsStatisticsRequest q{250, now, c.ringLength, c.audioFound};
        const receiver::TsStatisticsOutcome got = decide(rig.core, q);
        std::int32_t wantBytes = 0;
        const receiver::TsStatisticsTick want = ref.step(t, q, c.audioSelected, wantBytes);
        EXPECT_EQ(got.BytesThisTick, wantBytes);
        EXPECT_EQ(got.AudioCounted, t.counting && c.audioSelected && c.audioFound);
        expectSame(got.Tick, want, got.Stats, ref.stats);
        expectSame(got.Tick, want, rig.core.keptTsStatistics().Stats, ref.stats);
        EXPECT_DOUBLE_EQ(rig.core.keptTsStatistics().AverageSinceStart, ref.average);
    }
}

// A tick asked of the core with the statistics' facts, and the statistics it published.
receiver::TsStatisticsOutcome requestedTick(ReceiverCore& core,
                                            const receiver::TsStatisticsRequest& q) {
    receiver::TickRequest request;
    request.tsStatistics = q;
    core.requestTick(request);
    EXPECT_TRUE(core.drain(60'000));
    const std::optional<receiver::TickReadings> readings = core.takeReadings();
    if (!readings || !readings->tsStatistics) {
        ADD_FAILURE() << "the tick published no statistics";
        return {};
    }
    return *readings->tsStatistics;
}

TEST(CoreTsStatistics, TicksAreWhatTheDecisionGivesThroughResetsAndTheSwitch) {
    for (const Script& c : scripts()) {
        SCOPED_TRACE(c.what);
        CoreWithCounters rig;
        expectScript(c, rig, [](ReceiverCore& core, const receiver::TsStatisticsRequest& q) {
            return core.decideTsStatistics(q);
        });
    }
}

// The same scripts as ticks requested of the core: each tick ends with the statistics and
// publishes them with its readings, inline and with the core on its thread, where what was sent
// before a tick reaches the core before it and no decision runs on the caller's thread.
TEST(CoreTsStatistics, RequestedTicksPublishWhatTheDecisionGives) {
    for (const ReceiverCore::Mode mode :
         {ReceiverCore::Mode::Inline, ReceiverCore::Mode::Threaded}) {
        SCOPED_TRACE(mode == ReceiverCore::Mode::Inline ? "inline" : "on the core's thread");
        for (const Script& c : scripts()) {
            SCOPED_TRACE(c.what);
            CoreWithCounters rig(mode);
            expectScript(c, rig, requestedTick);
            EXPECT_EQ(rig.core.tsDecisionsAwayFromCore(), 0u);
        }
    }
    // A decision taken on this thread while the core runs its own is counted.
    CoreWithCounters rig(ReceiverCore::Mode::Threaded);
    rig.core.decideTsStatistics({250, 1000, 16, false});
    EXPECT_EQ(rig.core.tsDecisionsAwayFromCore(), 1u);
}

// A change sent while a tick is on its way reaches the tick after it, not that one; both ticks
// held on the core until the change was sent.
TEST(CoreTsStatistics, AChangeSentBetweenTwoTickRequestsReachesOnlyTheSecond) {
    struct Case {
        const char* what;
        std::function<void(ReceiverCore&)> send;
        // What the second tick shows of the change; the first shows the counting going on.
        std::function<void(const receiver::TsStatisticsOutcome&)> expectSeen;
    };
    const Case cases[] = {
        {"cleared", [](ReceiverCore& c) { c.changeTsStatistics(Change::Clear); },
         [](const receiver::TsStatisticsOutcome& o) {
             EXPECT_FALSE(o.Stats.StatsStarted);
             EXPECT_EQ(o.Stats.TicksWithData, 1u);
         }},
        {"the counting stopped",
         [](ReceiverCore& c) { c.changeTsStatistics(Change::StopCounting); },
         [](const receiver::TsStatisticsOutcome& o) {
             EXPECT_FALSE(o.Stats.StatsStarted);
             EXPECT_FALSE(o.Tick.RingAverage);
         }},
        {"the packet counts restarted", [](ReceiverCore& c) { c.restartTsPacketCounts(); },
         [](const receiver::TsStatisticsOutcome& o) {
             EXPECT_FALSE(o.Stats.StatsStarted);
             EXPECT_EQ(o.Stats.TicksWithData, 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreWithCounters rig(ReceiverCore::Mode::Threaded);
        std::mutex mutex;
        std::vector<receiver::TsStatisticsOutcome> published;
        QObject::connect(
            &rig.core, &ReceiverCore::tickReady, &rig.core,
            [&] {
                const std::optional<receiver::TickReadings> r = rig.core.takeReadings();
                const std::lock_guard<std::mutex> lock(mutex);
                if (r && r->tsStatistics) {
                    published.push_back(*r->tsStatistics);
                }
            },
            Qt::DirectConnection);
        const auto setCounters = [&](int n) {
            const Tick t = flowing(n);
            rig.counters.TsTotalBytes = t.totalBytes;
            rig.counters.NullPacketCount = t.nulls;
            rig.counters.FNullPacketCount = t.fnulls;
            rig.counters.VideoPacketCount = t.videos;
            rig.counters.AudioPacketCount = t.audios;
        };
        std::uint32_t now = 1000;
        const auto request = [&] {
            receiver::TickRequest q;
            now += 250;
            q.tsStatistics = receiver::TsStatisticsRequest{250, now, 16, false};
            rig.core.requestTick(q);
        };
        for (int n = 1; n <= 6; ++n) {
            setCounters(n);
            request();
            ASSERT_TRUE(rig.core.drain(60'000));
        }
        setCounters(7);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        rig.core.post([released] { released.wait(); });
        request();
        c.send(rig.core);
        // The reader counts on between the two ticks.
        rig.core.post([&] { rig.counters.TsTotalBytes = flowing(8).totalBytes; });
        request();
        release.set_value();
        ASSERT_TRUE(rig.core.drain(60'000));

        const std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(published.size(), 8u);
        const receiver::TsStatisticsOutcome& before = published[6];
        EXPECT_TRUE(before.Stats.StatsStarted);
        EXPECT_TRUE(before.Tick.RingAverage);
        EXPECT_EQ(before.Stats.TicksWithData, 7u);
        c.expectSeen(published[7]);
    }
}

// What the script above compares is also what the window expects to see: the start on the third
// tick with data, the rates every fourth tick, dashes with the counting off, the start again
// after a clear.
TEST(CoreTsStatistics, TheCountingStartsStopsAndStartsAgain) {
    CoreWithCounters rig;
    rig.counters.SelectedAudioPid = 0x101;
    std::uint32_t now = 1000;
    const auto tick = [&](int n) {
        const Tick t = flowing(n);
        rig.counters.TsTotalBytes = t.totalBytes;
        rig.counters.NullPacketCount = t.nulls;
        rig.counters.FNullPacketCount = t.fnulls;
        rig.counters.VideoPacketCount = t.videos;
        rig.counters.AudioPacketCount = t.audios;
        now += 250;
        return rig.core.decideTsStatistics({250, now, 16, true});
    };
    EXPECT_FALSE(tick(1).Tick.JustStarted);
    EXPECT_FALSE(tick(2).Tick.JustStarted);
    const receiver::TsStatisticsOutcome started = tick(3);
    EXPECT_EQ(started.BytesThisTick, 31'250);
    EXPECT_TRUE(started.Tick.JustStarted);
    EXPECT_TRUE(started.Stats.StatsStarted);
    const receiver::TsStatisticsOutcome rated = tick(4);
    ASSERT_TRUE(rated.Tick.Rates);
    ASSERT_TRUE(rated.Tick.Shares);
    EXPECT_NEAR(rated.Tick.AverageSinceStart, 1000, 1);
    EXPECT_NEAR(rated.Tick.Shares->Video, 50, 1);
    EXPECT_NEAR(rated.Tick.Shares->Audio, 5, 1);
    EXPECT_TRUE(rated.Tick.Shares->NullHappy);
    EXPECT_FALSE(tick(5).Tick.Rates);

    rig.counters.PidStatsOn = false;
    const receiver::TsStatisticsOutcome stopped = tick(6);
    EXPECT_TRUE(stopped.Tick.Stopped);
    EXPECT_FALSE(stopped.AudioCounted);
    EXPECT_FALSE(rig.core.keptTsStatistics().Stats.StatsStarted);

    rig.counters.PidStatsOn = true;
    rig.core.changeTsStatistics(Change::Clear);
    EXPECT_FALSE(tick(7).Tick.JustStarted);
    EXPECT_FALSE(tick(8).Tick.JustStarted);
    EXPECT_TRUE(tick(9).Tick.JustStarted);
}

// The reader writes its counters on a thread of its own while ticks and resets reach the core
// from two others: the race checker's run sees the kept statistics guarded.
TEST(CoreTsStatistics, TicksAndResetsFromTwoThreadsWhileTheReaderCounts) {
    CoreWithCounters rig;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        for (int n = 1; !done.load(); ++n) {
            const Tick t = flowing(n);
            rig.counters.TsTotalBytes = t.totalBytes;
            rig.counters.NullPacketCount = t.nulls;
            rig.counters.VideoPacketCount = t.videos;
            std::this_thread::yield();
        }
    });
    std::atomic<int> resets{0};
    std::thread resetter([&] {
        while (resets.load() < 200) {
            rig.core.changeTsStatistics(resets.load() % 2 == 0 ? Change::Clear
                                                               : Change::StopCounting);
            rig.core.setTsAverageSinceStart(1.0);
            ++resets;
            std::this_thread::yield();
        }
    });
    std::uint32_t now = 0;
    int ticks = 0;
    while (resets.load() < 200 || ticks < 200) {
        now += 250;
        const receiver::TsStatisticsOutcome out =
            rig.core.decideTsStatistics({250, now, 16, false});
        if (out.Tick.JustStarted) {
            EXPECT_EQ(out.Stats.PidSnapshotTime, now);
        }
        EXPECT_GE(out.BytesThisTick, 0);
        ++ticks;
    }
    done = true;
    resetter.join();
    reader.join();
}

}  // namespace
