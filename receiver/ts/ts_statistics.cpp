/*
 * Works out the TS bitrate figures on each timer tick: the instant rate, the average since
 * counting started, a ring average, the per-kind packet rates and their shares of the average.
 * TsStatisticsStep keeps its state in TsStatistics between ticks, and turning counting off clears
 * it. The other functions are its helpers, along with the demodulator's own packet-rate readout
 * and the error-counting items for a view.
 */
#include "receiver/ts/ts_statistics.h"

#include <algorithm>
#include <cmath>

namespace receiver {

// Item 0, 1 and 2 give ring lengths 16, 8 and 2; any other item gives 0, for which push returns no
// average.
int RingLengthForItem(int item) {
    switch (item) {
        case 0:
            return 16;
        case 1:
            return 8;
        case 2:
            return 2;
        default:
            return 0;
    }
}

std::optional<double> BitrateRing::push(double instantKbps, int n) {
    if (n <= 0) {
        return std::nullopt;
    }
    // Index advances and wraps to 0 after n-1, so with n = 2 it goes 0, 1, 0. The average covers
    // slots 0 to n-1, whatever each last held.
    Index = static_cast<std::uint8_t>(Index + 1 > n - 1 ? 0 : Index + 1);
    Values[Index] = instantKbps;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += Values[std::size_t(i)];
    }
    return sum / n;
}

std::uint32_t PacketRateKbps(std::uint64_t packets, std::uint32_t elapsedMs) {
    // Example: 1000 packets in 1000 ms give 1504 kbit/s; zero elapsed time gives 0 rather than a
    // division by zero.
    return elapsedMs == 0 ? 0 : static_cast<std::uint32_t>(packets * 1504 / elapsedMs);
}

double SharePercent(std::uint32_t rateKbps, double averageKbps, bool capped) {
    // The caller passes only a positive average. Example: 300 kbit/s of a 6000 kbit/s average is 5
    // %.
    const double percent = rateKbps * 100.0 / averageKbps;
    return capped ? std::min(percent, 100.0) : percent;
}

bool NullShareHappy(double percent) {
    return percent >= 0.5 && percent <= 15;
}

double OverheadSlice(double averageKbps, std::uint32_t video, std::uint32_t audio,
                     std::uint32_t nulls, std::uint32_t fnulls, double videoPct, double audioPct,
                     double nullPct, double fnullPct) {
    // When video, audio, null and fnull shares leave under 0.9 % of the average, no overhead is
    // shown. Otherwise the overhead is the rounded average minus the four rates: 6000 − 4500 − 192
    // − 300 − 0 gives 1008 kbit/s.
    if (100 - videoPct - audioPct - nullPct - fnullPct < 0.9) {
        return 0;
    }
    return std::nearbyint(averageKbps) - double(video) - audio - nulls - fnulls;
}

std::optional<float> DemodPacketRate(std::uint8_t errcnt12, std::uint8_t errcnt11,
                                     std::uint8_t errcnt10, bool lowSr) {
    // With the top bit of the high byte set, no rate is read.
    if ((errcnt12 & 0x80) != 0) {
        return std::nullopt;
    }
    // The three bytes make a 23-bit count; e.g. 0x01, 0x00, 0x00 gives 65536.
    const std::uint32_t count =
        (std::uint32_t{errcnt12} & 0x7F) * 65536 + errcnt11 * 256u + errcnt10;
    if (count == 0) {
        return std::nullopt;
    }
    return lowSr ? static_cast<float>(count * 0.010907f)
                 : static_cast<float>(count * 0.0314321369f);
}

std::optional<double> DemodBitrateToShow(std::optional<float> packetRate, bool demodView,
                                         bool countingPackets, double computedBitrateKbps) {
    if (!packetRate || !countingPackets || !demodView) {
        return std::nullopt;
    }
    // The rate is shown only when its kbit/s value is between a quarter of and 1.25 times the
    // computed bitrate. For 2000 kbit/s that means a packet rate between about 332.4 and 1662.2.
    if (computedBitrateKbps * 250 / 1504 < *packetRate &&
        *packetRate < computedBitrateKbps * 1250 / 1504) {
        return double(*packetRate) * 1.504;
    }
    return std::nullopt;
}

ErrorCountingChoice ErrorCountingForView(int viewItem, bool dvbS2) {
    ErrorCountingChoice c;
    // View item 3 switches to the demodulator's view with its own type and event items; any other
    // view picks by standard.
    if (viewItem == 3) {
        c.DemodView = true;
        c.DvbsTypeItem = 15;
        c.Dvbs2TypeItem = 15;
        c.EventsItem = 7;
    } else if (dvbS2) {
        c.Dvbs2TypeItem = 2;
        c.EventsItem = 1;
    } else {
        c.DvbsTypeItem = 1;
        c.EventsItem = 0;
    }
    return c;
}

void TsStatistics::clear() {
    StatsStarted = false;
    NullPacketSnapshot = FNullPacketSnapshot = VideoPacketSnapshot = AudioPacketSnapshot = 0;
    TicksWithData = 0;
}

TsStatisticsTick TsStatisticsStep(TsStatistics& s, const TsStatisticsInputs& in) {
    TsStatisticsTick out;
    out.AverageSinceStart = in.AverageSinceStart;
    // Bytes × 8 over milliseconds gives kbit/s: 125000 bytes in 1000 ms give 1000.
    s.InstantBitrate = in.TickPeriodMs > 0 ? in.BytesThisTick * 8.0 / in.TickPeriodMs : 0;
    if (!in.Counting) {
        s.clear();
        out.Stopped = true;
        return out;
    }
    const std::uint32_t now = in.NowMs;
    if (s.StatsStarted) {
        // The millisecond tick wraps after 49 days.
        const std::uint32_t elapsed =
            now < s.StatsStartTime ? 0xFFFFFFFFu - s.StatsStartTime + now : now - s.StatsStartTime;
        if (elapsed > 0) {
            out.AverageSinceStart = double(in.TotalBytes - s.StatsStartBytes) * 8 / elapsed;
        }
        // The ring is fed only once started, so its average begins with the counting.
        out.RingAverage = s.Ring.push(s.InstantBitrate, in.RingLength);
    }
    if (s.InstantBitrate > 0) {
        ++s.TicksWithData;
    }
    // Not started while the snapshots are all 0: the start waits for three ticks with data.
    if (s.NullPacketSnapshot == 0 && s.FNullPacketSnapshot == 0 && s.VideoPacketSnapshot == 0) {
        if (s.TicksWithData > 2) {
            s.NullPacketSnapshot = in.Nulls;
            s.FNullPacketSnapshot = in.FNulls;
            s.VideoPacketSnapshot = in.Videos;
            s.AudioPacketSnapshot = in.Audios;
            s.PidSnapshotTime = now;
            // The start time and bytes are set once, on a tick that itself brought bytes; later
            // captures keep them.
            if (in.BytesThisTick > 0 && !s.StatsStarted) {
                s.StatsStartTime = now;
                s.StatsStarted = true;
                s.StatsStartBytes = in.TotalBytes;
            }
            out.JustStarted = true;
        }
        return out;
    }
    // A tick that wrapped past the snapshot shows nothing until the counting starts again.
    if (now <= s.PidSnapshotTime) {
        return out;
    }
    const std::uint32_t elapsed = now - s.PidSnapshotTime;
    // The rates and shares are refreshed only when the count of ticks with data is a multiple of
    // 4; other ticks return just the averages.
    if (s.TicksWithData % 4 != 0) {
        return out;
    }
    TsPacketRates rates;
    rates.NullPackets = in.Nulls - s.NullPacketSnapshot;
    rates.ElapsedMs = elapsed;
    rates.Null = PacketRateKbps(rates.NullPackets, elapsed);
    rates.FNull = PacketRateKbps(in.FNulls - s.FNullPacketSnapshot, elapsed);
    rates.Video = PacketRateKbps(in.Videos - s.VideoPacketSnapshot, elapsed);
    // Uncounted audio shows 0 rate and 0 share, not an old value.
    rates.Audio = in.AudioCounted ? PacketRateKbps(in.Audios - s.AudioPacketSnapshot, elapsed) : 0;
    out.Rates = rates;
    const double average = out.AverageSinceStart;
    // No average yet (e.g. counting just started) means rates but no shares.
    if (average <= 0) {
        return out;
    }
    TsShares shares;
    shares.Null = SharePercent(rates.Null, average, true);
    shares.NullHappy = NullShareHappy(shares.Null);
    // Only the fnull share is left uncapped, so it can exceed 100 %.
    shares.FNull = SharePercent(rates.FNull, average, false);
    shares.Video = SharePercent(rates.Video, average, true);
    shares.Audio = in.AudioCounted ? SharePercent(rates.Audio, average, true) : 0;
    shares.Overhead = OverheadSlice(average, rates.Video, rates.Audio, rates.Null, rates.FNull,
                                    shares.Video, shares.Audio, shares.Null, shares.FNull);
    out.Shares = shares;
    return out;
}

}  // namespace receiver
