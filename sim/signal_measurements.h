#pragma once
// What a locked demodulator measures of a signal, as register words. The words are the
// inverse of the receiver's own conversions (its calibration tables and models), so that the
// receiver reads back the level and C/N the scenario gives, within the tables' steps.

#include <cstdint>
#include <functional>
#include <optional>

#include "chip_models.h"
#include "sky.h"

namespace sim {

// The receiver's NIM type for a demodulator and the first tuner behind it: 1 (STV0903 with
// STV6110), 2 (STV0913), 3 (STV0903 with STB6100), 5 (STV0910 with STV6120; the LNA of type 6
// is not seen from here), 7 (STV0910 with STV6111).
int nimTypeOf(ChipKind demodulator, std::optional<ChipKind> tuner);

// The raw value in 0..highest whose converted value is nearest `target`, for a conversion
// that never rises with the raw value.
std::uint16_t nearestRaw(const std::function<std::int32_t(std::uint16_t)>& convert,
                         std::int32_t target, std::uint16_t highest = 0xFFFF);

// AGCIQIN1/0 and AGC2I1/0 for a level. The receiver shows -gain1 / 10 - offset(NIM) dB, plus
// the AGC2 gain / 10 once AGC1 is at full gain (raw <= 10): AGC1 carries the level while its
// table reaches, AGC2 (at the window's low end otherwise) the rest.
struct LevelWords {
    std::uint16_t agc1 = 0;
    std::uint16_t agc2 = 0;
};
LevelWords levelWords(int nimType, double levelDbm, double symbolRateKs, std::uint8_t agc2Ref,
                      double masterClockHz);

// The noise word the receiver's C/N measurement of this chip and standard reads (NNOSPLHT for
// DVB-S2; NOSDATAT on the STV0903/STV0913, NNOSDATAT on the STV0910 for DVB-S), for the
// AGC2REF it finds. A reference the DVB-S table of the STV0903/STV0913 has no scale for is
// taken as 87.
std::uint16_t noiseWord(ChipKind demodulator, DvbStandard standard, std::uint8_t agc2Ref,
                        double cnDb);

// The TS bit rate the signal carries. DVB-S2: Rs x b x DFL / (nldpc + b x (90 + 36 x P)),
// DFL = Kbch - 80 (BBHEADER), P pilot blocks; short frames have no 9/10, taken as normal.
// DVB-S: Rs x 2 x r x 188 / 204.
double tsBitrate(const SignalSpec& signal);

// The C/N (Es/N0, dB) the MODCOD or code rate needs for quasi error-free reception.
double cnNeededDb(const SignalSpec& signal);

// Below the needed C/N the bit error rate after decoding rises a decade per half dB from 1e-6,
// up to 0.05; none above it.
double bitErrorRate(const SignalSpec& signal, double cnDb);

}  // namespace sim
