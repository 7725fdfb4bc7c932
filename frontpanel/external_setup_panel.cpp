/*
 * Builds a hidden, movable panel holding a read-only memo of station lines, a caption for the
 * multicast group, a line-count label, an "auto" box and the Apply and X buttons. The window fills
 * and reads these through the panel's methods. Apply is passed on as applyStationRequested. X
 * hides the panel and emits closed, unless the host reports the debug panel visible, in which case
 * nothing happens. The line count is refreshed only when lines are appended.
 */
#include "frontpanel/external_setup_panel.h"

#include "frontpanel/panel_widgets.h"

namespace frontpanel {

ExternalSetupPanel::ExternalSetupPanel(Host host, QWidget* parent)
    : controls::TzMovePanel(parent), m_host(std::move(host)) {
    setObjectName(QStringLiteral("ExternalPanel"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(0, 0, 322, 247);
    // Starts hidden; the window decides when to show it.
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
    // Overrides the size panelButton gave, keeping the same position, with a 28 by 24 button.
    FermeExternalPanelBtn->setGeometry(290, 4, 28, 24);
    connect(ConfigStationBtn, &QPushButton::clicked, this,
            &ExternalSetupPanel::applyStationRequested);
    connect(FermeExternalPanelBtn, &QPushButton::clicked, this,
            &ExternalSetupPanel::FermeExternalPanelBtnClick);
}

void ExternalSetupPanel::showMulticastGroup(const QString& text) {
    RXMulticastGroupTxt->setText(text);
}

void ExternalSetupPanel::appendStationLines(const QStringList& lines) {
    for (const QString& line : lines) {
        MemoStation->appendPlainText(line);
    }
    // The count is the document's block count, so it reflects only the lines the maximum block
    // count has kept.
    NblignesStation->setText(QString::number(MemoStation->document()->blockCount()));
}

void ExternalSetupPanel::clearStationLines() {
    MemoStation->clear();
}

void ExternalSetupPanel::setStationText(const QString& text) {
    MemoStation->setPlainText(text);
}

QString ExternalSetupPanel::stationText() const {
    return MemoStation->toPlainText();
}

void ExternalSetupPanel::setMaxStationLines(int lines) {
    MemoStation->setMaximumBlockCount(lines);
}

bool ExternalSetupPanel::autoApply() const {
    return AutoMsgConfigChk->isChecked();
}

void ExternalSetupPanel::setAutoApply(bool on) {
    AutoMsgConfigChk->setChecked(on);
}

// While the debug panel is visible, the panel stays open and closed is not emitted.
void ExternalSetupPanel::FermeExternalPanelBtnClick() {
    if (m_host.debugPanelVisible()) {
        return;
    }
    hide();
    emit closed();
}

}  // namespace frontpanel
