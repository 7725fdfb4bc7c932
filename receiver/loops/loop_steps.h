#pragma once
// The chip steps of the carrier loop, derotator and I/Q controls and their read-backs: what
// is written comes from the window's controls, what is read comes back decoded, with the log
// lines of failed writes in the order they failed.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/carrier_loop.h"
#include "boardlink/stv09xx_driver.h"
#include "receiver/loops/loop_controls.h"
#include "receiver/loops/register_steps.h"

namespace receiver {

class ReceiverCore;

// CARCFG from its eight bits as the window shows them, bit 0 first.
std::uint8_t carcfgOfBits(const std::array<bool, 8>& bits);

// Every register of the derotator's configuration written; each failed one is told.
std::vector<QString> ChangeDerotatorConfig(boardlink::Stv09xxDriver& d,
                                           const boardlink::DerotatorConfig& config);
std::vector<QString> SetDVBS2LoopCoefs(boardlink::Stv09xxDriver& d,
                                       const boardlink::Dvbs2LoopCoefs& coefs, bool stv0910);

// Loop 1 or 2 switched on or off, from a cleared derotator frequency.
bool switchCarrierLoop(boardlink::Stv09xxDriver& d, int which, bool on);

// CFR2CFR1 with its beta changed, as written (shown even when the write failed); empty when
// it could not be read.
std::optional<std::uint8_t> setCfr2Cfr1Beta(boardlink::Stv09xxDriver& d, unsigned beta);

struct IqMode {
    std::uint8_t demod = 0;
    int mode = 0;
};
// DEMOD's I/Q mode written (its top two bits cleared) and what was written; empty when the
// read or the write failed.
std::optional<IqMode> SetIQswapMode(boardlink::Stv09xxDriver& d, unsigned mode);
std::optional<IqMode> AfficheIQmode(boardlink::Stv09xxDriver& d);

enum class Compensation { DcOffset, IqAmplitude, IqQuadrature };
// The log line when the mode could not be written.
std::vector<QString> writeCompensation(boardlink::Stv09xxDriver& d, Compensation which,
                                       std::uint8_t mode);

struct IqCompensationState {
    std::uint8_t dcOffset = 0, amplitude = 0, quadrature = 0;
    std::optional<std::uint8_t> agc1cfg;
    std::vector<QString> log;
};
std::optional<IqCompensationState> getIQCompensationState(boardlink::Stv09xxDriver& d);

// The derotator read-back's registers up to the delineator's, as read and decoded.
struct DerotatorFirst {
    std::optional<std::uint8_t> carcfg;
    std::array<bool, 8> carcfgBits{};
    int loop1On = 0;
    std::optional<std::uint8_t> car2cfg;
    int loop2On = 0;
    std::optional<std::uint8_t> carfreq;
    int carFreqExponent = 0, carFreqBeta = 0;
    std::optional<std::uint8_t> carhdr;
    std::optional<boardlink::LoopCoef> aclc, bclc;
    // The alpha exponents of DVB-S2 QPSK and 8PSK.
    std::array<std::optional<int>, 2> s2AlphaExponent;
    // CARCFG and CAR2CFG for the register panel, each when read.
    std::optional<RegisterValue> carcfgRegister, car2cfgRegister;
};
DerotatorFirst readDerotatorFirst(boardlink::Stv09xxDriver& d);

// The rest; a read that ends the read-back leaves the later ones empty.
struct DerotatorRest {
    std::optional<std::uint8_t> car3cfg;
    int carrier23Mode = 0, bdAmplifMode = 0, carrier3Alpha = 0;
    std::optional<std::uint8_t> rtc;
    int rtcAlpha = 0, rtcBeta = 0;
    std::optional<std::uint8_t> syntctrl, cfricfg;
    std::optional<CarrierIncrement> cfrinc;
    std::optional<std::uint8_t> ldt, ldt2, gaussr0;
    std::optional<std::uint8_t> cfr2cfr1;
    int s2Car2Center = 0, cfr2cfr1Beta = 0;
};
// CAR3CFG is read only on the STV0910.
DerotatorRest readDerotatorRest(boardlink::Stv09xxDriver& d, bool stv0910);

struct CarrierLimits {
    std::int32_t up = 0, low = 0;
    std::int64_t upKhz = 0, lowKhz = 0;
};
std::optional<CarrierLimits> AfficheCarrierDeviationLimit(boardlink::Stv09xxDriver& d,
                                                          std::uint32_t masterClockHz);

// The loop controls' commands: each takes what its controls stand at, converts it and writes it,
// deciding from the core's NIM where the chips differ, and returns what the window shows.

struct DerotatorWrite {
    boardlink::DerotatorConfig config;
    std::vector<QString> log;
};
// The derotator's configuration from its controls, written.
DerotatorWrite writeDerotatorControls(boardlink::Stv09xxDriver& d, const DerotatorControls& c);
// The DVB-S2 loop bars written, for the core's demodulator.
std::vector<QString> writeDvbs2LoopCoefs(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                         const boardlink::Dvbs2LoopCoefs& coefs);

// Loop 1 or 2 and the item of its on/off choice.
struct LoopSwitchRequest {
    int which = 1;
    int item = 0;
};
// The loop switched as its item says; empty when the chip refused.
std::optional<LoopSwitch> switchLoopFromItem(boardlink::Stv09xxDriver& d,
                                             const LoopSwitchRequest& request);

// The selectors' items written as their values.
std::optional<std::uint8_t> setCfr2Cfr1BetaItem(boardlink::Stv09xxDriver& d, int item);
std::optional<IqMode> setIqSwapItem(boardlink::Stv09xxDriver& d, int item);
std::vector<QString> writeCompensationItem(boardlink::Stv09xxDriver& d, Compensation which,
                                           int item);

// The read-backs that differ with the core's NIM.
DerotatorRest readDerotatorRest(ReceiverCore& core, boardlink::Stv09xxDriver& d);
std::optional<CarrierLimits> readCarrierDeviationLimit(ReceiverCore& core,
                                                       boardlink::Stv09xxDriver& d);

}  // namespace receiver
