/*
 * Free functions for the statistics arithmetic, sharing no state beyond the ring's buffer and
 * index. Packet counts become kbit/s at 188 bytes a packet, shares are percentages of the average,
 * and the demodulator counter's three bytes become a scaled packet rate.
 */
#include "receiver/ts_statistics.h"

#include <algorithm>
#include <cmath>

namespace receiver {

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
    // The index moves before the write and wraps to 0 once it would pass n-1. With n 2 it
    // alternates 1, 0, 1; cutting n from 16 while the index is 10 sends it to 0.
    Index = static_cast<std::uint8_t>(Index + 1 > n - 1 ? 0 : Index + 1);
    Values[Index] = instantKbps;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += Values[std::size_t(i)];
    }
    return sum / n;
}

std::uint32_t PacketRateKbps(std::uint64_t packets, std::uint32_t elapsedMs) {
    // 1504 bits a packet per millisecond is kbit/s, so 1000 packets in 500 ms give 3008. Zero
    // elapsed gives 0.
    return elapsedMs == 0 ? 0 : static_cast<std::uint32_t>(packets * 1504 / elapsedMs);
}

double SharePercent(std::uint32_t rateKbps, double averageKbps, bool capped) {
    const double percent = rateKbps * 100.0 / averageKbps;
    return capped ? std::min(percent, 100.0) : percent;
}

bool NullShareHappy(double percent) {
    return percent >= 0.5 && percent <= 15;
}

double OverheadSlice(double averageKbps, std::uint32_t video, std::uint32_t audio,
                     std::uint32_t nulls, std::uint32_t fnulls, double videoPct, double audioPct,
                     double nullPct, double fnullPct) {
    if (100 - videoPct - audioPct - nullPct - fnullPct < 0.9) {
        return 0;
    }
    return std::nearbyint(averageKbps) - double(video) - audio - nulls - fnulls;
}

std::optional<float> DemodPacketRate(std::uint8_t errcnt12, std::uint8_t errcnt11,
                                     std::uint8_t errcnt10, bool lowSr) {
    // The top bit of the high byte flags overflow, and the other 23 bits form the count.
    if ((errcnt12 & 0x80) != 0) {
        return std::nullopt;
    }
    const std::uint32_t count =
        (std::uint32_t{errcnt12} & 0x7F) * 65536 + errcnt11 * 256u + errcnt10;
    if (count == 0) {
        return std::nullopt;
    }
    return lowSr ? static_cast<float>(count * 0.010907f)
                 : static_cast<float>(count * 0.0314321369f);
}

}  // namespace receiver
