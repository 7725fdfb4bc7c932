#pragma once
// The expert controls of the carrier recovery on the debug and extra panels: derotator bits,
// loop coefficients, loop switches, I/Q mode and compensation. The extra panel builds them and
// the carrier loop panel carries their handlers.

#include <QLabel>
#include <QSlider>
#include <array>

#include "controls/flat_edit.h"
#include "controls/radio_group.h"

namespace frontpanel {

struct CarrierLoopControls {
    // CARCFG bits 7..0, indexed by bit number.
    std::array<controls::TzcCheckBox*, 8> bit{};
    QSlider* TrackBarACLCm;
    QSlider* TrackBarBCLCm;
    QSlider* TrackBarCarFreqExp;
    QSlider* TrackBarCarFreqBeta;
    QSlider* TrackBarRTCalpha;
    QSlider* TrackBarRTCbeta;
    controls::RadioGroup* Rgloop1;
    controls::RadioGroup* rgLoop2;
    controls::RadioGroup* CFR2CFR1betaRg;
    controls::RadioGroup* IQmode;
    controls::RadioGroup* RgDCoffsetComp;
    controls::RadioGroup* RgIQImbComp;
    controls::RadioGroup* RgQuadComp;
    controls::RadioGroup* S2CAR2CenterRg;
    controls::RadioGroup* Carrier23modeRg;
    controls::RadioGroup* BDampliFmodeRg;
    controls::RadioGroup* Carrier3AlphaRg;
    QLabel* CARCFGtxt;
    QLabel* CAR2CFGtxt;
    QLabel* CARFREQtxt;
    QLabel* DerotCoarseTxt;
    QLabel* CARHDRtxt;
    QLabel* ACLCmanTxt;
    QLabel* ACLCexpTxt;
    QLabel* BCLCmanTxt;
    QLabel* BCLCexpTxt;
    QLabel* PllcorrQPSKTxt;
    QLabel* PllCorrQPSK2Txt;
    QLabel* Pllcorr8PSKTxt;
    QLabel* Pllcorr16APSKTxt;
    QLabel* CAR3CFGtxt;
    QLabel* RTCtxt;
    QLabel* CFRICFGtxt;
    QLabel* CarrierRiseTxt;
    QLabel* CarrierFallTxt;
    QLabel* GAUSSR0Txt;
    // Read-back only: they show the register and write nothing.
    QSlider* CarrierRiseBar;
    QSlider* CarrierfallBar;
    QSlider* GaussR0Bar;
    QLabel* CARHDRdoublonTxt;
    QLabel* CFR2CFR1txt;
    QLabel* AGC1CFGtxt;
    QLabel* CFRupTxt;
    QLabel* CFRlowTxt;
};

}  // namespace frontpanel
