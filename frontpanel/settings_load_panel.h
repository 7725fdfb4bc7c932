#pragma once
// The settings load's own controls: the station's identity for the reports, the TS buffer size,
// the call sign, the calibration, the four automatic loop boxes and the debug panel's reload and
// re-apply buttons.

#include <QObject>
#include <QString>
#include <cstdint>

class QLabel;
class QLineEdit;
class QWidget;

namespace controls {
class TzcCheckBox;
class TzGradBtn;
}  // namespace controls

namespace receiver {
struct ConfigSetup;
}

namespace frontpanel {

class SettingsLoadPanel : public QObject {
    Q_OBJECT

  public:
    // The labels go under the log on `logFrame`, the identity on `externalFrame`, the loop boxes
    // on `extraFrame` and the two buttons on `registerFrame`. The antenna entries write back
    // into `config` as they fill.
    SettingsLoadPanel(receiver::ConfigSetup& config, QWidget* logFrame, QWidget* externalFrame,
                      QWidget* extraFrame, QWidget* registerFrame, QObject* parent);

    // The calibration as last shown.
    const QString& calibrationPpmText() const { return m_calibrationPpmText; }

  signals:
    // "ReInit": the board is given another chance and the settings are loaded again.
    void reloadRequested();
    // "reconfig": the settings as they stand are applied to the chips again.
    void reconfigureRequested();
    // One of the automatic loop boxes changed.
    void symbolRateChangeNeeded();

  public slots:
    void btnReconfigureClick();
    void DirAntenneChange();
    void GainAntenneChange();
    void GainPreampliChange();
    // The call sign's segment display, one column per character.
    void showCallSign(const QString& call);
    void showTsBufferCount(std::uint16_t count);
    // The station's identity as the reports send it, from the settings.
    void showStationIdentity();
    void showCalibration(const QString& display);
    void setAutoPllCorrection(bool on);

  private:
    receiver::ConfigSetup& m_config;
    QString m_calibrationPpmText;
    QLabel* NbBufferTxt;
    QLabel* ILSegmentCALL;
    QLabel* calibration_ppmTxt;
    QLabel* Station_IDTxt;
    QLabel* VilleTxt;
    QLabel* LocatorTxt;
    QLineEdit* DirAntenne;
    QLineEdit* GainAntenne;
    QLineEdit* GainPreampli;
    controls::TzcCheckBox* AutoPllCorrQPSK2;
    controls::TzcCheckBox* Autopllcorr8PSK;
    controls::TzcCheckBox* AutopllcorrAPSK;
    controls::TzGradBtn* ReInitBtn;
    controls::TzGradBtn* ReconfigBtn;
};

}  // namespace frontpanel
