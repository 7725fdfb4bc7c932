// LNB supply voltage and 22 kHz tone of the chosen output.

#include "frontpanel/tfrmmain.h"
#include "receiver/chip_controls.h"
#include "receiver/lnb_logic.h"

namespace frontpanel {

void TfrmMain::setVoltageLNBClick() {
    const int item = RgLNB->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::LnbVoltageChoice choice =
        receiver::setVoltageLNBClick(state, item, RgLNB->title() == QStringLiteral("A_Volt"));
    const receiver::LnbVoltageParams p{choice.outputB, item};
    userChipSequence([p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        receiver::setVoltageLNB(d, p);
        return {};
    });
    changeReceiverState([&choice](ReceiverState& s) {
        if (choice.voltageA) {
            s.LnbVoltageA = *choice.voltageA;
        }
        if (choice.voltageB) {
            s.LnbVoltageB = *choice.voltageB;
        }
    });
}

void TfrmMain::Switch22kHzOnOffClick() {
    const int item = Rg22kHz->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::ToneChoice choice = receiver::Switch22kHzOnOffClick(
        state, nim.isStv0910(), item, Rg22kHz->title() == QStringLiteral("B_22kHz"),
        levels.TsReaderRunning);
    changeReceiverState([&choice](ReceiverState& s) {
        if (choice.toneA) {
            s.Tone22kA = *choice.toneA;
        }
        if (choice.toneB) {
            s.Tone22kB = *choice.toneB;
        }
    });
    const receiver::ToneParams p{.nimType = state.NimType,
                                 .outputB = choice.outputB,
                                 .masterClockHz = nim.masterClockHz(driver),
                                 .on = choice.on};
    userChipSequence([p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        receiver::Switch22kHzOnOff(d, p);
        return {};
    });
}

}  // namespace frontpanel
