#pragma once
// The arithmetic of the TS bitrate and PID statistics: the ring of per-tick rates, the packet
// rates and shares from the reader's counters, and the rate the demodulator's packet counter
// gives.

#include <array>
#include <cstdint>
#include <optional>

namespace receiver {

// Ticks averaged for each item of the "TS from" choice: 16, 8, 2, or none ("Demod").
int RingLengthForItem(int item);

struct BitrateRing {
    std::array<double, 16> Values{};
    std::uint8_t Index = 0;

    // Takes this tick's rate and returns the average of the first n entries (n 0: nothing).
    // Entries not written since a smaller n count as they are.
    std::optional<double> push(double instantKbps, int n);
};

// kbit/s of a packet count over elapsed ms (188 x 8 bits a packet), kept to 32 bits.
std::uint32_t PacketRateKbps(std::uint64_t packets, std::uint32_t elapsedMs);
// A rate's share of the average in percent, capped at 100 when asked.
double SharePercent(std::uint32_t rateKbps, double averageKbps, bool capped);
// The null-packet share that pleases: from 0.5 % to 15 %.
bool NullShareHappy(double percent);
// The pie's "Overhead" slice: what the average holds beyond the four kinds of packets, or 0
// when they account for all but 0.9 % of it.
double OverheadSlice(double averageKbps, std::uint32_t video, std::uint32_t audio,
                     std::uint32_t nulls, std::uint32_t fnulls, double videoPct, double audioPct,
                     double nullPct, double fnullPct);
// Error counter 1 counting TS packets for 250 ms (300 ms in low-SR mode): the packet rate the
// "Demod" view shows times 1.504; nothing when the counter overflowed or read 0.
std::optional<float> DemodPacketRate(std::uint8_t errcnt12, std::uint8_t errcnt11,
                                     std::uint8_t errcnt10, bool lowSr);
// The kbit/s the "Demod" view shows from the counter's packet rate: only while that view and
// the packet-count error type are chosen, and only for a rate from a quarter to one and a
// quarter of the one the FEC implies (outside, the count caught a change of signal).
std::optional<double> DemodBitrateToShow(std::optional<float> packetRate, bool demodView,
                                         bool countingPackets, double computedBitrateKbps);

// The error counter's set-up for a "TS from" choice: the "Demod" view (item 3) has counter 1
// count TS packets (error type 15 on both standards, 2^18 events) and locks the choices; the
// other views count bit errors of the standard received.
struct ErrorCountingChoice {
    bool DemodView = false;
    std::optional<int> DvbsTypeItem, Dvbs2TypeItem;  // set in this order, then the events
    int EventsItem = 0;
};
ErrorCountingChoice ErrorCountingForView(int viewItem, bool dvbS2);

// What the statistics keep from one tick to the next.
struct TsStatistics {
    double InstantBitrate = 0;
    BitrateRing Ring;
    bool StatsStarted = false;
    std::uint32_t StatsStartTime = 0;
    std::int64_t StatsStartBytes = 0;
    std::uint64_t TicksWithData = 0;
    std::uint64_t NullPacketSnapshot = 0;
    std::uint64_t FNullPacketSnapshot = 0;
    std::uint64_t VideoPacketSnapshot = 0;
    std::uint64_t AudioPacketSnapshot = 0;
    std::uint32_t PidSnapshotTime = 0;

    // The counting starts again from the next ticks with data; the ring and the instant rate
    // stay.
    void clear();
};

// One tick's readings, copied from the reader's counters and the window's choices.
struct TsStatisticsInputs {
    std::int32_t BytesThisTick = 0;
    std::uint32_t TickPeriodMs = 0;
    bool Counting = true;  // the PID statistics are on
    std::uint32_t NowMs = 0;
    std::int64_t TotalBytes = 0;
    int RingLength = 0;  // RingLengthForItem of the "TS from" choice
    std::uint64_t Nulls = 0, FNulls = 0, Videos = 0, Audios = 0;
    // An audio PID is selected and the analysis found it.
    bool AudioCounted = false;
    // The rate since the start as the last tick left it.
    double AverageSinceStart = 0;
};

// The packet rates over the time since the snapshots.
struct TsPacketRates {
    std::uint64_t NullPackets = 0;  // null packets since the snapshot
    std::uint32_t ElapsedMs = 0;
    std::uint32_t Null = 0, FNull = 0, Video = 0, Audio = 0;  // kbit/s; audio 0 when not counted
};

// The shares of the rate since the start, in percent (all but the F-null share capped at 100).
struct TsShares {
    double Null = 0, FNull = 0, Video = 0, Audio = 0;
    bool NullHappy = false;
    double Overhead = 0;  // the pie's "Overhead" slice, kbit/s
};

// What a tick shows, in the order the window shows it.
struct TsStatisticsTick {
    // Counting is off: the texts go back to dashes (the statistics are already cleared).
    bool Stopped = false;
    double AverageSinceStart = 0;
    // The ring's average, for the TS bitrate text and the scope.
    std::optional<double> RingAverage;
    // The snapshots were taken this tick: the MODCOD display is refreshed and the first null
    // count logged.
    bool JustStarted = false;
    // Every fourth tick with data once started.
    std::optional<TsPacketRates> Rates;
    // With the rates, when the rate since the start is above 0.
    std::optional<TsShares> Shares;
};

// Decides one tick of the TS bitrate and PID statistics.
TsStatisticsTick TsStatisticsStep(TsStatistics& stats, const TsStatisticsInputs& in);

}  // namespace receiver
