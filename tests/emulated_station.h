#pragma once
// A station set on path 2 of a NIM's STV0910 by hand, for the suites and benchmarks that run
// on a board without the window: the chip and tuner on the station, and the tick request that
// measures it.

#include <algorithm>
#include <cstdint>

#include "boardlink/demod_settings.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/stv6120.h"
#include "receiver/receiver_core.h"
#include "sim/scenario.h"

namespace kvtest {

inline constexpr std::uint16_t kPath2 = 512;

// Master clock, a symbol-rate window of 10 % around the station's rate (the widest the chip's
// word holds for a rate past the receiver's range), the tuner on its carrier, the carrier
// search automatic. The search starts with startSearch().
struct StationTuner {
    StationTuner(boardlink::Stv09xxDriver& d, const sim::SignalSpec& s) : driver(d), station(s) {}

    bool prepare() {
        driver.DemodAddress = 0xD2;
        // Setting the clock ends with a cold start on path 2: held stopped until
        // startSearch(), or a fast station locks and streams before the caller is ready.
        if (!boardlink::SetMasterClockStv0910(driver, 5, 0) || !write(0xF416, 0x1C)) {
            return false;
        }
        const double clock = driver.MasterClockStv0910;
        const auto word = [&](double rate) {
            return std::min(static_cast<int>(rate * 65536 / clock), 0x7FFF);
        };
        const double rate = station.symbolRateKs * 1000.0;
        std::uint32_t actualKhz = 0;
        return writeWord(0xF45E, word(rate)) &&        // SFRINIT
               writeWord(0xF460, word(rate * 1.1)) &&  // SFRUP
               writeWord(0xF462, word(rate * 0.9)) &&  // SFRLOW
               boardlink::SetStv6120Frequency(driver, 0xC0, station.frequencyKhz, actualKhz) &&
               write(0xF438, 0xC0);  // CARCFG: automatic carrier search
    }
    bool startSearch() { return boardlink::WriteDemodMode(driver, 0x15, kPath2); }

    bool write(std::uint16_t path1Address, std::uint8_t value) {
        return driver.Write_register(0xD2, static_cast<std::uint16_t>(path1Address - kPath2),
                                     value);
    }
    bool writeWord(std::uint16_t path1High, int word) {
        return write(path1High, static_cast<std::uint8_t>(word >> 8)) &&
               write(static_cast<std::uint16_t>(path1High + 1), static_cast<std::uint8_t>(word));
    }

    boardlink::Stv09xxDriver& driver;
    sim::SignalSpec station;
};

// The tick the window would ask for on that DVB-S2 station.
inline receiver::TickRequest stationTickRequest(std::uint8_t nimType,
                                                const boardlink::Stv09xxDriver& driver,
                                                const sim::SignalSpec& station) {
    receiver::TickRequest request;
    request.nimType = nimType;
    request.demodAddress = 0xD2;
    request.pathOffset = kPath2;
    request.masterClockStv0910 = driver.MasterClockStv0910;
    request.symbolRateKs = station.symbolRateKs;
    request.symbolRateSps = station.symbolRateKs * 1000;
    request.dvbModeIndex = 1;
    request.s2 = true;
    request.tunerFrequencyKhz = station.frequencyKhz;
    return request;
}

}  // namespace kvtest
