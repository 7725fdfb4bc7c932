#pragma once
// The NIM's chip steps: which demodulator answers, its start-up registers, the tuners and LNAs
// behind it, the transport-stream output and the NIM reset. Each returns what it read or
// decided and its log lines in the order the steps made them; the window shows them.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

struct NimDetectionParams {
    // The NIM type known before (an identification no NIM has keeps it).
    std::uint8_t nimType = 0;
};

struct NimDetection {
    // A demodulator answered and the write test did not fail.
    bool found = false;
    // The NIM of the last demodulator that answered; the driver is set to its place.
    std::optional<NimProfile> detected;
    // The bandwidth bar's maximum the last NIM that gave one set.
    std::optional<int> bandwidthBarMaximum;
    std::vector<QString> log;
};

// Asks each demodulator place for its identification, then resets the NIM and checks that the
// demodulator found takes a write.
NimDetection DetectDemodulateur(boardlink::Stv09xxDriver& d, const NimDetectionParams& p);

struct InitDemodResult {
    // A demodulator was known and its table written (the loops are set again after it).
    bool initialised = false;
    std::vector<QString> log;
};

// The demodulator's start-up table and the writes that follow it.
InitDemodResult InitDemod(boardlink::Stv09xxDriver& d, DemodChip demodulator);

struct StepLog {
    std::vector<QString> log;
};

// Which tuners answer.
StepLog detectsynthetiseur(boardlink::Stv09xxDriver& d, const NimProfile& nim);

struct LnaDetection {
    // The first LNA answered.
    bool found = false;
    // The profile with the LNA found, if one was.
    NimProfile nim;
    std::vector<QString> log;
};

// Which LNAs answer.
LnaDetection detectLNA(boardlink::Stv09xxDriver& d, const NimProfile& nim);

struct TunerInit {
    // The AGC1 reference and the scope's scale that go with the tuners, where they are known.
    std::optional<int> agc1Reference;
    std::optional<bool> oscilloScale;
    std::vector<QString> log;
};

// The tuners' start-up registers.
TunerInit initTuners(boardlink::Stv09xxDriver& d, const NimProfile& nim);

// The TS output's configuration; false when a write failed.
bool InitSTV0903TS(boardlink::Stv09xxDriver& d);

// Pulses on the TS output's reset bit.
void ResetSTV0903Hardware(boardlink::Stv09xxDriver& d);

struct TsConfigurationParams {
    // The registers are read back (the debug panel shows them).
    bool readBack = false;
};

struct TsConfiguration {
    // TSCFGH, TSCFGM, TSCFGL, TSCFG4, TSSYNC, TSDIVN, TSSTATEM in this order, up to the first
    // read that failed.
    std::vector<std::uint8_t> values;
};

// Waits for the TS output to settle after its reset and reads its registers back.
TsConfiguration readTsConfiguration(boardlink::Stv09xxDriver& d, const TsConfigurationParams& p);

// The TS error bit as the control's item asks (0 on, 1 off); the register written, or nothing
// when the read or the write failed.
std::optional<std::uint8_t> setTsErrorBit(boardlink::Stv09xxDriver& d, int item);

using LnaAddresses = std::array<std::uint8_t, 2>;
// Each LNA's four registers, empty where the LNA did not answer.
using LnaRegisters = std::array<std::optional<std::array<std::uint8_t, 4>>, 2>;

LnaRegisters readLnaRegisters(boardlink::Stv09xxDriver& d, const LnaAddresses& addresses);

// Writes the LNAs' start-up bytes; the number of LNAs that did not take them.
int initLnas(boardlink::Stv09xxDriver& d, const LnaAddresses& addresses);

// The I2C master's high GPIO byte.
std::uint8_t readGpioHigh(boardlink::Stv09xxDriver& d);

// A board that stopped answering is given another chance.
bool retryChannel(boardlink::Stv09xxDriver& d);

// A wait on the board's clock; false when the wait could not be timed.
bool waitOnBoard(boardlink::Stv09xxDriver& d, std::uint32_t microseconds);

// The NIM's reset line pulsed, and the time it takes to come back.
bool ResetNim(boardlink::Stv09xxDriver& d);

}  // namespace receiver
