#pragma once
// The tuner and AGC controls: each writes its setting to the chip and reads it back into its
// control, so the control always shows what the chip holds. Read-backs set their controls with
// the controls' signals blocked: a read-back never writes.

#include <QLabel>
#include <QObject>
#include <QSlider>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "controls/flat_edit.h"
#include "controls/radio_group.h"

namespace receiver {
struct BandwidthResult;
}

namespace frontpanel {

class DebugPanel;
class PanelHost;

class TunerAgcPanel : public QObject {
    Q_OBJECT

  public:
    // The bars and boxes the window builds with the tuner column and the settings panel, which
    // this panel drives.
    struct Controls {
        QSlider* agc1Ref;
        QSlider* agc2Ref;
        QSlider* basebandGain;
        controls::TzcCheckBox* automaticGain;
        QSlider* bandwidth;
        controls::TzcCheckBox* pushPull;
        controls::TzcCheckBox* lnaA;
        controls::TzcCheckBox* lnaB;
        // The tuner chosen on NIMs with two: item 1 the second.
        controls::RadioGroup* tunerChoice;
    };
    // Where its own read-outs go.
    struct Frames {
        QWidget* settings;
        QWidget* tunerColumn;
        QWidget* decoding;
    };

    TunerAgcPanel(PanelHost& host, DebugPanel& debug, const Controls& built, const Frames& frames,
                  QObject* parent);

    // The tuner bandwidth set with the last symbol rate.
    std::uint8_t tunerBandwidthMhz() const { return BandWidthMiseMhz; }

  public slots:
    void setSTV0903AGC1REf();
    void getSTV0903AGC1Ref();
    void setSTV0903AGC1betaAndPwm();
    void getSTV0903AGC1betaAndPWM();
    void setSTV0903AGC2Coef();
    void getSTV0903AGC2Coef();
    void setSTV0903AGC2Ref();
    void getSTV0903AGC2Ref();
    void rgAGC2refClick();
    void setSTV0903AGC1PushPull();
    void setBaseBandGain();
    void getBaseBandGain();
    void setBandWidth();
    void getBandWidth();
    void setSTV6120LNAandBandPath();
    void getSTV6120LNAbandPath();
    void setSTV6120RFinputPath();
    void RgAGC1SpeedClick();
    void getAGC1Speed();
    // The STV6120's second synthesizer into Freq2MiseTxt, and the tuner's registers into
    // RegTunertxt.
    void AfficheFrequency2();
    void AfficheContenuTuner();
    // The AGC2 reference as read back, shown and kept.
    void showAgc2Ref(std::uint8_t value);
    // The tuner's baseband gain (and bandwidth) as the chip holds them, by NIM type.
    void readBackTunerGain(bool withBandwidth);
    // The baseband gain in dB as the measurements hold it.
    void showBasebandGainText(int db);

  signals:
    // The baseband gain the tuner holds, in dB.
    void basebandGainRead(int db);
    // The AGC2 reference shown: the constellation's scale, and whether the C/N read at it is
    // calibrated.
    void agc2ReferenceShown(double constellationScale, bool cnCalibrated);

  private:
    void showAGC1Speed(int period);
    // The tuner's bandwidth read back, and how its control shows it.
    std::function<void()> bandwidthShown(QSlider* bar, QLabel* text,
                                         const receiver::BandwidthResult& r);

    PanelHost& m_host;
    DebugPanel& m_debug;
    QSlider* AGC1RefBar;
    QSlider* AGC2RefBar;
    QSlider* TbarBaseBandGain;
    controls::TzcCheckBox* CboxBBgain;
    QSlider* TBarBandWidth;
    controls::TzcCheckBox* PushPull;
    controls::TzcCheckBox* LnaAchk;
    controls::TzcCheckBox* LnaBchk;
    controls::RadioGroup* FplugChoiceRg;
    QLabel* AGC1RefTxt;
    QSlider* AGC1betaBar;
    QLabel* AGC1betaTxt;
    controls::RadioGroup* RgAGC1Speed;
    QSlider* AGC2coefBar;
    QLabel* AGC2coefTxt;
    QLabel* AGC2RefTxt;
    controls::RadioGroup* rgAGC2ref;
    QLabel* BaseBandGainTxt;
    QLabel* BandWidthTxt;
    QLabel* Freq2MiseTxt;
    std::uint8_t BandWidthMiseMhz = 0;
    std::uint8_t Agc2RefValue = 0;
};

}  // namespace frontpanel
