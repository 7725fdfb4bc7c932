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

}  // namespace receiver
