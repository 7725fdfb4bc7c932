// LNB supply voltage and 22 kHz tone of the chosen output.

#include "boardlink/lnb_supply.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

void TfrmMain::setVoltageLNBClick() {
    const int item = RgLNB->itemIndex();
    if (item < 0) {
        return;
    }
    const bool outputB = state.twoOutputBoard() && RgLNB->title() != QStringLiteral("A_Volt");
    if (outputB) {
        const auto value = boardlink::lnbLowGpioValue(item);
        userChipSequence([value](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            d.i2c.WriteGpioLowUpper(value);
            return {};
        });
        state.LnbVoltageB = boardlink::lnbVoltageOfItem(item);
        return;
    }
    const auto value = boardlink::lnbHighGpioValue(item);
    userChipSequence([value](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        d.i2c.WriteGpioHigh(value, false, true);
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
        if (d.Write_register(d.DemodAddress, registers.divider, boardlink::toneDivider(clock))) {
            d.Write_register(d.DemodAddress, registers.control,
                             toneOn ? boardlink::kToneContinuous : boardlink::kToneOff);
        }
        return {};
    });
}

}  // namespace frontpanel
