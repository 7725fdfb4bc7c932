/*
 * Writes and reads the demodulator's carrier recovery registers, turning each path-1 address into
 * the current path's by subtracting the driver's path offset. loopCoefByte and pack build each
 * register byte from its fields. The two bulk writers send one register at a time through put,
 * which adds the register's name to the caller's failure list instead of stopping, so one pass
 * reports every register that failed. SwitchCarrierLoop is different: it returns at the first
 * failed access.
 */
#include "boardlink/carrier_loop.h"

#include "boardlink/register_fields.h"
#include "boardlink/stv09xx_regs.h"

namespace boardlink {
namespace {

// Writes at the current path's address; a failure only records `name`, so the caller goes on with
// the next register.
void put(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t value, const char* name,
         std::vector<const char*>& failed) {
    if (!WritePathRegister(d, path1Address, value)) {
        failed.push_back(name);
    }
}

// Writes `address` as given, without the path offset, for registers that sit at one fixed address.
void putFixed(Stv09xxDriver& d, std::uint16_t address, std::uint8_t value, const char* name,
              std::vector<const char*>& failed) {
    if (!d.Write_register(d.DemodAddress, address, value)) {
        failed.push_back(name);
    }
}

// A register of two fields.
std::uint8_t pack(Field high, int highValue, Field low, int lowValue) {
    // `highValue` is placed in `high`, then `lowValue` is merged into `low` of that same byte.
    return withField(fieldBits(high, static_cast<unsigned>(highValue)), low,
                     static_cast<unsigned>(lowValue));
}

// Indexed by S2Modulation in the same order as the tables of s2AlphaRegister and s2BetaRegister,
// so each name matches the register written with it.
const char* const kAlphaNames[] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
const char* const kBetaNames[] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};

}  // namespace

// The mark bit is set only when `beta`. Callers pass true for the per-modulation beta registers
// and BCLCS2, and false for ACLC, BCLC and every alpha.
std::uint8_t loopCoefByte(LoopCoef coef, bool beta) {
    // Every loop-coefficient register has ACLC's layout.
    const std::uint8_t mark = fieldBits(fld::BCLC2S2Q_BETA_MARK, beta ? 1 : 0);
    return static_cast<std::uint8_t>(
        pack(fld::ACLC_MANTISSA, coef.mantissa, fld::ACLC_EXPONENT, coef.exponent) | mark);
}

// Only mantissa and exponent come back; the mark bit is dropped.
LoopCoef loopCoefOf(std::uint8_t value) {
    return {fieldOf(value, fld::ACLC_MANTISSA), fieldOf(value, fld::ACLC_EXPONENT)};
}

bool ReadPathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t& value) {
    return d.Read_register(d.DemodAddress, pathAddress(d, path1Address), value);
}

std::optional<std::uint8_t> ReadPathRegister(Stv09xxDriver& d, std::uint16_t path1Address) {
    std::uint8_t value = 0;
    // Empty on failure; otherwise the value the reference overload stored.
    if (!ReadPathRegister(d, path1Address, value)) {
        return std::nullopt;
    }
    return value;
}

bool WritePathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t value) {
    return d.Write_register(d.DemodAddress, pathAddress(d, path1Address), value);
}

std::uint16_t s2AlphaRegister(S2Modulation modulation) {
    static constexpr std::uint16_t kRegisters[] = {reg::ACLC2S2Q, reg::ACLC2S28, reg::ACLC2S216A,
                                                   reg::ACLC2S232A};
    // No range check: `modulation` must be one of the four enumerators, 0 to 3.
    return kRegisters[modulation];
}

std::uint16_t s2BetaRegister(S2Modulation modulation) {
    static constexpr std::uint16_t kRegisters[] = {reg::BCLC2S2Q, reg::BCLC2S28, reg::BCLC2S216A,
                                                   reg::BCLC2S232A};
    return kRegisters[modulation];
}

void WriteDerotatorConfig(Stv09xxDriver& d, const DerotatorConfig& c,
                          std::vector<const char*>& failed) {
    // The write order is fixed: CARCFG, ACLC and BCLC, the alpha and beta pair of each modulation,
    // then CARFREQ and RTC.
    put(d, reg::CARCFG, c.carcfg, "CARCFG", failed);
    put(d, reg::ACLC, loopCoefByte(c.aclc, false), "ACLC", failed);
    put(d, reg::BCLC, loopCoefByte(c.bclc, false), "BCLC", failed);
    // All four modulations, QPSK through 32APSK, are written here, unlike in WriteDvbs2LoopCoefs.
    for (int m = kQpsk; m <= k32apsk; ++m) {
        const auto modulation = static_cast<S2Modulation>(m);
        put(d, s2AlphaRegister(modulation), loopCoefByte(c.s2Alpha[m], false), kAlphaNames[m],
            failed);
        put(d, s2BetaRegister(modulation), loopCoefByte(c.s2Beta[m], true), kBetaNames[m], failed);
    }
    put(d, reg::CARFREQ,
        pack(fld::CARFREQ_EXPONENT, c.carFreqExponent, fld::CARFREQ_BETA, c.carFreqBeta), "CARFREQ",
        failed);
    put(d, reg::RTC, pack(fld::RTC_ALPHA, c.rtcAlpha, fld::RTC_BETA, c.rtcBeta), "RTC", failed);
}

void WriteDvbs2LoopCoefs(Stv09xxDriver& d, const Dvbs2LoopCoefs& c, bool stv0910,
                         std::vector<const char*>& failed) {
    put(d, reg::HYSTTHRESH,
        pack(fld::HYSTTHRESH_UNLOCK, c.delinUnlock, fld::HYSTTHRESH_LOCK, c.delinLock),
        "HYSTTHRESH", failed);
    put(d, reg::RTCS2, pack(fld::RTCS2_ALPHA, c.rtcs2Alpha, fld::RTCS2_BETA, c.rtcs2Beta), "RTCS2",
        failed);
    // Only QPSK and 8PSK are written here; the higher orders follow below, for the STV0910 only.
    for (int m = kQpsk; m <= k8psk; ++m) {
        const auto modulation = static_cast<S2Modulation>(m);
        put(d, s2AlphaRegister(modulation), loopCoefByte(c.s2Alpha[m], false), kAlphaNames[m],
            failed);
        put(d, s2BetaRegister(modulation), loopCoefByte(c.s2Beta[m], true), kBetaNames[m], failed);
    }
    // Without `stv0910`, ACLCS2, BCLCS2 and the 16APSK and 32APSK pairs are left untouched.
    if (!stv0910) {
        return;
    }
    // These two go to their P2_ addresses through putFixed, without the path offset.
    putFixed(d, stv0910::P2_ACLCS2, loopCoefByte(c.aclcS2, false), "ACLCS2", failed);
    putFixed(d, stv0910::P2_BCLCS2, loopCoefByte(c.bclcS2, true), "BCLCS2", failed);
    for (int m = k16apsk; m <= k32apsk; ++m) {
        const auto modulation = static_cast<S2Modulation>(m);
        put(d, s2AlphaRegister(modulation), loopCoefByte(c.s2Alpha[m], false), kAlphaNames[m],
            failed);
        put(d, s2BetaRegister(modulation), loopCoefByte(c.s2Beta[m], true), kBetaNames[m], failed);
    }
}

bool SwitchCarrierLoop(Stv09xxDriver& d, int loop, bool on) {
    // The three CFR bytes are cleared, most significant first; any failure returns false before
    // the loop bit is touched.
    for (std::uint16_t cfr : {reg::CFR2, reg::CFR1, reg::CFR0}) {
        if (!WritePathRegister(d, cfr, 0)) {
            return false;
        }
    }
    // Any `loop` other than 1 switches loop 2.
    return UpdateField(d, loop == 1 ? fld::CARCFG_LOOP_ON : fld::CAR2CFG_LOOP_ON, on ? 1 : 0);
}

}  // namespace boardlink
