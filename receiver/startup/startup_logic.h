#pragma once
// The start-up's decisions that need no window: the settings-file argument, the calibration
// block, the board model from its signature, and the texts shown for each NIM type.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "receiver/receiver_state.h"

namespace receiver {

using LogLine = std::function<void(const QString&)>;

struct SettingsFileChoice {
    QString fileName;
    // The text of the "parameter no conform" box, when one is due.
    std::optional<QString> warning;
};

// `arguments` excludes the program's own name.
SettingsFileChoice settingsFileFromArguments(const QStringList& arguments);

// The command line: the "--debug" switch (anywhere, any number of times) shows the debug panel
// from the start; the other arguments choose the settings file as above.
struct StartupArguments {
    SettingsFileChoice settings;
    bool debugPanel = false;
};
StartupArguments startupArguments(const QStringList& arguments);

// The calibrations the board's block can hold: four characters in hundredths of a ppm. A value
// from the settings file is held to the same range.
inline constexpr double kPpmCalibrationMin = -9.99;
inline constexpr double kPpmCalibrationMax = 99.99;

// Decodes the calibration block from the bytes read out of the user area; -1.0 when there is
// none. `debugVisible` adds the detail lines.
double decodePpmCalibration(const std::uint8_t* bytes, std::uint32_t count, bool readOk,
                            bool debugVisible, const LogLine& log);

// The board-model decision from the board description, the user-area size and the GPIO bytes
// (the low byte is read only when needed, through `readGpioLow`).
void decideBoardModel(ReceiverState& state, const QString& description, int userAreaSize,
                      std::uint8_t gpioHigh, const std::function<std::uint8_t()>& readGpioLow,
                      const LogLine& log);

// The one summary line for the flags decided; empty when none is set.
QString boardModelSummary(const ReceiverState& state);

struct NimLabels {
    QString log;
    QString nimName;
    std::optional<QString> boardName;  // unchanged when absent
    QString hint;                      // the whole hint text, before its framing
    bool setR1 = false;
    bool incompatible = false;
    std::optional<bool> lnbChoiceEnabled;
    std::optional<bool> toneChoiceEnabled;
};

// The labels and hint of a detected NIM type on the board the state describes.
NimLabels nimLabelsFor(std::uint8_t nimType, const ReceiverState& state);

}  // namespace receiver
