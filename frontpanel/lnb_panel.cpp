// LNB supply voltage and 22 kHz tone of the chosen output.

#include "frontpanel/lnb_panel.h"

#include "boardlink/stv09xx_driver.h"
#include "controls/radio_group.h"
#include "frontpanel/panel_host.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/lnb_logic.h"

namespace frontpanel {

using controls::RadioGroup;

// Both groups start on item 0, side by side and 76 by 76 in the tuner column (x 8 and 88, top
// 356). The voltage group starts disabled until setVoltageChoiceEnabled(true).
LnbPanel::LnbPanel(PanelHost& host, QWidget* tunerColumn, QObject* parent)
    : QObject(parent), m_host(host) {
    setObjectName(QStringLiteral("LnbPanel"));
    RgLNB = new RadioGroup(
        QStringLiteral("RgLNB"), QStringLiteral("LNB volt"),
        {QStringLiteral("  0 "), QStringLiteral("13(V)"), QStringLiteral("18(H)")}, tunerColumn, 0);
    RgLNB->setGeometry(8, 356, 76, 76);
    RgLNB->setEnabled(false);
    RgLNB->onClick = [this] { setVoltageLNBClick(); };
    Rg22kHz = new RadioGroup(QStringLiteral("Rg22kHz"), QStringLiteral("22kHz"),
                             {QStringLiteral("OFF"), QStringLiteral("ON"), QStringLiteral("TS")},
                             tunerColumn, 0);
    Rg22kHz->setGeometry(88, 356, 76, 76);
    Rg22kHz->onClick = [this] { Switch22kHzOnOffClick(); };
}

int LnbPanel::voltageItem() const {
    return RgLNB->itemIndex();
}

bool LnbPanel::voltageChoiceEnabled() const {
    return RgLNB->isEnabled();
}

int LnbPanel::toneItem() const {
    return Rg22kHz->itemIndex();
}

// Compares with the exact title showOutput set, so any other title, including an A title, counts
// as not B.
bool LnbPanel::toneOnOutputB() const {
    return Rg22kHz->title() == QStringLiteral("B_22kHz");
}

void LnbPanel::setVoltageItem(int item) {
    RgLNB->setItemIndex(item);
}

void LnbPanel::setToneItem(int item) {
    Rg22kHz->setItemIndex(item);
}

void LnbPanel::setVoltageChoiceEnabled(bool enabled) {
    RgLNB->setEnabled(enabled);
}

void LnbPanel::setToneChoiceEnabled(bool enabled) {
    Rg22kHz->setEnabled(enabled);
}

// The voltage item is kept when none is given, but the tone item is always set, so a caller must
// pass one even when only the titles change.
void LnbPanel::showOutput(const QString& voltageTitle, std::optional<int> voltageItem,
                          const QString& toneTitle, int toneItem) {
    RgLNB->setTitle(voltageTitle);
    if (voltageItem) {
        RgLNB->setItemIndex(*voltageItem);
    }
    Rg22kHz->setTitle(toneTitle);
    Rg22kHz->setItemIndex(toneItem);
}

void LnbPanel::setBandChoicesVisible(bool visible) {
    RgLNB->setVisible(visible);
    Rg22kHz->setVisible(visible);
}

// Keeps each group's x and width and moves only its top and height. The bottom edge returned is
// RgLNB's, which equals Rg22kHz's since both got the same top and height; for example, top 300 and
// height 76 give 376.
int LnbPanel::placeInTunerColumn(int top, int height) {
    for (RadioGroup* lnb : {RgLNB, Rg22kHz}) {
        lnb->setGeometry(lnb->x(), top, lnb->width(), height);
    }
    return RgLNB->y() + RgLNB->height();
}

// Does the same work as the window's own handler, but through the host. An item below zero sends
// nothing, and the request's flag is true only for the title "A_Volt".
void LnbPanel::setVoltageLNBClick() {
    const int item = RgLNB->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::LnbVoltageRequest request{item, RgLNB->title() == QStringLiteral("A_Volt")};
    m_host.userCoreSequence([this, request](receiver::ReceiverCore& c,
                                            boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const receiver::LnbVoltageChoice choice = receiver::setVoltageLnb(c, d, request);
        // This closure holds its own copy of choice, so the reference the state change captures
        // points at that copy; only the voltages the core set are written.
        return [this, choice] {
            m_host.changeReceiverState([&choice](receiver::ReceiverState& s) {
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

// Sends the tone item, flagged as output B when the title is "B_22kHz"; the returned step stores
// only the tones switch22kHz set.
void LnbPanel::Switch22kHzOnOffClick() {
    const int item = Rg22kHz->itemIndex();
    if (item < 0) {
        return;
    }
    const receiver::ToneRequest request{item, Rg22kHz->title() == QStringLiteral("B_22kHz")};
    m_host.userCoreSequence([this, request](receiver::ReceiverCore& c,
                                            boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const receiver::ToneChoice choice = receiver::switch22kHz(c, d, request);
        return [this, choice] {
            m_host.changeReceiverState([&choice](receiver::ReceiverState& s) {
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
