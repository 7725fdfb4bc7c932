#pragma once
// The settings load's choices that follow from the settings' texts and the NIM: which item each
// control takes, in which order, and what runs after. Texts that are not whole numbers leave
// their control as it is.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "receiver/receiver_state.h"
#include "receiver/settings/config_setup.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

// The refresh choice's item ("125", "200", "300" ms); 200 ms for any other text.
int refreshTimingItem(const QString& refreshTime);

// The TS error bit choice's item; none (a log line is due) when the text is not a whole number.
std::optional<int> tsErrorBitItem(const QString& text, int itemCount);

struct VideoZoom {
    int item = 0;  // "adapt", "x1", "maxi"
    std::uint8_t zoomState = 0;
};
std::optional<VideoZoom> videoZoomSetting(const QString& videoMode);

// The DVB mode choice's items in turn: through another item to the wanted one, so that the
// handler's last run is for the wanted mode whatever the choice held.
std::vector<int> dvbModeSequence(const QString& dvbMode);

// The LNB choice is enabled by the settings on an R2 GPIO board, and always on an R1 board.
bool lnbChoiceEnabled(const ConfigSetup& config, const ReceiverState& board);

// The external displays are looked for on the boards that carry their connector; the
// detection's heading is logged when either display is asked for.
bool externalDisplayBoard(const ReceiverState& board);
bool displayDetectionAnnounced(const ConfigSetup& config);
// The Nox boards' RF input is chosen again near the end of the load, once the tuner is set.
bool rfInputChoiceAtLoad(const ReceiverState& board);

struct BasebandGainSetting {
    // The automatic gain box; unset when the text is not a whole number.
    std::optional<bool> automatic;
    // The gain bar's position, for a tuner the bar serves; the gain is written after it.
    std::optional<int> barPosition;
    bool tsCrossingAgain = false;
};
BasebandGainSetting applyBasebandGainSetting(const QString& bbGainAutoSwitch,
                                             const NimProfile& nim);

// On the STV0910 NIMs the TS1/TS2 crossing is written again once the tuner's gain is set.
bool tsCrossingFollowsGain(const NimProfile& nim);

struct FirstSymbolRate {
    QString text;  // five digits
    bool lowRate = false;
};
// The first symbol-rate preset (kS/s, whole, up to 99999) and the low-rate box it implies.
std::optional<FirstSymbolRate> firstSymbolRate(const QString& srValue, const QString& lowSrSwitch);

}  // namespace receiver
