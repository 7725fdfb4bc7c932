/*
 * Builds the information frame, which holds a read-only log memo capped at kLogMemoMaxLines and
 * three buttons, and a terms-of-use frame on the same parent that stays hidden until asked for.
 * The terms button and the terms frame's Close button both run SeeLicenseBtnClick, which swaps the
 * two frames. Opening the terms hides this frame and shows the terms frame lined up on this
 * frame's right edge. Closing them brings this frame back only while the host reports the
 * information box checked. The "X" button only emits closeRequested and leaves the hiding to the
 * window.
 */
#include "frontpanel/info_panel.h"

#include "frontpanel/panel_widgets.h"

namespace frontpanel {

namespace {

const char* const kTermsOfUse =
    "Kelvarione - terms of use\n\n"
    "This receiver is given to radio amateurs for the reception, measurement and reporting of "
    "amateur television signals. It is provided as it is, without any warranty: the authors are "
    "not liable for any damage to equipment, antennas, LNBs or supplies driven by it.\n\n"
    "The board's LNB supply is switched on by this program: check the voltage your equipment "
    "accepts before you connect it.\n\n"
    "Reports sent to the web service carry your station identity and your measurements; switch "
    "web reporting off when you do not want them published.";

}  // namespace

InfoPanel::InfoPanel(Host host, QWidget* parent) : QFrame(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("PanelMemo1"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(170, 0, 586, 343);
    hide();
    // Parented to `parent` rather than to this frame, so hiding this frame while the terms are
    // open does not hide them too.
    LicensePanel = new QFrame(parent);
    LicensePanel->setObjectName(QStringLiteral("LicensePanel"));
    LicensePanel->setFrameShape(QFrame::StyledPanel);
    // It lies over the front panel's controls, which must not show through.
    LicensePanel->setAutoFillBackground(true);
    LicensePanel->setGeometry(0, 0, 863, 694);
    LicensePanel->hide();

    Memo1 = logMemo(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(kLogMemoMaxLines);
    Memo1->setGeometry(4, 4, 578, 300);
    ClearMemoBtn = panelButton(this, "ClearMemoBtn", "clear memo", 4, 310);
    connect(ClearMemoBtn, &QPushButton::clicked, this, &InfoPanel::ClearMemoBtnClick);
    SeeLicenseBtn = panelButton(this, "SeeLicenseBtn", "License", 100, 310);
    connect(SeeLicenseBtn, &QPushButton::clicked, this, &InfoPanel::SeeLicenseBtnClick);
    FermePanelMemo1Btn = panelButton(this, "FermePanelMemo1Btn", "X", 552, 310);
    FermePanelMemo1Btn->setGeometry(552, 310, 30, 24);
    connect(FermePanelMemo1Btn, &QPushButton::clicked, this, &InfoPanel::FermePanelMemo1BtnClick);

    LicenseMemo = logMemo(LicensePanel);
    LicenseMemo->setObjectName(QStringLiteral("LicenseMemo"));
    LicenseMemo->setReadOnly(true);
    LicenseMemo->setPlainText(QString::fromUtf8(kTermsOfUse));
    LicenseMemo->setGeometry(4, 4, 855, 650);
    Button2 = panelButton(LicensePanel, "Button2", "Close", 4, 662);
    // Close shares the terms button's toggle: the terms frame is visible when it is pressed, so it
    // always takes the hiding branch.
    connect(Button2, &QPushButton::clicked, this, &InfoPanel::SeeLicenseBtnClick);
}

void InfoPanel::appendLogLine(const QString& line) {
    Memo1->appendPlainText(line);
}

QString InfoPanel::logText() const {
    return Memo1->toPlainText();
}

void InfoPanel::clearLog() {
    Memo1->clear();
}

void InfoPanel::hideTerms() {
    LicensePanel->hide();
}

void InfoPanel::ClearMemoBtnClick() {
    Memo1->clear();
}

void InfoPanel::FermePanelMemo1BtnClick() {
    emit closeRequested();
}

void InfoPanel::SeeLicenseBtnClick() {
    if (LicensePanel->isVisible()) {
        LicensePanel->hide();
        // If the information box was unchecked while the terms were open, closing them leaves both
        // frames hidden.
        if (m_host.infoChecked()) {
            show();
        }
        return;
    }
    // The right edges line up, e.g. x 170 and width 586 with a terms width of 863 give left -107,
    // which is clamped to 0 below.
    int left = x() + width() - LicensePanel->width();
    int top = y();
    const int bottom = m_host.instrumentsBottom();
    // The terms frame is pulled up so it ends at the instrument row's bottom edge, but its top
    // never goes above 0.
    if (top + LicensePanel->height() > bottom) {
        top = bottom - LicensePanel->height();
    }
    LicensePanel->move(std::max(0, left), std::max(0, top));
    hide();
    LicensePanel->show();
    LicensePanel->raise();
}

}  // namespace frontpanel
