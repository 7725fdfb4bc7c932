#pragma once
// The register panel of the debug area: controls for single demodulator registers (loop
// parameters, symbol-rate and carrier bounds, search configuration bits, derotator algorithms,
// equaliser, constellation probe, TS output crossing) and the register dump. The panel only
// shows and asks: what the user chooses goes out as signals, the window runs them on the chip
// and pushes what the chip holds back through the show setters, which set the controls with
// their handlers held off, so a value shown is never written back.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <array>
#include <cstdint>

#include "controls/on_off.h"
#include "controls/radio_group.h"

namespace frontpanel {

// The timing-lock gauge's percentage of a TMGLOCK reading; the AGC2 reference 56 gives a
// weaker signal that the gauge scales up.
int TimingLockPercent(std::int32_t tmglock, int agc2RefPosition);

class RegisterPanel : public QFrame {
    Q_OBJECT

  public:
    // What the panel asks the window to read for it.
    enum class Reading : std::uint8_t {
        Kdiv78,
        Vth78,
        SymbolRateInit,
        SymbolRateUp,
        SymbolRateLow,
        CarrierIncrement,
        TimingLockLevels,
        DemodMode,
        DerotatorSetup,
        IqSwap,
        ViterbiConfig,
        Equaliser,
        ConstellationProbe,
        ConstellationSpeed,
    };

    explicit RegisterPanel(QWidget* parent);

    // Ask the window for a reading (the panel's readers by their old names).
    void GetKDIV78() { emit readAsked(Reading::Kdiv78); }
    void GetVTH78() { emit readAsked(Reading::Vth78); }
    void GetSFRInit() { emit readAsked(Reading::SymbolRateInit); }
    void GetSFRUp() { emit readAsked(Reading::SymbolRateUp); }
    void GetSFRLow() { emit readAsked(Reading::SymbolRateLow); }
    void GetCFRInc() { emit readAsked(Reading::CarrierIncrement); }
    void GetTimingLockDetectLevel() { emit readAsked(Reading::TimingLockLevels); }
    void readDMDCFGMDbtnClick() { emit readAsked(Reading::DemodMode); }
    void getDerotatorSetup() { emit readAsked(Reading::DerotatorSetup); }
    void getIQswapState() { emit readAsked(Reading::IqSwap); }
    void getViterbiConfig() { emit readAsked(Reading::ViterbiConfig); }
    void AfficheEqualCfg() { emit readAsked(Reading::Equaliser); }
    void AfficheConstellModeAndPointOfMeasure() { emit readAsked(Reading::ConstellationProbe); }
    void AfficheConstellSpeed() { emit readAsked(Reading::ConstellationSpeed); }

    // Send what the controls stand at now, as the user's choice would.
    void SetTScroise();
    void SetEqualCfg();
    void SetConstellModeAndPointOfMeasure();
    void SetConstellSpeed();
    void DumpAllRegisters() { emit dumpAsked(); }
    // Choose a loop's algorithm as a click on its item does.
    void chooseDerotatorAlgorithm(int item);
    void chooseLoop2Algorithm(int item);

    // Show what the chip holds. One register: KDIV78, VTH78, TMGTHRISE, TMGTHFALL, DMDCFGMD,
    // TSGENERAL, FECM, EQUALCFG, NOSCFG, CARCFG, CAR2CFG (path 1 addresses).
    void showRegister(quint16 path1Address, quint8 value);
    void showSymbolRateWord(Reading which, quint16 word, qint64 symbolRate);
    void showCarrierIncrement(quint8 high, quint8 low);
    void showConstellationProbe(int mode, int pointOfMeasure);
    void showIqSwap(bool on);
    void showTimingLock(qint32 tmglock);
    void setTsCrossed(bool crossed);
    bool tsCrossed() const { return TScroiseBtn->isChecked(); }
    // The second loop's algorithm item (0 when none is chosen).
    int loop2Algorithm() const { return std::max(0, RgAlgo->itemIndex()); }

    // DMDCFGMD as the symbol-rate change read it back: the text only, two digits.
    void showDemodModeConfig(quint8 value);

  signals:
    void readAsked(frontpanel::RegisterPanel::Reading what);
    // A whole register chosen: KDIV78 or VTH78 (path 1 address).
    void registerChosen(quint16 path1Address, quint8 value);
    void timingLockLevelsChosen(quint8 rise, quint8 fall);
    // CFRINC's increment (the bar's position times 4).
    void carrierIncrementChosen(int increment);
    // DMDCFGMD from its eight boxes.
    void demodModeChosen(quint8 bits);
    // The loops' algorithm items; the first loop's only with `withLoop1`.
    void derotatorAlgorithmsChosen(int loop1Algorithm, int loop2Algorithm, bool withLoop1);
    void tsCrossingChosen(bool crossed);
    void equaliserChosen(quint8 equalcfg);
    void constellationProbeChosen(int mode, int pointOfMeasure);
    void constellationSpeedChosen(int speed);
    void dumpAsked();

  private:
    controls::RadioGroup* RgAlgo;
    QLabel* DMDCFGMDtxt;
    QSlider* KDIV78Bar;
    QLabel* KDIV78txt;
    QSlider* VTH78Bar;
    QLabel* VTH78txt;
    QLabel* SFRinitTxt;
    QLabel* SFRUpTxt;
    QLabel* SFRLowTxt;
    QSlider* TrackBarCFRINC;
    QLabel* CFRIncTxt;
    QLabel* CFRinc_Txt;
    QSlider* TrackBarThRise;
    QSlider* TrackBarThFall;
    QLabel* TmgRiseTxt;
    QLabel* TmgFallTxt;
    controls::TzcLightOnOff* TScroiseBtn;
    QLabel* TSGENERALtxt;
    // DMDCFGMD bits 0..7.
    std::array<QCheckBox*, 8> DMDCFGMDchk{};
    QPushButton* readDMDCFGMDbtn;
    controls::RadioGroup* RgDerotAlgo;
    controls::RadioGroup* RgEquaCfg;
    controls::RadioGroup* RgConstellMode;
    controls::RadioGroup* RgPointMeasure;
    controls::RadioGroup* RgNOSspeed;
    QLabel* EtatIQswapTxt;
    QLabel* FECMtxt;
    QLabel* TimingLockTxt;
    QPushButton* DumpBtn;
};

}  // namespace frontpanel
