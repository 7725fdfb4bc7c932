// The setters of the signal's measurements: each keeps the value and shows it, so that what the
// report and the external displays take and what the user sees never differ.
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

namespace frontpanel {

void TfrmMain::showAgc1Raw(std::uint16_t raw) {
    measurements.Agc1Raw = raw;
    PanelDebug->showText(DebugReadout::StAGC1Unit, QString::number(raw));
}

void TfrmMain::showRfLevel(int levelDbm) {
    measurements.RfLevelDbm = levelDbm;
    StNiveaudBm->setText(platform::delphiFormat(QStringLiteral("%ddBm"), {levelDbm}));
    MeterLevel1->setValue(levelDbm);
}

void TfrmMain::showCarrierLockGauge(double value) {
    measurements.CarrierLockGauge = value;
    PanelCarrierLock->setValue(value);
}

void TfrmMain::showCnText(const QString& text) {
    measurements.CnText = text;
    StNoise->setText(text);
}

void TfrmMain::showCnGauge(double db) {
    measurements.CnGaugeDb = db;
    MeterNoise->setValue(db);
}

void TfrmMain::showCnGaugeMax(double maxDb) {
    measurements.CnGaugeMaxDb = maxDb;
    MeterNoise->setMaximum(maxDb);
}

void TfrmMain::showVber(int percent) {
    GgVber->setValue(percent);
    // The bar keeps its value when given one outside its range; so does the kept one.
    measurements.VberPercent = GgVber->value();
}

void TfrmMain::showNoiseFrame(std::uint16_t value) {
    measurements.NoiseFrame = value;
    ExtraPanel->showFrameNoise(value);
}

void TfrmMain::showRealFrequency(std::int64_t khz) {
    measurements.RealFrequencyKhz = khz;
    StFreqReal->setText(QString::number(khz) + QStringLiteral(" kHz"));
}

void TfrmMain::showBasebandGain(int db) {
    measurements.BasebandGainDb = db;
    m_tunerAgc->showBasebandGainText(db);
}

}  // namespace frontpanel
