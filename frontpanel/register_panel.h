#pragma once
// The register panel of the debug area: controls that each read and write one demodulator
// register directly (loop parameters, symbol-rate and carrier bounds, search configuration bits,
// derotator algorithms, equaliser, constellation probe, TS output crossing) and the register
// dump. Its readers set the controls with their handlers held off, so a read never writes.

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cstdint>
#include <functional>

#include "boardlink/stv09xx_driver.h"
#include "controls/on_off.h"
#include "controls/radio_group.h"
#include "frontpanel/carrier_loop_controls.h"

namespace frontpanel {

// The timing-lock gauge's percentage of a TMGLOCK reading; the AGC2 reference 56 gives a
// weaker signal that the gauge scales up.
int TimingLockPercent(std::int32_t tmglock, int agc2RefPosition);

class RegisterPanel : public QFrame {
    Q_OBJECT

  public:
    // What the panel uses of the main window.
    struct Host {
        boardlink::Stv09xxDriver& driver;
        const std::uint8_t& nimType;
        CarrierLoopControls& loop;
        std::function<void(const QString&)> log;
        std::function<bool()> debugPanelVisible;
        std::function<void()> AfficheCarrierDeviationLimit;
        std::function<void()> AfficheDerotatorConfig;
        std::function<void()> MiniSearchClick;
    };

    RegisterPanel(Host host, QWidget* parent);

    // Handlers.
    void SetKDIV78();
    void SetVTH78();
    void SetCFRInc();
    void SetTimingLockDetectLevel();
    void SetTScroise();
    void DMDCFGMDbitClick();
    void RgDerotAlgoClick();
    void RgAlgoClick();
    void SetEqualCfg();
    void SetConstellModeAndPointOfMeasure();
    void SetConstellSpeed();
    // Appends the demodulator's and the tuners' registers to their files.
    void DumpAllRegisters();

    // Readers.
    void GetKDIV78();
    void GetVTH78();
    void GetSFRInit();
    void GetSFRUp();
    void GetSFRLow();
    void GetCFRInc();
    void GetTimingLockDetectLevel();
    void readDMDCFGMDbtnClick();
    void getDerotatorSetup();
    void getIQswapState();
    void getViterbiConfig();
    void AfficheEqualCfg();
    void AfficheConstellModeAndPointOfMeasure();
    void AfficheConstellSpeed();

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
    QLabel* DMDCFGMDtxt;
    QPushButton* readDMDCFGMDbtn;
    controls::RadioGroup* RgDerotAlgo;
    controls::RadioGroup* RgAlgo;
    controls::RadioGroup* RgEquaCfg;
    controls::RadioGroup* RgConstellMode;
    controls::RadioGroup* RgPointMeasure;
    controls::RadioGroup* RgNOSspeed;
    QLabel* EtatIQswapTxt;
    QLabel* FECMtxt;
    QLabel* TimingLockTxt;
    QPushButton* DumpBtn;

  private:
    std::uint16_t at(std::uint16_t path1Address) const;
    bool readPath(std::uint16_t path1Address, std::uint8_t& value);
    bool writePath(std::uint16_t path1Address, std::uint8_t value);
    // The 16-bit value of a register pair into its text, with the symbol rate it stands for.
    void showSymbolRateWord(std::uint16_t path1High, QLabel* text);
    // With the demodulator stopped: CARCFG's loop bit and algorithm when `withCarcfg`, then
    // CAR2CFG's (its algorithm alone without); then the state it had and a search when unlocked.
    void writeDerotatorAlgorithms(bool withCarcfg);

    Host m_host;
};

}  // namespace frontpanel
