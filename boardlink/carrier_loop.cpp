#include "boardlink/carrier_loop.h"

#include "boardlink/stv09xx_regs.h"

namespace boardlink {
namespace {

constexpr std::uint8_t kBetaMark = 0x80;

void put(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t value, const char* name,
         std::vector<const char*>& failed) {
    if (!WritePathRegister(d, path1Address, value)) {
        failed.push_back(name);
    }
}

void putFixed(Stv09xxDriver& d, std::uint16_t address, std::uint8_t value, const char* name,
              std::vector<const char*>& failed) {
    if (!d.Write_register(d.DemodAddress, address, value)) {
        failed.push_back(name);
    }
}

std::uint8_t nibbles(int high, int low) {
    return static_cast<std::uint8_t>(((high & 0x0F) << 4) | (low & 0x0F));
}

const char* const kAlphaNames[] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
const char* const kBetaNames[] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};

}  // namespace

std::uint8_t loopCoefByte(LoopCoef coef, bool beta) {
    return static_cast<std::uint8_t>((beta ? kBetaMark : 0) | ((coef.mantissa & 3) << 4) |
                                     (coef.exponent & 0x0F));
}

LoopCoef loopCoefOf(std::uint8_t value) {
    return {(value >> 4) & 3, value & 0x0F};
}

bool ReadPathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t& value) {
    return d.Read_register(d.DemodAddress, pathAddress(d, path1Address), value);
}

bool WritePathRegister(Stv09xxDriver& d, std::uint16_t path1Address, std::uint8_t value) {
    return d.Write_register(d.DemodAddress, pathAddress(d, path1Address), value);
}

std::uint16_t s2AlphaRegister(S2Modulation modulation) {
    static constexpr std::uint16_t kRegisters[] = {reg::ACLC2S2Q, reg::ACLC2S28, reg::ACLC2S216A,
                                                   reg::ACLC2S232A};
    return kRegisters[modulation];
}

std::uint16_t s2BetaRegister(S2Modulation modulation) {
    static constexpr std::uint16_t kRegisters[] = {reg::BCLC2S2Q, reg::BCLC2S28, reg::BCLC2S216A,
                                                   reg::BCLC2S232A};
    return kRegisters[modulation];
}

void WriteDerotatorConfig(Stv09xxDriver& d, const DerotatorConfig& c,
                          std::vector<const char*>& failed) {
    put(d, reg::CARCFG, c.carcfg, "CARCFG", failed);
    put(d, reg::ACLC, loopCoefByte(c.aclc, false), "ACLC", failed);
    put(d, reg::BCLC, loopCoefByte(c.bclc, false), "BCLC", failed);
    for (int m = kQpsk; m <= k32apsk; ++m) {
        const auto modulation = static_cast<S2Modulation>(m);
        put(d, s2AlphaRegister(modulation), loopCoefByte(c.s2Alpha[m], false), kAlphaNames[m],
            failed);
        put(d, s2BetaRegister(modulation), loopCoefByte(c.s2Beta[m], true), kBetaNames[m], failed);
    }
    put(d, reg::CARFREQ, nibbles(c.carFreqExponent, c.carFreqBeta), "CARFREQ", failed);
    put(d, reg::RTC, nibbles(c.rtcAlpha, c.rtcBeta), "RTC", failed);
}

void WriteDvbs2LoopCoefs(Stv09xxDriver& d, const Dvbs2LoopCoefs& c, bool stv0910,
                         std::vector<const char*>& failed) {
    put(d, reg::HYSTTHRESH, nibbles(c.delinUnlock, c.delinLock), "HYSTTHRESH", failed);
    put(d, reg::RTCS2, nibbles(c.rtcs2Alpha, c.rtcs2Beta), "RTCS2", failed);
    for (int m = kQpsk; m <= k8psk; ++m) {
        const auto modulation = static_cast<S2Modulation>(m);
        put(d, s2AlphaRegister(modulation), loopCoefByte(c.s2Alpha[m], false), kAlphaNames[m],
            failed);
        put(d, s2BetaRegister(modulation), loopCoefByte(c.s2Beta[m], true), kBetaNames[m], failed);
    }
    if (!stv0910) {
        return;
    }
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
    for (std::uint16_t cfr : {reg::CFR2, reg::CFR1, reg::CFR0}) {
        if (!WritePathRegister(d, cfr, 0)) {
            return false;
        }
    }
    const std::uint16_t config = loop == 1 ? reg::CARCFG : reg::CAR2CFG;
    std::uint8_t value = 0;
    if (!ReadPathRegister(d, config, value)) {
        return false;
    }
    return WritePathRegister(d, config,
                             static_cast<std::uint8_t>((value & ~0x04) | (on ? 0x04 : 0)));
}

}  // namespace boardlink
