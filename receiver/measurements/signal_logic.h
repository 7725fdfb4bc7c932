#pragma once
// The arithmetic of the signal displays: RF level, carrier-lock gauge, C/N texts and gauge
// range, the C/N margin, the real received frequency, the automatic baseband gain and the MER
// tone's sound image.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace receiver {

// Subtracted from the AGC1 gain (dB) to give the level at the NIM's input.
int RfLevelOffsetDb(std::uint8_t nimType);
double Agc1LevelDb(std::int32_t gainTenths, std::uint8_t nimType);
// With the AGC1 still regulating (raw above 10) it alone gives the level; otherwise the AGC2
// gain is added.
int RfLevelDbm(std::uint16_t agc1Raw, double agc1Db, double agc2Db);
// The carrier-lock indicator (a signed byte) as a 0..100 gauge value.
double CarrierLockGauge(std::uint8_t indicator);

// The C/N gauge's range: 45 dB from 16.0 dB up, 15 dB below 15.0 dB, unchanged between.
double NoiseGaugeMax(std::int32_t cnrTenths, double currentMax);
// StNoise for each measuring path.
QString NoiseTextS2Stv0910(std::int32_t cnrTenths);
QString NoiseTextS2(std::int32_t cnrTenths);
QString NoiseTextDvbsStv0910(std::int32_t cnrTenths);
QString NoiseTextDvbs(std::int32_t cnrTenths);
// The STV0903/STV0913 DVB-S2 C/N at AGC2 reference 87, corrected for APSK and low rates.
std::int32_t CorrectS2CnrRef87(std::int32_t cnrTenths, std::uint8_t modcodType,
                               std::uint32_t symbolRateSps);
// "D" and the whole dB above the C/N needed.
QString MarginText(std::int32_t cnrTenths, double cnNeeded);

// The frequency received, in kHz.
std::int64_t RealFrequencyKhz(std::int32_t deviationKhz, std::uint32_t tunerKhz,
                              std::uint32_t ifDemandedKhz, double ppm, std::uint32_t lnbOffsetKhz,
                              bool lnbBelow);

// The automatic baseband gain: the bar's next position.
struct BasebandGainThresholds {
    std::uint16_t Agc2High = 0;
    std::uint16_t Agc1High = 0;
    std::uint16_t Agc1Low = 0;
};
int NextBasebandGain(std::uint8_t nimType, std::uint16_t agc1Raw, std::uint16_t agc2Raw,
                     int position, const BasebandGainThresholds& t);

// Where the carrier-offset trace draws an offset: the target on the centre line, half the scan
// width (8000 kHz for item 0, halving per item) off on an edge.
int TraceX(int width, std::int32_t targetKhz, std::int32_t offsetKhz, int scanWidthItem);
// A symbol as the constellation keeps it: scaled, then clamped to -128..128.
std::int32_t ScaledSymbol(std::int32_t value, double scale);

constexpr int kMerToneRate = 11025;
// Above this nothing is played.
constexpr double kMerToneMaxHz = 0.6 * kMerToneRate;
// The pitch for a C/N in tenths of a dB (25 Hz per tenth); nothing above kMerToneMaxHz.
std::optional<double> MerTonePitchHz(std::int32_t merValue);
// The RIFF/WAVE image: 8-bit mono at 11025 Hz.
QByteArray MerToneImage(double frequencyHz, int durationMs, int amplitude);

}  // namespace receiver
