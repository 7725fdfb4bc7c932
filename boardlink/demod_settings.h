#pragma once
// The demodulator's write side: master clock, symbol rate and its search window, search mode,
// AGC and constellation settings, error counters, code rates and MODCODs, I/Q compensation,
// TS crossing and the board's indicator lines. Registers are named by their path-1 address;
// `pathOffset` (0 or 512) reaches the path in use. Each returns false at its first failed
// access; a read-modify-write writes only after its read succeeded.

#include <array>
#include <cstdint>

#include "boardlink/stv09xx_driver.h"

namespace boardlink {

// Symbol-rate register word of rate R (S/s) at this master clock, as the STV0903/STV0913 take it.
std::uint32_t symbolRateWord(std::uint32_t rateSps, std::uint32_t masterClockHz);
// The same with a rounded floating division, as the STV0910 takes it.
std::uint32_t symbolRateWordStv0910(std::uint32_t rateSps, std::uint32_t masterClockHz);

bool SetMasterClock(Stv09xxDriver& d, std::uint8_t nimType, bool lowSymbolRate,
                    std::uint16_t pathOffset = 0);
bool SetMasterClockStv0910(Stv09xxDriver& d, std::uint8_t nimType, std::uint8_t pllMultiplier);
bool SetSymbolRate(Stv09xxDriver& d, std::uint32_t symbolRateKs, bool wideSearch,
                   std::uint32_t& sfrInit, std::uint16_t pathOffset);
bool SetSymbolRateStv0910(Stv09xxDriver& d, std::uint32_t symbolRateKs, std::uint8_t marginPercent,
                          std::uint32_t& sfrInit);
bool ReadCarrierLimits(Stv09xxDriver& d, std::int32_t& up, std::int32_t& low,
                       std::uint16_t pathOffset);

bool WriteDemodMode(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset);
bool WriteDemodModeP1(Stv09xxDriver& d, std::uint8_t mode);
bool WriteDemodModeP2(Stv09xxDriver& d, std::uint8_t mode);

// AGC1 output stage push-pull (open drain when false); a chip-wide register on every NIM.
bool WriteAgc1PushPull(Stv09xxDriver& d, bool pushPull, std::uint16_t pathOffset);
bool ReadAgc1Ref(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool WriteAgc1Ref(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset);
bool ReadAgc1BetaAndPwm(Stv09xxDriver& d, std::uint8_t& beta, std::uint8_t& pwmPeriod,
                        std::uint16_t pathOffset);
bool WriteAgc1BetaAndPwm(Stv09xxDriver& d, std::uint8_t beta, std::uint8_t pwmPeriod,
                         std::uint16_t pathOffset);
bool ReadAgc2Coef(Stv09xxDriver& d, std::uint8_t& coef, std::uint16_t pathOffset);
bool WriteAgc2Coef(Stv09xxDriver& d, std::uint8_t coef, std::uint16_t pathOffset);
bool ReadAgc2Ref(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool WriteAgc2Ref(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset);
bool WriteConstellModeAndPoint(Stv09xxDriver& d, std::uint8_t mode, std::uint8_t pointOfMeasure,
                               std::uint16_t pathOffset);
bool ReadConstellModeAndPoint(Stv09xxDriver& d, std::uint8_t& mode, std::uint8_t& pointOfMeasure,
                              std::uint16_t pathOffset);
bool ReadConstellSpeed(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool WriteConstellSpeed(Stv09xxDriver& d, std::uint8_t speed, std::uint16_t pathOffset);

bool WriteErrorCounterControl(Stv09xxDriver& d, std::uint8_t errCtrl1, std::uint8_t errCtrl2,
                              std::uint16_t pathOffset);
bool WriteDvbsFecRates(Stv09xxDriver& d, std::uint8_t value, std::uint16_t pathOffset);
bool ReadDvbsFecRates(Stv09xxDriver& d, std::uint8_t& value, std::uint16_t pathOffset);
bool WriteModcodList(Stv09xxDriver& d, const std::array<std::uint8_t, 16>& list,
                     std::uint16_t pathOffset);
bool ReadModcodList(Stv09xxDriver& d, std::array<std::uint8_t, 16>& list, std::uint16_t pathOffset);

bool ReadIqCompensation(Stv09xxDriver& d, std::uint8_t& dcOffsetMode, std::uint8_t& amplitudeMode,
                        std::uint8_t& quadratureMode, std::uint16_t pathOffset);
bool WriteDcOffsetComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset);
bool WriteIqAmplitudeComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset);
bool WriteIqQuadratureComp(Stv09xxDriver& d, std::uint8_t mode, std::uint16_t pathOffset);

// Crosses the two TS outputs of the STV0910; on the NIMs without one it does nothing and
// reports false.
bool WriteTsCrossing(Stv09xxDriver& d, bool crossed);
// The board's two indicator lines (active low).
bool SetBoardLeds(MpsseI2c& i2c, bool ledA, bool ledB);

}  // namespace boardlink
