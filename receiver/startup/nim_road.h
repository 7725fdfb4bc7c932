#pragma once
// The order in which a NIM is set up, and which of its steps apply to this NIM and board: at
// start-up and after a NIM reset. The window runs the steps in the order given; each step names
// the handler it runs.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "receiver/receiver_state.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

enum class NimRoadStep : std::uint8_t {
    DetectDemodulator,
    InitDemod,
    LogSeparator,
    DetectSynthesiser,
    TunerSetUp,
    InitLed,
    // The RF-input choice to B and back to A, so that its handler runs for A whatever it held.
    RfInputToggle,
    // The LNB choice to its first item (supply off), applied.
    LnbOff,
    LowSymbolRate,
    SearchAlgorithm,
    EnableRfInputChoice,
    Stv6120InputPaths,
    BasebandGain,
    Bandwidth,
    Agc1PushPull,
    FecValues,
    Agc1Reference,
    Agc2Reference,
    Agc2CoefficientReadBack,
    Agc1BetaAndPwmReadBack,
    SearchRangesReadBack,
    TsOutput,
    DisplaysRearm,
    ErrorTypeControl,
    IqCompensationState,
    EqualiserConfig,
    ConstellModeAndPointOfMeasure,
    ConstellSpeedWritten,
    ConstellSpeedShown,
};

using NimRoadPlan = std::vector<NimRoadStep>;

// The start-up's road for a detected NIM on the board decided before.
NimRoadPlan NimRoad(const NimProfile& nim, const ReceiverState& board);
// The NIM reset's road: the start-up's less what only a first start needs (the LED reset, the
// RF-input and LNB choices, the input-path writes), plus the demodulator's detection, the FEC
// read-back and another chance for the external displays.
NimRoadPlan ResetNimSteps();

// What the tuner set-up shows before the tuners start, by tuner.
struct TunerSetUpPlan {
    struct GainBar {
        int minimum = 0;
        int maximum = 0;
        int position = 0;
    };
    std::optional<GainBar> gainBar;
    std::optional<QString> pushPullText;
    bool pushPullChecked = false;
    // The LNAs are probed after the tuners (STV6120 NIMs).
    bool detectLna = false;
    // The AGC1 reference and oscilloscope scale the tuner start gives are shown (first start).
    bool showAgcPreset = false;
};
TunerSetUpPlan tunerSetUp(const NimProfile& nim, bool atStartUp);
// After the LNA probe: a found LNA is initialised and read back at the first start only.
bool lnaStartUpDue(const NimProfile& afterProbe, bool atStartUp);

// The RF-input choice ("A" or "B") and what follows from it on this NIM and board.
struct FplugChoiceInput {
    bool rfInputChoice = false;  // the NIM has two RF inputs
    bool stv6120 = false;
    bool twoOutputBoard = false;
    int item = 0;
    std::uint8_t lnbVoltageA = 0;
    std::uint8_t lnbVoltageB = 0;
    std::uint8_t tone22kA = 0;
    std::uint8_t tone22kB = 0;
};
struct FplugChoice {
    // A NIM with one input: the choice goes back to "A" and nothing else follows.
    bool forcedToA = false;
    bool inputA = true;
    // The LNB and tone choices of the chosen output, on a two-output board.
    struct Output {
        QString lnbTitle;
        std::optional<int> lnbItem;  // a stored voltage no item shows leaves the choice
        QString toneTitle;
        int toneItem = 0;
    };
    std::optional<Output> output;
    int path1Item = 0;
    int path2Item = 1;
    bool writeStv6120Paths = false;
};
FplugChoice FplugChoiceRgClick(const FplugChoiceInput& input);

// The LNB choice's item showing a supply voltage (0, 13 or 18 V); none for any other value.
std::optional<int> lnbItemOfVoltage(std::uint8_t volts);

}  // namespace receiver
