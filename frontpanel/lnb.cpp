// LNB supply voltage and 22 kHz tone of the chosen output.

#include "boardlink/lnb_supply.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/chip_controls.h"

namespace frontpanel {

void TfrmMain::setVoltageLNBClick() {
    const int item = RgLNB->itemIndex();
    if (item < 0) {
        return;
    }
    const bool outputB = state.twoOutputBoard() && RgLNB->title() != QStringLiteral("A_Volt");
    if (outputB) {
        userChipSequence([item](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            receiver::setVoltageLNB(d, {true, item});
            return {};
        });
        state.LnbVoltageB = boardlink::lnbVoltageOfItem(item);
        return;
    }
    userChipSequence([item](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        receiver::setVoltageLNB(d, {false, item});
        return {};
    });
    if (state.twoOutputBoard()) {
        state.LnbVoltageA = boardlink::lnbVoltageOfItem(item);
    }
}

void TfrmMain::Switch22kHzOnOffClick() {
    const int item = Rg22kHz->itemIndex();
    if (item < 0) {
        return;
    }
    const bool stv0910 = nim.isStv0910();
    const bool outputB =
        stv0910 && state.twoOutputBoard() && Rg22kHz->title() == QStringLiteral("B_22kHz");
    if (stv0910 && state.twoOutputBoard()) {
        (outputB ? state.Tone22kB : state.Tone22kA) = static_cast<std::uint8_t>(item);
    }
    const boardlink::ToneRegisters registers = boardlink::toneRegisters(state.NimType, outputB);
    const std::uint32_t clock = nim.masterClockHz(driver);
    const bool toneOn = item == 1 || (item == 2 && levels.TsReaderRunning);
    userChipSequence([registers, clock,
                      toneOn](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const receiver::ToneParams p{.registers = registers, .masterClockHz = clock, .on = toneOn};
        receiver::Switch22kHzOnOff(d, p);
        return {};
    });
}

}  // namespace frontpanel
