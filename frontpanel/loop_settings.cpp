// Carrier loop, derotator and I/Q settings: each control writes its register at once; the
// read-backs put what the chip holds into the same controls with their signals blocked, so a
// read-back never writes, never nests and never starts a search.

#include <QSignalBlocker>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

namespace frontpanel {
namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;
using boardlink::LoopCoef;

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

void setBar(QSlider* slider, int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void setBox(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void setItem(RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(item, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

const char* const kS2Stems[] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
const char* const kS2BetaStems[] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};

}  // namespace

void TfrmMain::buildCarrierLoopControls() {
    auto& c = loop;
    for (int n = 3; n < 8; ++n) {
        connect(c.bit[n], &controls::TzcCheckBox::OnClick, this, &TfrmMain::ChangeDerotatorConfig);
    }
    for (QSlider* s :
         {c.TrackBarACLCm, ExtraPanel->TBarPllcorrQPSK, c.TrackBarBCLCm, ExtraPanel->TrackBarBCLCe,
          ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK, ExtraPanel->TBarPllcorr16APSK,
          ExtraPanel->TBarPllcorr32APSK, c.TrackBarCarFreqExp, c.TrackBarCarFreqBeta,
          c.TrackBarRTCalpha, c.TrackBarRTCbeta}) {
        connect(s, &QSlider::valueChanged, this, &TfrmMain::ChangeDerotatorConfig);
    }
    // The DVB-S2 bars of the decoder panel; the alpha exponents follow the PLL corrections.
    QStringList s2Bars = {
        QStringLiteral("DelinThreshUnlockbar"), QStringLiteral("DelinThreshLockbar"),
        QStringLiteral("RTCS2alphabar"),        QStringLiteral("RTCS2betabar"),
        QStringLiteral("ACLCS2mbar"),           QStringLiteral("ACLCS2ebar"),
        QStringLiteral("BCLCS2mbar"),           QStringLiteral("BCLCS2ebar")};
    for (int m = 0; m < 4; ++m) {
        s2Bars << QString::fromLatin1(kS2Stems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("ebar");
    }
    for (const QString& name : s2Bars) {
        if (QSlider* s = PanelDebug->bar(name)) {
            connect(s, &QSlider::valueChanged, this, &TfrmMain::SetDVBS2LoopCoefs);
        }
    }
    c.Rgloop1->onClick = [this] { rgDerot1OnOFFClick(); };
    c.rgLoop2->onClick = [this] { rgDerot2OnOFFClick(); };
    c.CFR2CFR1betaRg->onClick = [this] { CFR2CFR1betaRgClick(); };
    c.IQmode->onClick = [this] { SetIQswapMode(); };
    c.RgDCoffsetComp->onClick = [this] { RgDCoffsetCompClick(); };
    c.RgIQImbComp->onClick = [this] { RgIQAmplitudeCompClick(); };
    c.RgQuadComp->onClick = [this] { RgIQQuadratureCompClick(); };
}

boardlink::DerotatorConfig TfrmMain::derotatorConfigFromControls() {
    auto& c = loop;
    boardlink::DerotatorConfig derot;
    for (int n = 0; n < 8; ++n) {
        derot.carcfg = static_cast<std::uint8_t>(derot.carcfg | (c.bit[n]->isChecked() << n));
    }
    setBar(ExtraPanel->TrackBarACLCe, ExtraPanel->TBarPllcorrQPSK->value());
    c.PllcorrQPSKTxt->setText(QString::number(ExtraPanel->TBarPllcorrQPSK->value()));
    c.ACLCexpTxt->setText(QString::number(ExtraPanel->TrackBarACLCe->value()));
    derot.aclc = {c.TrackBarACLCm->value(), ExtraPanel->TrackBarACLCe->value()};
    c.BCLCexpTxt->setText(QString::number(ExtraPanel->TrackBarBCLCe->value()));
    derot.bclc = {c.TrackBarBCLCm->value(), ExtraPanel->TrackBarBCLCe->value()};
    followPllCorrections();
    QSlider* const corrections[] = {ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK,
                                    ExtraPanel->TBarPllcorr16APSK, ExtraPanel->TBarPllcorr32APSK};
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        const QString beta = QString::fromLatin1(kS2BetaStems[m]);
        QSlider* am = PanelDebug->bar(alpha + QStringLiteral("mbar"));
        QSlider* bm = PanelDebug->bar(beta + QStringLiteral("mbar"));
        QSlider* be = PanelDebug->bar(beta + QStringLiteral("ebar"));
        derot.s2Alpha[m] = {am ? am->value() : 0, corrections[m]->value()};
        derot.s2Beta[m] = {bm ? bm->value() : 0, be ? be->value() : 0};
    }
    derot.carFreqExponent = c.TrackBarCarFreqExp->value();
    derot.carFreqBeta = c.TrackBarCarFreqBeta->value();
    derot.rtcAlpha = c.TrackBarRTCalpha->value();
    derot.rtcBeta = c.TrackBarRTCbeta->value();
    return derot;
}

void TfrmMain::followPllCorrections() {
    QSlider* const corrections[] = {ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK,
                                    ExtraPanel->TBarPllcorr16APSK, ExtraPanel->TBarPllcorr32APSK};
    const char* const correctionTexts[] = {"PllCorrQPSK2Txt", "Pllcorr8PSKTxt", "Pllcorr16APSKTxt",
                                           nullptr};
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        if (QSlider* alphaExponent = PanelDebug->bar(alpha + QStringLiteral("ebar"))) {
            setBar(alphaExponent, corrections[m]->value());
        }
        if (correctionTexts[m] != nullptr) {
            if (QLabel* t = PanelDebug->text(QString::fromLatin1(correctionTexts[m]))) {
                t->setText(QString::number(corrections[m]->value()));
            }
        }
    }
}

void TfrmMain::restoreDvbs2Loops() {
    // The table leaves these at the chip's own defaults (a zero hysteresis and RTCS2, betas of
    // 0x86), which the read-backs would then carry into the bars.
    followPllCorrections();
    SetDVBS2LoopCoefs();
}

void TfrmMain::ChangeDerotatorConfig() {
    if (debugPanelVisible()) {
        Log(QStringLiteral("change Derotator config"));
    }
    std::vector<const char*> failed;
    boardlink::WriteDerotatorConfig(driver, derotatorConfigFromControls(), failed);
    for (const char* name : failed) {
        Log(QStringLiteral(" problème écriture ") + QString::fromLatin1(name));
    }
    AfficheDerotatorConfig();
}

void TfrmMain::SetDVBS2LoopCoefs() {
    if (debugPanelVisible()) {
        Log(QStringLiteral(
            "SetDVBS2LoopCoefs met à jour les registres ACLC2S2xx suivant les trackbar"));
    }
    auto value = [this](const QString& name) {
        QSlider* s = PanelDebug->bar(name);
        return s != nullptr ? s->value() : 0;
    };
    boardlink::Dvbs2LoopCoefs coefs;
    coefs.delinUnlock = value(QStringLiteral("DelinThreshUnlockbar"));
    coefs.delinLock = value(QStringLiteral("DelinThreshLockbar"));
    coefs.rtcs2Alpha = value(QStringLiteral("RTCS2alphabar"));
    coefs.rtcs2Beta = value(QStringLiteral("RTCS2betabar"));
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        const QString beta = QString::fromLatin1(kS2BetaStems[m]);
        coefs.s2Alpha[m] = {value(alpha + QStringLiteral("mbar")),
                            value(alpha + QStringLiteral("ebar"))};
        coefs.s2Beta[m] = {value(beta + QStringLiteral("mbar")),
                           value(beta + QStringLiteral("ebar"))};
    }
    coefs.aclcS2 = {value(QStringLiteral("ACLCS2mbar")), value(QStringLiteral("ACLCS2ebar"))};
    coefs.bclcS2 = {value(QStringLiteral("BCLCS2mbar")), value(QStringLiteral("BCLCS2ebar"))};
    std::vector<const char*> failed;
    boardlink::WriteDvbs2LoopCoefs(driver, coefs, nim.isStv0910(), failed);
    for (const char* name : failed) {
        Log(QStringLiteral(" problem writing ") + QString::fromLatin1(name));
    }
    AfficheDelineatorStatus();
}

void TfrmMain::carrierLoopSwitch(int which) {
    RadioGroup* selector = which == 1 ? loop.Rgloop1 : loop.rgLoop2;
    const bool on = selector->itemIndex() == 1;
    if (!boardlink::SwitchCarrierLoop(driver, which, on)) {
        return;
    }
    AfficheDerotatorConfig();
    if (on) {
        OnesearchClick();
    }
}

void TfrmMain::rgDerot1OnOFFClick() {
    carrierLoopSwitch(1);
}

void TfrmMain::rgDerot2OnOFFClick() {
    carrierLoopSwitch(2);
}

void TfrmMain::CFR2CFR1betaRgClick() {
    std::uint8_t value = 0;
    if (!boardlink::ReadPathRegister(driver, stv0910::P1_CFR2CFR1, value)) {
        return;
    }
    value = withField(value, fld::CFR2CFR1_BETA,
                      static_cast<unsigned>(std::max(0, loop.CFR2CFR1betaRg->itemIndex())));
    loop.CFR2CFR1txt->setText(hex(value));
    boardlink::WritePathRegister(driver, stv0910::P1_CFR2CFR1, value);
}

void TfrmMain::SetIQswapMode() {
    std::uint8_t value = 0;
    if (!boardlink::ReadPathRegister(driver, reg::DEMOD, value)) {
        return;
    }
    value = withField(withField(value, fld::DEMOD_BITS7_6, 0), fld::DEMOD_IQ_MODE,
                      static_cast<unsigned>(std::max(0, loop.IQmode->itemIndex())));
    if (!boardlink::WritePathRegister(driver, reg::DEMOD, value)) {
        return;
    }
    PanelDebug->DemodTxt->setText(hex(value));
    setItem(loop.IQmode, fieldOf(value, fld::DEMOD_IQ_MODE));
}

void TfrmMain::AfficheIQmode() {
    std::uint8_t value = 0;
    if (boardlink::ReadPathRegister(driver, reg::DEMOD, value)) {
        PanelDebug->DemodTxt->setText(hex(value));
        setItem(loop.IQmode, fieldOf(value, fld::DEMOD_IQ_MODE));
    }
}

void TfrmMain::RgDCoffsetCompClick() {
    if (!boardlink::WriteDcOffsetComp(
            driver, static_cast<std::uint8_t>(std::max(0, loop.RgDCoffsetComp->itemIndex())),
            driver.DemodPathOffset)) {
        Log(QStringLiteral("Could not set DC Offset Compensation."));
    }
    getIQCompensationState();
}

void TfrmMain::RgIQAmplitudeCompClick() {
    if (!boardlink::WriteIqAmplitudeComp(
            driver, static_cast<std::uint8_t>(std::max(0, loop.RgIQImbComp->itemIndex())),
            driver.DemodPathOffset)) {
        Log(QStringLiteral("Could not set IQAmplitude Compensation."));
    }
    getIQCompensationState();
}

void TfrmMain::RgIQQuadratureCompClick() {
    if (!boardlink::WriteIqQuadratureComp(
            driver, static_cast<std::uint8_t>(std::max(0, loop.RgQuadComp->itemIndex())),
            driver.DemodPathOffset)) {
        Log(QStringLiteral("Could not set IQ Quadrature Compensation."));
    }
    getIQCompensationState();
}

void TfrmMain::getIQCompensationState() {
    std::uint8_t dc = 0, amplitude = 0, quadrature = 0;
    if (!boardlink::ReadIqCompensation(driver, dc, amplitude, quadrature, driver.DemodPathOffset)) {
        return;
    }
    setItem(loop.RgDCoffsetComp, dc);
    setItem(loop.RgIQImbComp, amplitude);
    setItem(loop.RgQuadComp, quadrature);
    std::uint8_t value = 0;
    if (boardlink::ReadPathRegister(driver, reg::AGC1CFG, value)) {
        loop.AGC1CFGtxt->setText(hex(value));
    } else {
        Log(QStringLiteral("Could not read AGC1CFG."));
    }
}

void TfrmMain::AfficheDerotatorConfig() {
    auto& c = loop;
    std::uint8_t v = 0;
    auto read = [this, &v](std::uint16_t path1Address) {
        return boardlink::ReadPathRegister(driver, path1Address, v);
    };
    auto dec = [](int value) { return QString::number(value); };
    if (read(reg::CARCFG)) {
        for (int n = 0; n < 8; ++n) {
            setBox(c.bit[n], ((v >> n) & 1) != 0);
        }
        registerPanel->showRegister(reg::CARCFG, v);
        setItem(c.Rgloop1, fieldOf(v, fld::CARCFG_LOOP_ON));
        c.CARCFGtxt->setText(hex(v));
    }
    if (read(reg::CAR2CFG)) {
        registerPanel->showRegister(reg::CAR2CFG, v);
        setItem(c.rgLoop2, fieldOf(v, fld::CAR2CFG_LOOP_ON));
        c.CAR2CFGtxt->setText(hex(v));
    }
    if (read(reg::CARFREQ)) {
        setBar(c.TrackBarCarFreqExp, fieldOf(v, fld::CARFREQ_EXPONENT));
        setBar(c.TrackBarCarFreqBeta, fieldOf(v, fld::CARFREQ_BETA));
        c.CARFREQtxt->setText(hex(v));
        c.DerotCoarseTxt->setText(platform::delphiFormat(QStringLiteral("%.2d"),
                                                         {int{fieldOf(v, fld::CARFREQ_EXPONENT)}}));
    }
    if (read(reg::CARHDR)) {
        c.CARHDRtxt->setText(hex(v));
    }
    if (read(reg::ACLC)) {
        const LoopCoef coef = boardlink::loopCoefOf(v);
        c.ACLCmanTxt->setText(dec(coef.mantissa));
        setBar(c.TrackBarACLCm, coef.mantissa);
        c.ACLCexpTxt->setText(dec(coef.exponent));
        c.PllcorrQPSKTxt->setText(dec(coef.exponent));
        setBar(ExtraPanel->TBarPllcorrQPSK, coef.exponent);
        setBar(ExtraPanel->TrackBarACLCe, coef.exponent);
    }
    if (read(reg::BCLC)) {
        const LoopCoef coef = boardlink::loopCoefOf(v);
        c.BCLCmanTxt->setText(dec(coef.mantissa));
        setBar(c.TrackBarBCLCm, coef.mantissa);
        c.BCLCexpTxt->setText(dec(coef.exponent));
        setBar(ExtraPanel->TrackBarBCLCe, coef.exponent);
    }
    // The DVB-S2 coefficients, with the PLL corrections of QPSK and 8PSK.
    QSlider* const corrections[] = {ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK};
    for (int m = 0; m < 2; ++m) {
        const auto modulation = static_cast<boardlink::S2Modulation>(m);
        if (read(boardlink::s2AlphaRegister(modulation))) {
            setBar(corrections[m], boardlink::loopCoefOf(v).exponent);
        }
    }
    AfficheDelineatorStatus();
    if (nim.isStv0910() && driver.Read_register(driver.DemodAddress, stv0910::P2_CAR3CFG, v)) {
        c.CAR3CFGtxt->setText(hex(v));
        setItem(c.Carrier23modeRg, fieldOf(v, fld::CAR3CFG_CARRIER23_MODE));
        setItem(c.BDampliFmodeRg, fieldOf(v, fld::CAR3CFG_BDAMPLIF_MODE));
        setItem(c.Carrier3AlphaRg, fieldOf(v, fld::CAR3CFG_CARRIER3_ALPHA));
    }
    if (read(reg::RTC)) {
        c.RTCtxt->setText(hex(v));
        setBar(c.TrackBarRTCalpha, fieldOf(v, fld::RTC_ALPHA));
        setBar(c.TrackBarRTCbeta, fieldOf(v, fld::RTC_BETA));
    }
    if (!driver.Read_register(driver.DemodAddress, reg::SYNTCTRL, v)) {
        return;
    }
    PanelDebug->SYNTCTRLtxt->setText(hex(v));
    if (!read(reg::CFRICFG)) {
        return;
    }
    c.CFRICFGtxt->setText(hex(v));
    registerPanel->GetCFRInc();
    if (read(reg::LDT)) {
        c.CarrierRiseTxt->setText(dec(v));
    }
    if (read(reg::LDT2)) {
        c.CarrierFallTxt->setText(dec(v));
    }
    if (!read(reg::GAUSSR0)) {
        return;
    }
    c.GAUSSR0Txt->setText(dec(v));
    if (!read(stv0910::P1_CFR2CFR1)) {
        return;
    }
    c.CFR2CFR1txt->setText(hex(v));
    setItem(c.S2CAR2CenterRg, fieldOf(v, fld::CFR2CFR1_S2CAR2_CENTER));
    setItem(c.CFR2CFR1betaRg, fieldOf(v, fld::CFR2CFR1_BETA));
}

void TfrmMain::AfficheCarrierDeviationLimit() {
    std::int32_t up = 0, low = 0;
    if (!boardlink::ReadCarrierLimits(driver, up, low, driver.DemodPathOffset)) {
        return;
    }
    const std::uint32_t clock = nim.masterClockHz(driver);
    auto khz = [clock](std::int32_t v) {
        return static_cast<qlonglong>(std::int64_t{v} * (clock / 1000) / 65536);
    };
    loop.CFRupTxt->setText(platform::delphiFormat(
        QStringLiteral("$%x = %dU = %dkHz"),
        {static_cast<std::uint16_t>(up), static_cast<qlonglong>(up), khz(up)}));
    loop.CFRlowTxt->setText(platform::delphiFormat(
        QStringLiteral("$%x =  %dU =  %dkHz"),
        {static_cast<std::uint16_t>(low), static_cast<qlonglong>(low), khz(low)}));
}

void TfrmMain::SetRangeValues() {
    ChangeDerotatorConfig();
}

void TfrmMain::ChangeScanType() {
    SetRangeValues();
}

}  // namespace frontpanel
