#pragma once
// The demodulator's carrier recovery settings as the expert panel writes them: derotator
// configuration, DVB-S loop coefficients, DVB-S2 loop coefficients per modulation, carrier
// frequency and timing loops, delineator hysteresis. Registers are reached at their path
// addresses, so on a single-path NIM the per-modulation coefficients are that path's own.

#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

// A loop coefficient: mantissa (bits 5-4) and exponent (bits 3-0).
struct LoopCoef {
    int mantissa = 0;
    int exponent = 0;
};

std::uint8_t loopCoefByte(LoopCoef coef, bool beta);
LoopCoef loopCoefOf(std::uint8_t value);

// DVB-S2 modulations whose loop alpha and beta have registers of their own.
enum S2Modulation { kQpsk, k8psk, k16apsk, k32apsk };

struct DerotatorConfig {
    std::uint8_t carcfg = 0;
    LoopCoef aclc, bclc;
    LoopCoef s2Alpha[4], s2Beta[4];
    int carFreqExponent = 0, carFreqBeta = 0;
    int rtcAlpha = 0, rtcBeta = 0;
};

struct Dvbs2LoopCoefs {
    int delinUnlock = 0, delinLock = 0;
    int rtcs2Alpha = 0, rtcs2Beta = 0;
    LoopCoef s2Alpha[4], s2Beta[4];
    // Without a modulation suffix; the STV0910 only.
    LoopCoef aclcS2, bclcS2;
};

// Each writes every register in order; a failed one is named in `failed` and the rest are
// still written.
void WriteDerotatorConfig(Stv09xxDriver& d, const DerotatorConfig& config,
                          std::vector<const char*>& failed);
// The 16APSK and 32APSK registers and those without a suffix only when `stv0910`.
void WriteDvbs2LoopCoefs(Stv09xxDriver& d, const Dvbs2LoopCoefs& coefs, bool stv0910,
                         std::vector<const char*>& failed);

// Path address of a path-1 register.
inline std::uint16_t pathAddress(const Stv09xxDriver& d, std::uint16_t path1Address) {
    return static_cast<std::uint16_t>(path1Address - d.DemodPathOffset);
}
bool ReadPathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t& value);
bool WritePathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t value);
// The same read, empty when it failed.
std::optional<std::uint8_t> ReadPathRegister(Stv09xxDriver& d, std::uint16_t path1Address);

// The registers of the per-modulation coefficients, path-1 addresses.
std::uint16_t s2AlphaRegister(S2Modulation modulation);
std::uint16_t s2BetaRegister(S2Modulation modulation);

// A carrier loop switched: the derotator frequency cleared, then bit 2 of CARCFG (loop 1) or
// CAR2CFG (loop 2) set to `on`. Stops at the first failed access.
bool SwitchCarrierLoop(Stv09xxDriver& d, int loop, bool on);

}  // namespace boardlink
