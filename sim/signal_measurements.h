#pragma once
// What a locked demodulator measures of a signal, as register words, from the simulator's own
// model of the chips: the AGC loops settle where they bring the input to their references, and
// the noise estimator follows the noise-to-signal power with the chip's published scaling.

#include <cstdint>
#include <optional>

#include "sim/chip_models.h"
#include "sim/sky.h"

namespace sim {

// A NIM's front end as the demodulator's AGC loops see it.
struct FrontEnd {
    // The input level (dBm) at which the tuner's controlled gain is 0 dB: the NIM's fixed gains
    // and the level the AGC1 holds at the ADC, together.
    double zeroGainInputDbm = 0;
    // The tuner's RF gain control: dB-linear in the AGC1 integrator word (falling as the word
    // rises) through this point, and flat at its most.
    double anchorGainDb = 0;
    double anchorWord = 0;
    double wordsPerDb = 1;
    double maxGainDb = 0;
    // The AGC2 integrator's word with the ADC on its target: linear + root x rate (kS/s) +
    // constant, on the STV0903/STV0913 also in proportion to AGC2REF / 87 and to 120 MHz / m.
    double agc2PerKs = 0;
    double agc2PerRootKs = 0;
    double agc2Constant = 0;
    bool agc2FollowsReference = false;
    // The AGC2REF the AGC2 words above were taken at.
    double agc2ReferenceAt = 87;
};

// The front end of a demodulator and the first tuner behind it.
FrontEnd frontEndOf(ChipKind demodulator, std::optional<ChipKind> tuner);

// AGCIQIN1/0 and AGC2I1/0 for a level at the NIM's input: the AGC1 integrator where the tuner's
// gain brings the input to the ADC's target, winding to 0 when even the tuner's full gain falls
// short; the AGC2 integrator then makes up the rest (20 dB a decade of its word).
struct LevelWords {
    std::uint16_t agc1 = 0;
    std::uint16_t agc2 = 0;
};
// `basebandGainDb` is the tuner's baseband gain above its power-on setting: the AGC1 loop holds
// the ADC's level, so the RF gain it asks for falls by as much.
LevelWords levelWords(const FrontEnd& frontEnd, double levelDbm, double symbolRateKs,
                      std::uint8_t agc2Ref, double masterClockHz, double basebandGainDb = 0);
// The baseband gain a tuner's registers set, less the one it powers on with (dB).
double basebandGainAbovePowerOn(ChipKind tuner, const std::uint8_t* registers);

// The noise word of this chip and standard (NNOSPLHT for DVB-S2; NOSDATAT on the STV0903/STV0913,
// NNOSDATAT on the STV0910 for DVB-S) for a C/N at the AGC2REF in use.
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
