#pragma once
// What a simulated session looks like: the boards plugged in, the I2C devices on them and the
// faults to inject. Read from a JSON file, or the built-in default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/board_models.h"
#include "sim/sky.h"

namespace sim {

struct DeviceSpec {
    std::uint8_t address = 0;  // 8-bit write address
    std::string chip;          // empty: a plain register file
    std::optional<std::uint8_t> identification;
    std::optional<std::uint8_t> behind;  // the demodulator whose repeater gates it
    // Tuners: crystal error, reads until a calibration finishes (0 = never), and the
    // comparison frequency after the reference divider.
    double crystalErrorPpm = 0;
    int calibrationReads = 2;
    std::optional<double> comparisonKhz;
    int lnaGainRow = 16;
    int lnaGainColumn = 2;
    int pointerBits = 16;
    std::map<std::uint16_t, std::uint8_t> registers;
    std::optional<std::uint64_t> nackFromTransaction;
};

struct BoardSpec {
    BoardModel model;
    std::string serial;           // the channels' serials are this followed by "A" and "B"
    std::string channels = "AB";  // the channels the board lists
    bool inUseA = false;          // held by another program
    bool inUseB = false;
    bool mpsseSilent = false;  // channel A's engine never answers
    // ... or only from this long after a TS lock (USB calls still succeed).
    std::optional<double> mpsseSilentAfterSeconds;
    std::vector<std::uint8_t> userArea;
    std::uint32_t driverVersion = 0x021228;
    std::vector<DeviceSpec> devices;
    // The small displays on the I2C bus, and the transaction from which each stops answering.
    bool oledDisplay = false;
    bool digoleDisplay = false;
    std::map<std::uint8_t, std::uint64_t> displayNackFrom;
    std::uint32_t channelBReadStatus = 0;
    // Stream faults on channel B. Times count from the start of each TS lock.
    std::uint32_t shortReadMaxBytes = 0;      // no read returns more (0 = no limit)
    std::uint32_t misalignedStartBytes = 0;   // junk before the first packet of a lock
    std::optional<double> stallAfterSeconds;  // the stream stops for stallForSeconds
    double stallForSeconds = 0;
    // Channel B's reads and queue polls, and channel A's reads, writes and queue polls, fail
    // with 4 from then.
    std::optional<double> unplugAfterSeconds;
    // Channel A's USB round trip: a reply is there no sooner than this after the write that
    // asked for it (0 = at once).
    std::uint32_t roundTripMicros = 0;
    std::vector<SignalSpec> sky;  // the signals the RF input carries
    // Per signal of the sky: the file channel B delivers, looping, while locked on it;
    // empty for the built-in multiplex.
    std::vector<std::string> transportStreams;
};

struct Scenario {
    std::vector<BoardSpec> boards;
    std::uint32_t libraryVersion = 0x030219;
    bool libraryMissing = false;  // the driver library cannot be reached
};

// An R2 board with NIM type 5 and one narrow-band station: 1,255,000 kHz at the tuner input,
// 250 kS/s, DVB-S2 QPSK 2/3, C/N 8 dB.
Scenario defaultScenario();

// The chips of a NIM type: "1", "2", "3", "5", "6", "7", "unknown" (a demodulator with an
// identification no NIM has) or "none" (no demodulator answers).
std::optional<std::vector<DeviceSpec>> nimDevices(const std::string& nim);

// On failure returns nothing and sets error to "<file>: <what is wrong>".
std::optional<Scenario> loadScenario(const std::string& path, std::string& error);
std::optional<Scenario> parseScenario(const std::string& json, const std::string& source,
                                      std::string& error);

}  // namespace sim
