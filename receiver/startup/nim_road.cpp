#include "receiver/startup/nim_road.h"

namespace receiver {

using Step = NimRoadStep;

NimRoadPlan NimRoad(const NimProfile& nim, const ReceiverState& board) {
    NimRoadPlan plan{Step::InitDemod, Step::LogSeparator, Step::DetectSynthesiser, Step::TunerSetUp,
                     Step::InitLed};
    // The R1 board has no RF-input switch to set.
    if (!board.IsR1Board) {
        plan.push_back(Step::RfInputToggle);
    }
    // The start-up table leaves the chip on a clock of its own; the low-symbol-rate step sets
    // the clock the conversions assume.
    plan.insert(plan.end(), {Step::LnbOff, Step::LowSymbolRate, Step::SearchAlgorithm});
    // The STV6120's input paths go before its gain and bandwidth.
    if (nim.hasStv6120()) {
        plan.insert(plan.end(), {Step::EnableRfInputChoice, Step::Stv6120InputPaths});
    }
    plan.insert(plan.end(), {Step::BasebandGain, Step::Bandwidth});
    if (nim.hasTwoTuners()) {
        plan.push_back(Step::EnableRfInputChoice);
    }
    plan.insert(plan.end(), {Step::Agc1PushPull, Step::Agc1Reference, Step::Agc2Reference,
                             Step::Agc2CoefficientReadBack, Step::Agc1BetaAndPwmReadBack,
                             Step::SearchRangesReadBack, Step::TsOutput, Step::ErrorTypeControl,
                             Step::IqCompensationState, Step::EqualiserConfig,
                             Step::ConstellModeAndPointOfMeasure, Step::ConstellSpeedWritten});
    return plan;
}

NimRoadPlan ResetNimSteps() {
    // The same for every NIM: what differs goes with the tuner set-up and the steps' own chips.
    return {Step::DetectDemodulator, Step::InitDemod, Step::LogSeparator, Step::DetectSynthesiser,
            Step::TunerSetUp,
            // The restarted chip runs on its start-up clock until this sets it again.
            Step::LowSymbolRate, Step::SearchAlgorithm, Step::BasebandGain, Step::Bandwidth,
            Step::Agc1PushPull, Step::FecValues, Step::Agc1Reference, Step::Agc2Reference,
            Step::Agc2CoefficientReadBack, Step::Agc1BetaAndPwmReadBack, Step::SearchRangesReadBack,
            Step::TsOutput,
            // The settings load sets the displays' flags again.
            Step::DisplaysRearm, Step::ErrorTypeControl, Step::IqCompensationState,
            Step::EqualiserConfig, Step::ConstellModeAndPointOfMeasure, Step::ConstellSpeedShown};
}

TunerSetUpPlan tunerSetUp(const NimProfile& nim, bool atStartUp) {
    TunerSetUpPlan plan;
    // The gain bar's range and the push-pull caption go with the tuner, set before its start.
    switch (nim.tuner) {
        case boardlink::TunerChip::Stv6110:
            plan.gainBar = TunerSetUpPlan::GainBar{0, 8, 0};
            plan.pushPullText = QStringLiteral("+1.2dB");
            break;
        case boardlink::TunerChip::Stb6100:
            plan.gainBar = TunerSetUpPlan::GainBar{2, 14, 7};
            plan.pushPullChecked = true;
            plan.pushPullText = QStringLiteral("+3dB");
            break;
        case boardlink::TunerChip::Stv6111:
        case boardlink::TunerChip::Stv6120:
            plan.gainBar = TunerSetUpPlan::GainBar{0, 8, 0};
            break;
        case boardlink::TunerChip::None:
            break;
    }
    plan.detectLna = nim.hasStv6120();
    plan.showAgcPreset = atStartUp;
    return plan;
}

bool lnaStartUpDue(const NimProfile& afterProbe, bool atStartUp) {
    return atStartUp && afterProbe.hasStv6120() && afterProbe.hasLna;
}

std::optional<int> lnbItemOfVoltage(std::uint8_t volts) {
    switch (volts) {
        case 0:
            return 0;
        case 13:
            return 1;
        case 18:
            return 2;
        default:
            return std::nullopt;
    }
}

FplugChoice FplugChoiceRgClick(const FplugChoiceInput& input) {
    FplugChoice choice;
    if (!input.rfInputChoice) {
        choice.forcedToA = true;
        return choice;
    }
    const bool inputA = input.item == 0;
    choice.inputA = inputA;
    if (input.twoOutputBoard) {
        // The LNB and tone choices drive the output of the chosen input.
        choice.output =
            FplugChoice::Output{inputA ? QStringLiteral("A_Volt") : QStringLiteral("B_Volt"),
                                lnbItemOfVoltage(inputA ? input.lnbVoltageA : input.lnbVoltageB),
                                inputA ? QStringLiteral("A_22kHz") : QStringLiteral("B_22kHz"),
                                inputA ? input.tone22kA : input.tone22kB};
    }
    choice.path1Item = inputA ? 0 : 1;
    choice.path2Item = inputA ? 1 : 0;
    choice.writeStv6120Paths = input.stv6120;
    return choice;
}

}  // namespace receiver
