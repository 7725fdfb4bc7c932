#include "frontpanel/external_setup_panel.h"

#include "frontpanel/panel_widgets.h"

namespace frontpanel {

ExternalSetupPanel::ExternalSetupPanel(Host host, QWidget* parent)
    : controls::TzMovePanel(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("ExternalPanel"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(0, 0, 322, 247);
    hide();

    MemoStation = new QPlainTextEdit(this);
    MemoStation->setObjectName(QStringLiteral("MemoStation"));
    MemoStation->setReadOnly(true);
    // Under the messages: the antenna entries of the web report, with their captions.
    MemoStation->setGeometry(8, 30, 200, 128);
    RXMulticastGroupTxt = panelLabel(this, "RXMulticastGroupTxt", 8, 8, 200);
    NblignesStation = panelLabel(this, "NblignesStation", 216, 30, 60);
    AutoMsgConfigChk = panelCheck(this, "AutoMsgConfigChk", "auto", 216, 56);
    ConfigStationBtn = panelButton(this, "ConfigStationBtn", "Apply", 216, 82);
    FermeExternalPanelBtn = panelButton(this, "FermeExternalPanelBtn", "X", 290, 4);
    FermeExternalPanelBtn->setGeometry(290, 4, 28, 24);
    connect(FermeExternalPanelBtn, &QPushButton::clicked, this,
            &ExternalSetupPanel::FermeExternalPanelBtnClick);
}

void ExternalSetupPanel::FermeExternalPanelBtnClick() {
    if (m_host.debugPanelVisible()) {
        return;
    }
    hide();
    m_host.closed();
}

}  // namespace frontpanel
