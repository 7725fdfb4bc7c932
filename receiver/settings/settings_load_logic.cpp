/*
 * Maps setting texts, the board facts and the NIM profile to what the settings load applies: a
 * control's item, the zoom, the order of mode selections, the gain bar's position and the first
 * symbol-rate preset. Every function is pure and keeps no state. A text that is not a whole number
 * gives an empty result, and the caller leaves the control as it is.
 */
#include "receiver/settings/settings_load_logic.h"

#include <algorithm>

namespace receiver {
namespace {

// Unlike parseWholeNumber, all surrounding whitespace is trimmed and the whole 64-bit range is
// accepted, so the callers mask or range-check the value themselves.
std::optional<qlonglong> wholeNumber(const QString& text) {
    bool whole = false;
    const qlonglong value = text.trimmed().toLongLong(&whole);
    if (!whole) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int refreshTimingItem(const QString& refreshTime) {
    // The comparison is exact, so " 125" or "125ms" selects item 1 (200 ms).
    return refreshTime == QStringLiteral("125") ? 0 : refreshTime == QStringLiteral("300") ? 2 : 1;
}

std::optional<int> tsErrorBitItem(const QString& text, int itemCount) {
    const std::optional<qlonglong> value = wholeNumber(text);
    if (!value) {
        return std::nullopt;
    }
    // The low 16 bits; past the last item, the last item.
    return std::min<int>(static_cast<std::uint16_t>(*value & 0xFFFF), itemCount - 1);
}

std::optional<VideoZoom> videoZoomSetting(const QString& videoMode) {
    const std::optional<qlonglong> value = wholeNumber(videoMode);
    if (!value) {
        return std::nullopt;
    }
    // Only the low 8 bits count, so "257" acts as 1. Values 2, 3 and 4 give item 2 with zoom
    // states 1, 2 and 3; 0 and anything above 5 give nothing.
    switch (*value & 0xFF) {
        case 1:
            return VideoZoom{1, 0};
        case 2:
        case 3:
        case 4:
            return VideoZoom{2, static_cast<std::uint8_t>((*value & 0xFF) - 1)};
        case 5:
            return VideoZoom{0, 0};
        default:
            return std::nullopt;
    }
}

std::vector<int> dvbModeSequence(const QString& dvbMode) {
    // The comparisons are exact and case-sensitive; any other text gives an empty sequence, so no
    // selection is made.
    if (dvbMode == QStringLiteral("DVBS")) {
        return {1, 0};
    }
    if (dvbMode == QStringLiteral("DVBS2")) {
        return {0, 1};
    }
    if (dvbMode == QStringLiteral("AUTO")) {
        return {0, 2};
    }
    return {};
}

bool lnbChoiceEnabled(const ConfigSetup& config, const ReceiverState& board) {
    // An R1 board enables the choice whatever R2LNBmodule holds.
    return (config.R2LNBmodule == QStringLiteral("yes") && board.IsR2GpioBoard) || board.IsR1Board;
}

bool externalDisplayBoard(const ReceiverState& board) {
    return board.IsNoxBoard || board.IsNox2Board || board.IsR2GpioBoard;
}

bool displayDetectionAnnounced(const ConfigSetup& config) {
    return config.OLED != QStringLiteral("no") || config.Digole != QStringLiteral("no");
}

bool rfInputChoiceAtLoad(const ReceiverState& board) {
    return board.IsNoxBoard || board.IsNox2Board;
}

bool tsCrossingFollowsGain(const NimProfile& nim) {
    return nim.isStv0910();
}

BasebandGainSetting applyBasebandGainSetting(const QString& bbGainAutoSwitch,
                                             const NimProfile& nim) {
    BasebandGainSetting setting;
    const std::optional<qlonglong> v = wholeNumber(bbGainAutoSwitch);
    if (!v) {
        return setting;
    }
    // "1" means automatic and sets no bar. Any other whole number unticks the box and sets the bar
    // from half its value.
    setting.automatic = *v == 1;
    if (*v == 1) {
        return setting;
    }
    // Twice the gain in dB; halves go toward zero.
    const auto g = static_cast<int>(*v / 2);
    switch (nim.tuner) {
        case boardlink::TunerChip::Stv6110:
        case boardlink::TunerChip::Stv6111:
        case boardlink::TunerChip::Stv6120:
            // "7" gives g = 3 and bar 3, while "20" gives g = 10, which is out of range, so the
            // bar goes to 0.
            setting.barPosition = g >= 0 && g <= 8 ? g : 0;
            break;
        case boardlink::TunerChip::Stb6100:
            // The STB6100's bar holds the gain offset by 7.
            setting.barPosition = g >= -5 && g <= 7 ? g + 7 : 7;
            break;
        case boardlink::TunerChip::None:
            // With no tuner, the automatic flag is kept but no bar position is set and the TS
            // crossing is not repeated.
            return setting;
    }
    setting.tsCrossingAgain = tsCrossingFollowsGain(nim);
    return setting;
}

std::optional<FirstSymbolRate> firstSymbolRate(const QString& srValue, const QString& lowSrSwitch) {
    // Whole: a rate above 65535 kS/s is not cut to 16 bits.
    const std::optional<qlonglong> rate = wholeNumber(srValue);
    if (!rate || *rate < 0 || *rate > 99999) {
        return std::nullopt;
    }
    // "500" gives "00500". With switch "0", rates below 180 are low; with any other switch text
    // the bound is 6500.
    return FirstSymbolRate{QStringLiteral("%1").arg(*rate, 5, 10, QLatin1Char('0')),
                           lowSrSwitch == QStringLiteral("0") ? *rate < 180 : *rate < 6500};
}

}  // namespace receiver
