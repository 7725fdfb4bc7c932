// The board's small displays: their set-up and start screen at start-up, and the values the
// front panel writes to them when they change. Channel A is the core's: each write is handed to
// its thread and never waited for; the displays skip a value their place already shows.

#include <utility>

#include "boardlink/external_displays.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/on_core.h"

namespace frontpanel {

void TfrmMain::ExternalDisplays() {
    // Item 1 of the plug choice means input B; any other index, including none chosen, counts as
    // input A.
    const bool inputB = FplugChoiceRg->itemIndex() == 1;
    // The presence flags, the model and the start texts are read here on the window's thread; the
    // lambda run on the core's thread captures by reference and uses only these copies, not the
    // window's state.
    const bool digolePresent = displays.DigolePresent;
    const bool oledPresent = displays.OledPresent;
    const boardlink::DigoleModel model = boardlink::digoleModelFromSetting(config.Digole);
    // The flags are tested in order NOX, NOX2, G, so the first one set names the board; a board
    // with none of them set is named R2.
    const QString board = state.IsNoxBoard    ? QStringLiteral("Kelvarioner-NOX")
                          : state.IsNox2Board ? QStringLiteral("Kelvarioner-NOX2")
                          : state.IsGBoard    ? QStringLiteral("Kelvarioner-G")
                                              : QStringLiteral("Kelvarioner-R2");
    const boardlink::DigoleDisplay::StartTexts digoleTexts{
        board, readouts.NimName, inputB, m_tuning->frequencyText(), m_tuning->symbolRateText()};
    const boardlink::OledDisplay::StartTexts oledTexts{inputB, m_tuning->frequencyText(),
                                                       m_tuning->symbolRateText()};
    receiver::ReceiverCore* const c = core.get();
    // The settings load may already have written to a display not yet set up; the set-up
    // decides whether it answers.
    const auto [digoleOk, oledOk] = receiver::onCore(*core, [&] {
        c->digole.rearm();
        c->oled.rearm();
        bool digoleUp = false;
        bool oledUp = false;
        // An absent display is never set up and stays false, but its false result is ignored below
        // because only present displays are judged.
        if (digolePresent) {
            digoleUp = c->digole.init(model);
            if (digoleUp) {
                c->digole.startScreen(model, digoleTexts);
            }
        }
        if (oledPresent) {
            c->oled.OledAddress = 0x78;
            oledUp = c->oled.OledInit();
            if (oledUp) {
                c->oled.startScreen(oledTexts);
            }
        }
        // The pair's order, Digole first, is what the structured binding above unpacks as digoleOk
        // and oledOk.
        return std::pair{digoleUp, oledUp};
    });
    // Clearing a presence flag on failure makes every later showOnDisplays call skip that display
    // without posting to it.
    if (digolePresent) {
        if (!digoleOk) {
            // Model 22 and model 26 get their own message; any other model gets the generic one.
            Log(model == boardlink::DigoleModel::Model22   ? QStringLiteral("Digole22 init ERROR")
                : model == boardlink::DigoleModel::Model26 ? QStringLiteral("Digole26 init ERROR")
                                                           : QStringLiteral("Digole init ERROR"));
            displays.DigolePresent = false;
        } else {
            Log(QStringLiteral(" Digole init OK"));
        }
    }
    if (oledPresent) {
        if (!oledOk) {
            Log(QStringLiteral("Oled init ERROR"));
            displays.OledPresent = false;
        } else {
            Log(QStringLiteral("Oled init OK"));
        }
    }
}

// Queued to the core's thread and not waited for, like every display write; it rearms both
// displays whatever their presence flags say.
void TfrmMain::rearmDisplays() {
    receiver::ReceiverCore* const c = core.get();
    core->post([c] {
        c->digole.rearm();
        c->oled.rearm();
    });
}

// The value names the place on the display, and each display gets its own formatted text for it;
// the presence flags are read at call time.
void TfrmMain::showOnDisplays(boardlink::DisplayValue value, const QString& digoleText,
                              const QString& oledText) {
    const bool toDigole = displays.DigolePresent;
    const bool toOled = displays.OledPresent;
    // With neither display present nothing is posted, so no work reaches the core's thread.
    if (!toDigole && !toOled) {
        return;
    }
    receiver::ReceiverCore* const c = core.get();
    // The texts are captured by copy, so they stay valid after this call returns and the core runs
    // the lambda later.
    core->post([c, value, toDigole, toOled, digoleText, oledText] {
        // Each update tries the displays afresh; within one, a refused transfer ends its writes.
        if (toDigole) {
            c->digole.rearm();
            c->digole.showValue(value, digoleText);
        }
        if (toOled) {
            c->oled.rearm();
            c->oled.showValue(value, oledText);
        }
    });
}

void TfrmMain::displayTuner() {
    const bool inputB = FplugChoiceRg->itemIndex() == 1;
    showOnDisplays(boardlink::DisplayValue::Tuner, boardlink::digoleTunerText(inputB),
                   boardlink::oledTunerText(inputB));
}

void TfrmMain::displayFrequency() {
    // The Digole shows the tuning panel's frequency text unchanged; the OLED gets the same text
    // through its own formatter.
    showOnDisplays(boardlink::DisplayValue::Frequency, m_tuning->frequencyText(),
                   boardlink::oledFrequencyText(m_tuning->frequencyText()));
}

void TfrmMain::displaySymbolRate() {
    showOnDisplays(boardlink::DisplayValue::SymbolRate, m_tuning->symbolRateText(),
                   boardlink::oledSymbolRateText(m_tuning->symbolRateText()));
}

// The level in dBm is formatted separately for each display.
void TfrmMain::displayLevel(int levelDbm) {
    showOnDisplays(boardlink::DisplayValue::Level, boardlink::digoleLevelText(levelDbm),
                   boardlink::oledLevelText(levelDbm));
}

void TfrmMain::displayMer() {
    // Both displays derive the MER from the C/N text the measurements panel currently shows.
    showOnDisplays(boardlink::DisplayValue::Mer,
                   boardlink::digoleMerText(m_measurements->shown().CnText),
                   boardlink::oledMerText(m_measurements->shown().CnText));
}

}  // namespace frontpanel
