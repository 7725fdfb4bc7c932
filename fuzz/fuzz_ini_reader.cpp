// libFuzzer target: arbitrary bytes as a settings file, read as the start-up reads the main file
// and the program file, with the values it derives from them. The number parsers are also
// checked on every line: what they accept must be in range and read back the same. The derived
// values then go where the load and the first retune take them (the load's choices, the
// frequency presets through the tuning arithmetic with the calibration, the C/N corrections and
// minimums through the C/N margin), so that a value that passes the load but harms later shows.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "receiver/fec/fec_logic.h"
#include "receiver/measurements/measurements.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/settings/config_setup.h"
#include "receiver/settings/ini_reader.h"
#include "receiver/settings/settings_load_logic.h"
#include "receiver/tuning/tuning_logic.h"

using namespace receiver;

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkNumbers(const QString& text) {
    if (const auto whole = parseWholeNumber(text)) {
        require(*whole >= std::numeric_limits<std::int32_t>::min() &&
                *whole <= std::numeric_limits<std::int32_t>::max() &&
                parseWholeNumber(QString::number(*whole)) == whole);
    }
    if (const auto decimal = parseDecimalNumber(text)) {
        require(std::isfinite(*decimal));
    }
}

// The C/N margin as each tick decides it, over the C/N a reading can give.
void checkMargin(double cnNeededDb) {
    for (const std::int32_t cnrTenths : {std::numeric_limits<std::int32_t>::min(), -100, 0, 75, 600,
                                         std::numeric_limits<std::int32_t>::max()}) {
        for (const bool s2 : {false, true}) {
            const CnMarginDecision d = decideCnMargin({cnrTenths, s2, {true, cnNeededDb}});
            // "D" and a whole number of dB.
            require(d.marginText.size() <= 12);
        }
    }
}

// The load's choices from the texts: each control gets one of its items.
void checkLoadChoices(const ConfigSetup& config) {
    const int refresh = refreshTimingItem(config.RefreshTime);
    require(refresh >= 0 && refresh <= 2);
    if (const auto item = tsErrorBitItem(config.TsErrorBit_switch, 2)) {
        require(*item >= 0 && *item <= 1);
    }
    if (const auto zoom = videoZoomSetting(config.Video_mode)) {
        require(zoom->item >= 0 && zoom->item <= 2 && zoom->zoomState <= 3);
    }
    for (const int item : dvbModeSequence(config.DVBmode)) {
        require(item >= 0 && item <= 2);
    }
    for (std::uint8_t nimType = 0; nimType <= 8; ++nimType) {
        const BasebandGainSetting gain =
            applyBasebandGainSetting(config.BBgainAuto_switch, NimProfile::forType(nimType));
        if (gain.barPosition) {
            require(*gain.barPosition >= 0 && *gain.barPosition <= 15);
        }
    }
    if (const auto first = firstSymbolRate(config.SRValue[0], config.LowSR_switch)) {
        require(first->text.size() == 5);
    }
    for (int n = 1; n <= 8; ++n) {
        if (const auto text = btnConfigureSRClick(n, config)) {
            require(!text->isEmpty());
        }
    }
}

// Each frequency preset as the load's first retune applies it, on every NIM's range, with the
// calibration the load derived.
void checkPresets(const ConfigSetup& config, double ppm) {
    for (int n = 1; n <= 8; ++n) {
        const FreqPresetChoice preset = btnConfigureFreqClick(n, config, false, TuningState{});
        require(preset.fplugItem >= 0 && preset.fplugItem <= 1);
        require(preset.lnbVoltageItem >= 0 && preset.lnbVoltageItem <= 2);
        require(preset.toneItem >= 0 && preset.toneItem <= 2);
        if (!preset.frequencyKhz) {
            continue;
        }
        FrequencyEntry entry;
        entry.frequencyText = QString::number(*preset.frequencyKhz);
        entry.offsetText = QString::number(preset.offset ? preset.offset->offsetKhz : 0);
        entry.offsetSubtracted = preset.offset ? preset.offset->offsetSubtracted : true;
        entry.ppm = ppm;
        for (const std::uint8_t nimType : {1, 2, 3, 5, 7}) {
            const NimProfile nim = NimProfile::forType(nimType);
            entry.nimType = nimType;
            entry.rangeMinKhz = nim.TuningRangeMinKhz;
            entry.rangeMaxKhz = nim.TuningRangeMaxKhz;
            for (const std::uint32_t rateKs : {0u, 66u, 250u, 2000u, 27500u}) {
                TuningState tuning;
                tuning.SymbolRateKs = rateKs;
                const FrequencyChange change = mskFrequencyChange(entry, tuning);
                if (!change.plan) {
                    continue;
                }
                const TuningPlan& plan = *change.plan;
                // A plan in range is one the tuner can be set to.
                require(!change.tune || (plan.tunerTargetKhz >= nim.TuningRangeMinKhz &&
                                         plan.tunerTargetKhz <= nim.TuningRangeMaxKhz));
                const TunerSetDecision set =
                    tunerSet(true, plan.tunerTargetKhz, ppm, change.tuning);
                TuningState found = set.tuning;
                found.TunerFrequencyKhz = plan.tunerTargetKhz;
                found.DeviationKhz = -12;
                CopyFreqBtnClick(found, entry.offsetSubtracted, ppm);
                CorrectLNBFreqBtnClick(true, found, ppm);
                RealFrequencyKhz(found.DeviationKhz, found.TunerFrequencyKhz, found.IfDemandedKhz,
                                 ppm, found.LnbOffsetKhz, !entry.offsetSubtracted);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniReader file = IniReader::fromBytes(bytes);
    const LogLine log = [](const QString&) {};

    ConfigSetup config;
    MainFileOnce once;
    ProgramList programs;
    readMainFile(file, config, once);
    readProgramFile(file, config, programs, 2, log);
    require(programs.ProgramCount <= 6);
    const qint64 port = config.TsUdpPortText.toLongLong();
    require(port >= 1 && port <= 65535);

    const std::uint16_t buffers = deriveTsBufferCount(once.Totalbuffers, log);
    require(buffers >= 2 && buffers <= 30);
    config.OM_ID = deriveOmId(config.OM_ID);
    require(config.OM_ID.size() <= 8);
    const PpmChoice ppm = derivePpmCalibration(-1.0, config.Calibration_ppm, log);
    require(ppm.ppm >= kPpmCalibrationMin && ppm.ppm <= kPpmCalibrationMax);
    const Adjustments adjust = deriveAdjustments(config, log);
    deriveCnrMinimums(config, log);
    deriveWindowPosition(config.Xposition, true, log);
    deriveWindowPosition(config.YPosition, false, log);

    checkLoadChoices(config);
    checkPresets(config, ppm.ppm);
    for (std::uint8_t modcod = 0; modcod < 32; ++modcod) {
        const double needed = CnNeededDvbs2(modcod, adjust);
        require(std::isfinite(needed));
        checkMargin(needed);
    }
    for (int item = 1; item <= 6; ++item) {
        const QString* text = CnrMiniTextFor(config, DvbsFecTextForItem(item));
        require(text != nullptr);
        if (const auto needed = ParseCnNeededText(*text)) {
            checkMargin(*needed);
        }
    }

    for (const QString& line : decodeSettingsText(bytes).split(QLatin1Char('\n'))) {
        checkNumbers(line);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            checkNumbers(line.mid(equals + 1));
        }
    }
    return 0;
}
