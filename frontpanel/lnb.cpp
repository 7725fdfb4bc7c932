// LNB supply voltage and 22 kHz tone of the chosen output.

#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/lnb_logic.h"

namespace frontpanel {

// Returns without sending anything when no item is chosen (index below zero). Otherwise it sends
// the item, flagged true only when the group's title is exactly "A_Volt", to setVoltageLnb on the
// core sequence. The function that call returns writes into the receiver state only the output
// voltages the choice set, leaving the other output's voltage as it was.
void TfrmMain::setVoltageLNBClick() {
    const int item = RgLNB->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::LnbVoltageRequest request{item, RgLNB->title() == QStringLiteral("A_Volt")};
    userCoreSequence([this, request](receiver::ReceiverCore& c,
                                     boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const receiver::LnbVoltageChoice choice = receiver::setVoltageLnb(c, d, request);
        return [this, choice] {
            changeReceiverState([&choice](ReceiverState& s) {
                if (choice.voltageA) {
                    s.LnbVoltageA = *choice.voltageA;
                }
                if (choice.voltageB) {
                    s.LnbVoltageB = *choice.voltageB;
                }
            });
        };
    });
}

// Follows the same path as the voltage handler, but here the output flag is true only for the
// title "B_22kHz", and only the tones switch22kHz set are stored.
void TfrmMain::Switch22kHzOnOffClick() {
    const int item = Rg22kHz->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::ToneRequest request{item, Rg22kHz->title() == QStringLiteral("B_22kHz")};
    userCoreSequence([this, request](receiver::ReceiverCore& c,
                                     boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const receiver::ToneChoice choice = receiver::switch22kHz(c, d, request);
        return [this, choice] {
            changeReceiverState([&choice](ReceiverState& s) {
                if (choice.toneA) {
                    s.Tone22kA = *choice.toneA;
                }
                if (choice.toneB) {
                    s.Tone22kB = *choice.toneB;
                }
            });
        };
    });
}

}  // namespace frontpanel
