// The settings load's own controls, built where the window had them.

#include "frontpanel/settings_load_panel.h"

#include <QLineEdit>
#include <algorithm>

#include "frontpanel/panel_widgets.h"
#include "receiver/settings/config_setup.h"

namespace frontpanel {

SettingsLoadPanel::SettingsLoadPanel(receiver::ConfigSetup& config, QWidget* logFrame,
                                     QWidget* externalFrame, QWidget* extraFrame,
                                     QWidget* registerFrame, QObject* parent)
    : QObject(parent), m_config(config) {
    setObjectName(QStringLiteral("SettingsLoadPanel"));
    // Under the log of the information panel: the TS buffer, the calibration and the call sign.
    NbBufferTxt = panelLabel(logFrame, "NbBufferTxt", 200, 313, 96);
    calibration_ppmTxt = panelLabel(logFrame, "calibration_ppmTxt", 300, 313, 80);
    ILSegmentCALL = panelLabel(logFrame, "ILSegmentCALL", 386, 309, 0);
    ILSegmentCALL->setStyleSheet(
        QStringLiteral("background: black; color: #30FF30; font: bold 14px monospace;"));
    ILSegmentCALL->setAlignment(Qt::AlignCenter);
    showCallSign(QString());

    // The station's identity, beside the station messages of the external set-up panel, under
    // its caption; the antenna entries under the messages, their captions on their left.
    Station_IDTxt = panelLabel(externalFrame, "Station_IDTxt", 216, 130, 100);
    VilleTxt = panelLabel(externalFrame, "VilleTxt", 216, 150, 100);
    LocatorTxt = panelLabel(externalFrame, "LocatorTxt", 216, 170, 100);
    const auto entry = [this, externalFrame](const char* name, int left, int top, int width,
                                             void (SettingsLoadPanel::*changed)()) {
        auto* edit = new QLineEdit(externalFrame);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(left, top, width, 20);
        connect(edit, &QLineEdit::textChanged, this, changed);
        return edit;
    };
    DirAntenne = entry("DirAntenne", 96, 166, 112, &SettingsLoadPanel::DirAntenneChange);
    GainAntenne = entry("GainAntenne", 44, 192, 44, &SettingsLoadPanel::GainAntenneChange);
    GainPreampli = entry("GainPreampli", 160, 192, 48, &SettingsLoadPanel::GainPreampliChange);

    // The automatic loop boxes of the other constellations, above their loop bars.
    AutoPllCorrQPSK2 = panelCheck(extraFrame, "AutoPllCorrQPSK2", "QPSK2", 8, 397);
    Autopllcorr8PSK = panelCheck(extraFrame, "Autopllcorr8PSK", "8PSK", 94, 397);
    AutopllcorrAPSK = panelCheck(extraFrame, "AutopllcorrAPSK", "APSK", 180, 397);
    for (controls::TzcCheckBox* box : {AutoPllCorrQPSK2, Autopllcorr8PSK, AutopllcorrAPSK}) {
        box->setGeometry(box->x(), box->y(), 84, 20);
        box->setChecked(true);
        connect(box, &controls::TzcCheckBox::OnClick, this,
                &SettingsLoadPanel::symbolRateChangeNeeded);
    }

    ReInitBtn = panelButton(registerFrame, "ReInitBtn", "ReInit", 98, 236);
    connect(ReInitBtn, &QPushButton::clicked, this, &SettingsLoadPanel::reloadRequested);
    ReconfigBtn = panelButton(registerFrame, "ReconfigBtn", "reconfig", 4, 262);
    connect(ReconfigBtn, &QPushButton::clicked, this, &SettingsLoadPanel::btnReconfigureClick);
}

void SettingsLoadPanel::showCallSign(const QString& call) {
    // Room for the eight characters a call sign may have; as many columns as it has.
    constexpr int kColumnWidth = 12;
    ILSegmentCALL->setFixedWidth(std::max<int>(1, static_cast<int>(call.size())) * kColumnWidth +
                                 4);
    ILSegmentCALL->setFixedHeight(22);
    ILSegmentCALL->setText(call);
}

void SettingsLoadPanel::showTsBufferCount(std::uint16_t count) {
    NbBufferTxt->setText(QString::number(count * 1316) + QStringLiteral(" bytes"));
}

void SettingsLoadPanel::showStationIdentity() {
    // Each antenna entry writes its own text back into the settings as it is set.
    Station_IDTxt->setText(m_config.Station_ID);
    DirAntenne->setText(m_config.DirectionAntenne);
    GainAntenne->setText(m_config.GainAntennedB);
    GainPreampli->setText(m_config.GainPreamplidB);
    VilleTxt->setText(m_config.Ville);
    LocatorTxt->setText(m_config.Locator);
}

void SettingsLoadPanel::showCalibration(const QString& display) {
    m_calibrationPpmText = display;
    calibration_ppmTxt->setText(display);
}

void SettingsLoadPanel::setAutoPllCorrection(bool on) {
    for (controls::TzcCheckBox* box : {AutoPllCorrQPSK2, Autopllcorr8PSK, AutopllcorrAPSK}) {
        box->setChecked(on);
    }
}

void SettingsLoadPanel::btnReconfigureClick() {
    emit reconfigureRequested();
}

void SettingsLoadPanel::DirAntenneChange() {
    m_config.DirectionAntenne = DirAntenne->text();
}

void SettingsLoadPanel::GainAntenneChange() {
    m_config.GainAntennedB = GainAntenne->text();
}

void SettingsLoadPanel::GainPreampliChange() {
    m_config.GainPreamplidB = GainPreampli->text();
}

}  // namespace frontpanel
