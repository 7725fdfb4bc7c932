// The board's small displays: their set-up and start screen at start-up, and the values the
// front panel writes to them when they change.

#include "boardlink/external_displays.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

void TfrmMain::ExternalDisplays() {
    // The settings load may already have written to a display not yet set up; the set-up
    // decides whether it answers.
    startDisplayUpdate();
    const bool inputB = FplugChoiceRg->itemIndex() == 1;
    if (displays.DigolePresent) {
        const boardlink::DigoleModel model = boardlink::digoleModelFromSetting(config.Digole);
        if (!digole.init(model)) {
            Log(model == boardlink::DigoleModel::Model22   ? QStringLiteral("Digole22 init ERROR")
                : model == boardlink::DigoleModel::Model26 ? QStringLiteral("Digole26 init ERROR")
                                                           : QStringLiteral("Digole init ERROR"));
            displays.DigolePresent = false;
        } else {
            Log(QStringLiteral(" Digole init OK"));
            const QString board = state.IsNoxBoard    ? QStringLiteral("Kelvarioner-NOX")
                                  : state.IsNox2Board ? QStringLiteral("Kelvarioner-NOX2")
                                  : state.IsGBoard    ? QStringLiteral("Kelvarioner-G")
                                                      : QStringLiteral("Kelvarioner-R2");
            digole.startScreen(model, {board, readouts.NimName, inputB, mskFrequency->text(),
                                       mskSymbolRate->text()});
        }
    }
    if (displays.OledPresent) {
        oled.OledAddress = 0x78;
        if (!oled.OledInit()) {
            Log(QStringLiteral("Oled init ERROR"));
            displays.OledPresent = false;
        } else {
            Log(QStringLiteral("Oled init OK"));
            oled.startScreen({inputB, mskFrequency->text(), mskSymbolRate->text()});
        }
    }
}

void TfrmMain::startDisplayUpdate() {
    digole.rearm();
    oled.rearm();
}

void TfrmMain::displayTuner() {
    startDisplayUpdate();
    const bool inputB = FplugChoiceRg->itemIndex() == 1;
    if (displays.DigolePresent) {
        digole.DigoleSetTextPosition(digole.DigoleTunerColumn, 2);
        digole.DigolePrintText(boardlink::digoleTunerText(inputB));
    }
    if (displays.OledPresent) {
        oled.OledDrawText(40, 0, boardlink::oledTunerText(inputB), 2);
    }
}

void TfrmMain::displayFrequency() {
    startDisplayUpdate();
    if (displays.DigolePresent) {
        digole.DigoleSetTextPosition(digole.DigoleFreqColumn, 3);
        digole.DigolePrintText(mskFrequency->text());
    }
    if (displays.OledPresent) {
        oled.OledDrawText(0, 3, boardlink::oledFrequencyText(mskFrequency->text()), 1);
    }
}

void TfrmMain::displaySymbolRate() {
    startDisplayUpdate();
    if (displays.DigolePresent) {
        digole.DigoleSetTextPosition(digole.DigoleSrColumn, 4);
        digole.DigolePrintText(mskSymbolRate->text());
    }
    if (displays.OledPresent) {
        oled.OledDrawText(0, 4, boardlink::oledSymbolRateText(mskSymbolRate->text()), 1);
    }
}

void TfrmMain::displayLevel(int levelDbm) {
    startDisplayUpdate();
    if (displays.DigolePresent) {
        digole.DigoleSetTextPosition(digole.DigoleRfColumn, 5);
        digole.DigolePrintText(boardlink::digoleLevelText(levelDbm));
    }
    if (displays.OledPresent) {
        oled.OledDrawText(0, 6, boardlink::oledLevelText(levelDbm), 1);
    }
}

void TfrmMain::displayMer() {
    startDisplayUpdate();
    if (displays.DigolePresent) {
        digole.DigoleSetTextPosition(digole.DigoleMerColumn, 6);
        digole.DigolePrintText(boardlink::digoleMerText(measurements.CnText));
    }
    if (displays.OledPresent) {
        oled.OledDrawText(0, 7, boardlink::oledMerText(measurements.CnText), 1);
    }
}

}  // namespace frontpanel
