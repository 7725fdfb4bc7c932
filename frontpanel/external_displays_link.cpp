// The board's small displays: their set-up and start screen at start-up, and the values the
// front panel writes to them when they change. Channel A is the core's: each write is handed to
// its thread and never waited for; the displays skip a value their place already shows.

#include <utility>

#include "boardlink/external_displays.h"
#include "frontpanel/external_displays_link.h"
#include "frontpanel/panel_host.h"
#include "receiver/on_core.h"

namespace frontpanel {

// Keeps references to the host and to the settings rather than copies, so both must outlive the
// link. The Digole model is read from the settings again at each set-up in ExternalDisplays, so a
// settings change made before that call is the one used.
ExternalDisplaysLink::ExternalDisplaysLink(PanelHost& host, const receiver::ConfigSetup& config,
                                           Sources sources, QObject* parent)
    : QObject(parent), m_host(host), m_config(config), m_sources(std::move(sources)) {
    setObjectName(QStringLiteral("ExternalDisplaysLink"));
}

// Fills `displays`, the presence flags that ExternalDisplays and showOnDisplays read, so it has to
// run before either of them. Until it runs, showOnDisplays finds no display and posts nothing.
void ExternalDisplaysLink::lookForDisplays(const receiver::ConfigSetup& config,
                                           const receiver::ReceiverState& board) {
    receiver::deriveDisplays(config, board, displays);
}

// Everything the set-up needs (the input, the texts, the Digole model and the board name) is read
// here on the window's thread before the core is called. The work handed to the core then touches
// no window state.
void ExternalDisplaysLink::ExternalDisplays() {
    const bool inputB = m_sources.inputB();
    const bool digolePresent = displays.DigolePresent;
    const bool oledPresent = displays.OledPresent;
    const boardlink::DigoleModel model = boardlink::digoleModelFromSetting(m_config.Digole);
    const receiver::ReceiverState& state = m_host.receiverState();
    // The flags are tested in order NOX, NOX2, G. The first one set names the board, and a board
    // with none of them set is shown as R2.
    const QString board = state.IsNoxBoard    ? QStringLiteral("Kelvarioner-NOX")
                          : state.IsNox2Board ? QStringLiteral("Kelvarioner-NOX2")
                          : state.IsGBoard    ? QStringLiteral("Kelvarioner-G")
                                              : QStringLiteral("Kelvarioner-R2");
    const boardlink::DigoleDisplay::StartTexts digoleTexts{board, m_host.shownReadouts().NimName,
                                                           inputB, m_sources.frequencyText(),
                                                           m_sources.symbolRateText()};
    const boardlink::OledDisplay::StartTexts oledTexts{inputB, m_sources.frequencyText(),
                                                       m_sources.symbolRateText()};
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    // The settings load may already have written to a display not yet set up; the set-up
    // decides whether it answers.
    const auto [digoleOk, oledOk] = receiver::onCore(*c, [&] {
        // Both displays are rearmed even when absent, so that a transfer refused before the set-up
        // does not stop the init.
        c->digole.rearm();
        c->oled.rearm();
        bool digoleUp = false;
        bool oledUp = false;
        if (digolePresent) {
            // The start screen is drawn only on a display whose init succeeded.
            digoleUp = c->digole.init(model);
            if (digoleUp) {
                c->digole.startScreen(model, digoleTexts);
            }
        }
        if (oledPresent) {
            // The OLED address is set on every set-up, before OledInit is called.
            c->oled.OledAddress = 0x78;
            oledUp = c->oled.OledInit();
            if (oledUp) {
                c->oled.startScreen(oledTexts);
            }
        }
        return std::pair{digoleUp, oledUp};
    });
    // A failed init clears that display's presence flag, so later showOnDisplays calls skip it. A
    // display that was never present logs nothing at all.
    if (digolePresent) {
        if (!digoleOk) {
            // The error line names the Digole model for Model22 and Model26, and uses a generic
            // name for any other model.
            m_host.Log(
                model == boardlink::DigoleModel::Model22   ? QStringLiteral("Digole22 init ERROR")
                : model == boardlink::DigoleModel::Model26 ? QStringLiteral("Digole26 init ERROR")
                                                           : QStringLiteral("Digole init ERROR"));
            displays.DigolePresent = false;
        } else {
            m_host.Log(QStringLiteral(" Digole init OK"));
        }
    }
    if (oledPresent) {
        if (!oledOk) {
            m_host.Log(QStringLiteral("Oled init ERROR"));
            displays.OledPresent = false;
        } else {
            m_host.Log(QStringLiteral("Oled init OK"));
        }
    }
}

// Posted to the core without waiting. Both displays are rearmed whether or not they are present.
void ExternalDisplaysLink::rearmDisplays() {
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    c->post([c] {
        c->digole.rearm();
        c->oled.rearm();
    });
}

void ExternalDisplaysLink::showOnDisplays(boardlink::DisplayValue value, const QString& digoleText,
                                          const QString& oledText) {
    // The flags are read here on the window's thread and copied into the posted work. A flag
    // cleared after the post does not stop that write. When neither display is present, nothing is
    // posted.
    const bool toDigole = displays.DigolePresent;
    const bool toOled = displays.OledPresent;
    if (!toDigole && !toOled) {
        return;
    }
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    // The texts are captured by value, because the caller's references may be gone by the time the
    // core runs the work.
    c->post([c, value, toDigole, toOled, digoleText, oledText] {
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

// Both texts are chosen from whether input B is selected.
void ExternalDisplaysLink::displayTuner() {
    const bool inputB = m_sources.inputB();
    showOnDisplays(boardlink::DisplayValue::Tuner, boardlink::digoleTunerText(inputB),
                   boardlink::oledTunerText(inputB));
}

// The frequency text goes to the Digole as it stands, while the OLED gets it through
// oledFrequencyText. Sources is therefore read twice.
void ExternalDisplaysLink::displayFrequency() {
    showOnDisplays(boardlink::DisplayValue::Frequency, m_sources.frequencyText(),
                   boardlink::oledFrequencyText(m_sources.frequencyText()));
}

void ExternalDisplaysLink::displaySymbolRate() {
    showOnDisplays(boardlink::DisplayValue::SymbolRate, m_sources.symbolRateText(),
                   boardlink::oledSymbolRateText(m_sources.symbolRateText()));
}

// The level comes from the caller, not from Sources.
void ExternalDisplaysLink::displayLevel(int levelDbm) {
    showOnDisplays(boardlink::DisplayValue::Level, boardlink::digoleLevelText(levelDbm),
                   boardlink::oledLevelText(levelDbm));
}

// The MER texts are both built from the window's cnText.
void ExternalDisplaysLink::displayMer() {
    showOnDisplays(boardlink::DisplayValue::Mer, boardlink::digoleMerText(m_sources.cnText()),
                   boardlink::oledMerText(m_sources.cnText()));
}

}  // namespace frontpanel
