#pragma once
// The register panel's chip steps: single registers read and written at their path, the
// symbol-rate words, the carrier increment, the timing-lock levels, the demodulator's mode, the
// derotator's algorithms, the TS crossing, the equaliser, the constellation probe and the
// register dump. What to show comes back with the path-1 address the panel knows it by.

#include <QDir>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"

namespace receiver {

// A register as read or written, at its path-1 address.
struct RegisterValue {
    std::uint16_t address = 0;
    std::uint8_t value = 0;
    bool operator==(const RegisterValue&) const = default;
};

// What a register step shows: the registers (in order) and the log lines (in order).
struct RegisterShown {
    std::vector<RegisterValue> registers;
    std::vector<QString> log;
};

// The single registers the panel reads on its own.
enum class PanelRegister { Kdiv78, Vth78, DemodMode, ViterbiConfig, Equaliser };
std::optional<RegisterValue> readPanelRegister(boardlink::Stv09xxDriver& d, PanelRegister which);

// A register of the path written as the user chose it.
bool writePanelRegister(boardlink::Stv09xxDriver& d, RegisterValue chosen);

enum class SymbolRateWordOf { Init, Up, Low };
struct SymbolRateReading {
    std::uint16_t word = 0;
    // The rate the word stands for at the master clock, in symbols per second.
    std::int64_t rate = 0;
};
std::optional<SymbolRateReading> readSymbolRateWord(boardlink::Stv09xxDriver& d,
                                                    SymbolRateWordOf which, double masterClockHz);

struct CarrierIncrement {
    std::uint8_t high = 0, low = 0;
};
std::optional<CarrierIncrement> readCarrierIncrement(boardlink::Stv09xxDriver& d);
// The increment written (bit 7 set, bit 6 kept), then read back.
std::optional<CarrierIncrement> writeCarrierIncrement(boardlink::Stv09xxDriver& d, int increment);

// Rise then fall; empty registers when the rise could not be read.
RegisterShown readTimingLockLevels(boardlink::Stv09xxDriver& d);
// Rise then fall; the fall is not written when the rise failed.
RegisterShown writeTimingLockLevels(boardlink::Stv09xxDriver& d, std::uint8_t rise,
                                    std::uint8_t fall);

struct DemodModeResult {
    // False when the search state could not be read or the demodulator stopped: nothing shown
    // beyond the log.
    bool shown = false;
    RegisterShown show;
    // The search state was put back: the carrier limits are worth reading again.
    bool restored = false;
};
// The demodulator held, DMDCFGMD written and read back, the search state put back.
DemodModeResult writeDemodMode(boardlink::Stv09xxDriver& d, std::uint8_t bits);

struct DerotatorSetup {
    RegisterShown show;
    // The loops' switches as read: loop 2's empty when CAR2CFG could not be read.
    int loop1On = 0;
    std::optional<int> loop2On;
    std::uint8_t carcfg = 0;
    std::uint8_t car2cfg = 0;
};
std::optional<DerotatorSetup> readDerotatorSetup(boardlink::Stv09xxDriver& d);

struct DerotatorAlgorithmsParams {
    int loop1Algorithm = 0, loop2Algorithm = 0;
    bool withLoop1 = true;
    // The loops' switches as the window shows them.
    int loop1On = 0, loop2On = 0;
};
struct DerotatorAlgorithmsResult {
    std::vector<QString> log;
    // Both algorithms written and the demodulator given its time: the search state is to be
    // put back (restoreSearchState) and a search started.
    bool done = false;
    std::uint8_t searchState = 0;
};
DerotatorAlgorithmsResult writeDerotatorAlgorithms(boardlink::Stv09xxDriver& d,
                                                   const DerotatorAlgorithmsParams& p);
// The log line when the state could not be put back.
std::vector<QString> restoreSearchState(boardlink::Stv09xxDriver& d, std::uint8_t searchState);

std::optional<bool> readIqSwap(boardlink::Stv09xxDriver& d);

// The TS outputs crossed or straight; read back and told in the log only when `logIt`.
struct TsCrossingResult {
    bool shown = false;
    RegisterShown show;
};
TsCrossingResult writeTsCrossing(boardlink::Stv09xxDriver& d, bool crossed, bool logIt);

// The log line when the equaliser could not be set.
std::vector<QString> writeEqualiser(boardlink::Stv09xxDriver& d, std::uint8_t equalcfg);

struct ConstellationProbe {
    std::uint8_t mode = 0, point = 0;
};
std::optional<ConstellationProbe> readConstellationProbe(boardlink::Stv09xxDriver& d);
struct ConstellationProbeResult {
    std::optional<ConstellationProbe> readBack;
    std::vector<QString> log;
};
ConstellationProbeResult writeConstellationProbe(boardlink::Stv09xxDriver& d,
                                                 ConstellationProbe chosen);
std::optional<RegisterValue> readConstellationSpeed(boardlink::Stv09xxDriver& d);
RegisterShown writeConstellationSpeed(boardlink::Stv09xxDriver& d, std::uint8_t speed);

// AGC1's PWM period: written, then read back as the item of its choice.
std::optional<int> setAgc1Speed(boardlink::Stv09xxDriver& d, unsigned period);
std::optional<int> getAgc1Speed(boardlink::Stv09xxDriver& d);

// The demodulator's and tuner's registers appended to this NIM's dump files in `folder`.
std::vector<QString> dumpRegisters(boardlink::Stv09xxDriver& d, std::uint8_t nimType,
                                   const QDir& folder);

}  // namespace receiver
