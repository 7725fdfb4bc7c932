#pragma once
// The status display's chip steps and the meaning of the status registers it reads: the levels
// one demodulator status reading says, the TS lock, the carrier loop 2 set-up that follows the
// standard found, the search-mode read-back and the cold reset's mode writes, the TS debug
// registers, the reader's board lamp and tone, and the derotator's start values.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "receiver/measurements/lock_status.h"
#include "receiver/receiver_core.h"

namespace receiver {

DemodStatusLevels decodeDemodStatus(const TickReadings& r);

// The same MODCOD in the three reads.
bool modcodSteady(const std::uint8_t (&modcodRegs)[3]);
// TS lock with the output on.
bool tsOutputLocked(std::uint8_t tsStatus);
// The two Viterbi status bits the debug panel shows.
std::uint8_t viterbiStatusBits(std::uint8_t viterbiStatus);

// Carrier loop 2 for the standard found: the loop's algorithm, switched on for DVB-S2.
std::uint8_t car2CfgFor(int loop2Algorithm, bool dvbs2);
bool writeCar2Cfg(boardlink::Stv09xxDriver& d, std::uint8_t value);

// The search mode the demodulator runs, or none when the read fails.
std::optional<std::uint8_t> readSearchMode(boardlink::Stv09xxDriver& d);

// The cold start's mode written `writes` times, each read back (none for a write that failed,
// nothing for a read that failed), then the settling wait.
std::vector<std::optional<std::uint8_t>> coldStartModeWrites(boardlink::Stv09xxDriver& d,
                                                             int writes);
inline constexpr std::uint8_t kColdStartMode = 0x15;

// TSSTATEL, TSSTATUS2 and TSDEBUGL; TSSTATEL and TSDEBUGL on the STV0910's second path,
// whatever path is in use.
std::vector<std::optional<std::uint8_t>> readTsDebugRegisters(boardlink::Stv09xxDriver& d);

// The board's second lamp follows the TS reader; in the "TS" 22 kHz mode the tone does too.
struct ReaderLineParams {
    bool on = false;
    bool toneFollowsReader = false;
    bool stv0910 = false;
    // A two-output board's output B is chosen.
    bool outputB = false;
};
void showReaderLine(boardlink::Stv09xxDriver& d, const ReaderLineParams& p);

// The derotator's start word and the STV0910's base word, and their offsets in kHz.
struct DerotatorInit {
    std::optional<std::uint16_t> init;
    std::optional<std::uint16_t> base;
    std::int64_t initKhz = 0;
    std::int64_t baseKhz = 0;
};
DerotatorInit readDerotatorInit(boardlink::Stv09xxDriver& d, bool stv0910);

}  // namespace receiver
