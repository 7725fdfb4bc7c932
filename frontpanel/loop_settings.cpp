// Carrier loop, derotator and I/Q settings: each control writes its register at once; the
// read-backs put what the chip holds into the same controls with their signals blocked, so a
// read-back never writes, never nests and never starts a search. The chip steps are chip
// sequences: on the core's thread when it has one, the window showing what comes back.

#include <QSignalBlocker>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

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

// The register value as hex text with a `$` prefix, as the format string gives it.
QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// The blocker keeps valueChanged from firing, so putting a read-back into a bar never starts a
// chip write.
void setBar(QSlider* slider, int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void setBox(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

// Clears onClick for the duration of the change, so a read-back does not write. The item is
// clamped into -1..count-1: a field value of 5 on a three-item group selects item 2.
void setItem(RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(item, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

// Stems of the four DVB-S2 modulations in the order QPSK, 8PSK, 16APSK, 32APSK. Index m here lines
// up with the PLL-correction bars in the functions below; the debug bar names add "mbar" or
// "ebar".
const char* const kS2Stems[] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
const char* const kS2BetaStems[] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};

}  // namespace

void TfrmMain::buildCarrierLoopControls() {
    auto& c = loop;
    // The boxes are set from code only with their signals blocked: a click is the user's.
    for (int n = 3; n < 8; ++n) {
        connect(c.bit[n], &controls::TzcCheckBox::OnClick, this,
                [this] { ChangeDerotatorConfig(); });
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
    // 8 fixed names plus 3 per modulation makes 20 bars. Each one found rewrites the whole DVB-S2
    // coefficient set.
    for (int m = 0; m < 4; ++m) {
        s2Bars << QString::fromLatin1(kS2Stems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("ebar");
    }
    for (const QString& name : s2Bars) {
        // bar() can return null; bars the debug panel lacks are skipped.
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
    // Each checkbox is one CARCFG bit: boxes 0 and 3 checked give 0x09.
    for (int n = 0; n < 8; ++n) {
        derot.carcfg = static_cast<std::uint8_t>(derot.carcfg | (c.bit[n]->isChecked() << n));
    }
    // The ACLC exponent always equals the QPSK PLL correction. It is copied with signals blocked
    // so that this copy does not start a second write.
    setBar(ExtraPanel->TrackBarACLCe, ExtraPanel->TBarPllcorrQPSK->value());
    c.PllcorrQPSKTxt->setText(QString::number(ExtraPanel->TBarPllcorrQPSK->value()));
    c.ACLCexpTxt->setText(QString::number(ExtraPanel->TrackBarACLCe->value()));
    derot.aclc = {c.TrackBarACLCm->value(), ExtraPanel->TrackBarACLCe->value()};
    c.BCLCexpTxt->setText(QString::number(ExtraPanel->TrackBarBCLCe->value()));
    derot.bclc = {c.TrackBarBCLCm->value(), ExtraPanel->TrackBarBCLCe->value()};
    // Keeps the debug panel's alpha-exponent bars in line with the corrections; the exponents
    // written below are taken from the corrections directly.
    followPllCorrections();
    QSlider* const corrections[] = {ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK,
                                    ExtraPanel->TBarPllcorr16APSK, ExtraPanel->TBarPllcorr32APSK};
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        const QString beta = QString::fromLatin1(kS2BetaStems[m]);
        QSlider* am = PanelDebug->bar(alpha + QStringLiteral("mbar"));
        QSlider* bm = PanelDebug->bar(beta + QStringLiteral("mbar"));
        QSlider* be = PanelDebug->bar(beta + QStringLiteral("ebar"));
        // A missing debug bar writes a mantissa (or exponent) of 0.
        derot.s2Alpha[m] = {am ? am->value() : 0, corrections[m]->value()};
        derot.s2Beta[m] = {bm ? bm->value() : 0, be ? be->value() : 0};
    }
    derot.carFreqExponent = c.TrackBarCarFreqExp->value();
    derot.carFreqBeta = c.TrackBarCarFreqBeta->value();
    derot.rtcAlpha = c.TrackBarRTCalpha->value();
    derot.rtcBeta = c.TrackBarRTCbeta->value();
    return derot;
}

// Copies each PLL correction into that modulation's alpha-exponent bar with signals blocked, so
// SetDVBS2LoopCoefs does not fire per bar. Only the first three modulations have a text label.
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
    // Must come after followPllCorrections, since the write reads its exponents from those bars.
    SetDVBS2LoopCoefs();
}

namespace {

using Show = std::function<void()>;
using boardlink::Stv09xxDriver;

// The delineator's read-back after a loop write. With the core on its thread it is left to the
// tick, which refreshes those read-outs while the debug panel shows them: its reads still run
// on the window's thread.
void delineatorAfterLoopWrite(TfrmMain& w) {
    // Without a thread the delineator is read straight away; with one, the next tick does it.
    if (!w.core->threaded()) {
        w.AfficheDelineatorStatus();
    }
}

// The derotator read-back's registers up to the delineator's, as read.
struct DerotatorFirst {
    std::optional<std::uint8_t> carcfg, car2cfg, carfreq, carhdr, aclc, bclc;
    std::array<std::optional<std::uint8_t>, 2> s2Alpha;
};

// The rest; a read that ends the read-back leaves the later ones empty.
struct DerotatorRest {
    std::optional<std::uint8_t> car3cfg, rtc, syntctrl, cfricfg, ldt, ldt2, gaussr0, cfr2cfr1;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> cfrinc;
};

// An empty result marks a failed read; the show functions then leave that field as it was.
std::optional<std::uint8_t> readPath(Stv09xxDriver& d, std::uint16_t path1Address) {
    std::uint8_t v = 0;
    if (!boardlink::ReadPathRegister(d, path1Address, v)) {
        return std::nullopt;
    }
    return v;
}

// Each read here is independent: one failure empties only its own field. Only the first two
// modulations' alpha registers are read.
DerotatorFirst readDerotatorFirst(Stv09xxDriver& d) {
    DerotatorFirst r;
    r.carcfg = readPath(d, reg::CARCFG);
    r.car2cfg = readPath(d, reg::CAR2CFG);
    r.carfreq = readPath(d, reg::CARFREQ);
    r.carhdr = readPath(d, reg::CARHDR);
    r.aclc = readPath(d, reg::ACLC);
    r.bclc = readPath(d, reg::BCLC);
    for (int m = 0; m < 2; ++m) {
        r.s2Alpha[m] =
            readPath(d, boardlink::s2AlphaRegister(static_cast<boardlink::S2Modulation>(m)));
    }
    return r;
}

// CAR3CFG is read on the STV0910 only. A failed SYNTCTRL or CFRICFG read ends the read-back, and
// so does a missing GAUSSR0 for CFR2CFR1. A failed LDT or LDT2 read just leaves that field empty.
DerotatorRest readDerotatorRest(Stv09xxDriver& d, bool stv0910) {
    DerotatorRest r;
    std::uint8_t v = 0;
    if (stv0910 && d.Read_register(d.DemodAddress, stv0910::P2_CAR3CFG, v)) {
        r.car3cfg = v;
    }
    r.rtc = readPath(d, reg::RTC);
    if (!d.Read_register(d.DemodAddress, reg::SYNTCTRL, v)) {
        return r;
    }
    r.syntctrl = v;
    r.cfricfg = readPath(d, reg::CFRICFG);
    if (!r.cfricfg) {
        return r;
    }
    // The carrier increment, as the register panel reads it.
    std::uint8_t high = 0, low = 0;
    // The increment is kept only when both bytes were read.
    if (boardlink::ReadPathRegister(d, reg::CFRINC1, high) &&
        boardlink::ReadPathRegister(d, reg::CFRINC0, low)) {
        r.cfrinc = std::pair{high, low};
    }
    r.ldt = readPath(d, reg::LDT);
    r.ldt2 = readPath(d, reg::LDT2);
    r.gaussr0 = readPath(d, reg::GAUSSR0);
    if (r.gaussr0) {
        r.cfr2cfr1 = readPath(d, stv0910::P1_CFR2CFR1);
    }
    return r;
}

// Runs on the window's side and touches only fields that were read. Every control change is
// blocked, so none of it writes back.
void showDerotatorFirst(TfrmMain& w, const DerotatorFirst& r) {
    auto& c = w.loop;
    auto dec = [](int value) { return QString::number(value); };
    if (const auto v = r.carcfg) {
        for (int n = 0; n < 8; ++n) {
            setBox(c.bit[n], ((*v >> n) & 1) != 0);
        }
        w.registerPanel->showRegister(reg::CARCFG, *v);
        setItem(c.Rgloop1, fieldOf(*v, fld::CARCFG_LOOP_ON));
        c.CARCFGtxt->setText(hex(*v));
    }
    if (const auto v = r.car2cfg) {
        w.registerPanel->showRegister(reg::CAR2CFG, *v);
        setItem(c.rgLoop2, fieldOf(*v, fld::CAR2CFG_LOOP_ON));
        c.CAR2CFGtxt->setText(hex(*v));
    }
    if (const auto v = r.carfreq) {
        setBar(c.TrackBarCarFreqExp, fieldOf(*v, fld::CARFREQ_EXPONENT));
        setBar(c.TrackBarCarFreqBeta, fieldOf(*v, fld::CARFREQ_BETA));
        c.CARFREQtxt->setText(hex(*v));
        // The exponent padded to two digits: 3 shows as "03".
        c.DerotCoarseTxt->setText(platform::delphiFormat(
            QStringLiteral("%.2d"), {int{fieldOf(*v, fld::CARFREQ_EXPONENT)}}));
    }
    if (const auto v = r.carhdr) {
        c.CARHDRtxt->setText(hex(*v));
    }
    if (const auto v = r.aclc) {
        // The ACLC exponent feeds both the QPSK correction bar and the ACLC exponent bar, matching
        // the way derotatorConfigFromControls ties them.
        const LoopCoef coef = boardlink::loopCoefOf(*v);
        c.ACLCmanTxt->setText(dec(coef.mantissa));
        setBar(c.TrackBarACLCm, coef.mantissa);
        c.ACLCexpTxt->setText(dec(coef.exponent));
        c.PllcorrQPSKTxt->setText(dec(coef.exponent));
        setBar(w.ExtraPanel->TBarPllcorrQPSK, coef.exponent);
        setBar(w.ExtraPanel->TrackBarACLCe, coef.exponent);
    }
    if (const auto v = r.bclc) {
        const LoopCoef coef = boardlink::loopCoefOf(*v);
        c.BCLCmanTxt->setText(dec(coef.mantissa));
        setBar(c.TrackBarBCLCm, coef.mantissa);
        c.BCLCexpTxt->setText(dec(coef.exponent));
        setBar(w.ExtraPanel->TrackBarBCLCe, coef.exponent);
    }
    // The DVB-S2 coefficients, with the PLL corrections of QPSK and 8PSK.
    QSlider* const corrections[] = {w.ExtraPanel->TBarPllcorrQPSK2, w.ExtraPanel->TBarPllcorr8PSK};
    // Only QPSK and 8PSK are read back; the 16APSK and 32APSK bars keep the user's values.
    for (int m = 0; m < 2; ++m) {
        if (const auto v = r.s2Alpha[m]) {
            setBar(corrections[m], boardlink::loopCoefOf(*v).exponent);
        }
    }
}

// The early returns match readDerotatorRest's stop points, so controls after a failed gate keep
// their old values.
void showDerotatorRest(TfrmMain& w, const DerotatorRest& r) {
    auto& c = w.loop;
    auto dec = [](int value) { return QString::number(value); };
    if (const auto v = r.car3cfg) {
        c.CAR3CFGtxt->setText(hex(*v));
        setItem(c.Carrier23modeRg, fieldOf(*v, fld::CAR3CFG_CARRIER23_MODE));
        setItem(c.BDampliFmodeRg, fieldOf(*v, fld::CAR3CFG_BDAMPLIF_MODE));
        setItem(c.Carrier3AlphaRg, fieldOf(*v, fld::CAR3CFG_CARRIER3_ALPHA));
    }
    if (const auto v = r.rtc) {
        c.RTCtxt->setText(hex(*v));
        setBar(c.TrackBarRTCalpha, fieldOf(*v, fld::RTC_ALPHA));
        setBar(c.TrackBarRTCbeta, fieldOf(*v, fld::RTC_BETA));
    }
    if (!r.syntctrl) {
        return;
    }
    w.PanelDebug->SYNTCTRLtxt->setText(hex(*r.syntctrl));
    if (!r.cfricfg) {
        return;
    }
    c.CFRICFGtxt->setText(hex(*r.cfricfg));
    if (r.cfrinc) {
        w.registerPanel->showCarrierIncrement(r.cfrinc->first, r.cfrinc->second);
    }
    if (const auto v = r.ldt) {
        c.CarrierRiseTxt->setText(dec(*v));
    }
    if (const auto v = r.ldt2) {
        c.CarrierFallTxt->setText(dec(*v));
    }
    if (!r.gaussr0) {
        return;
    }
    c.GAUSSR0Txt->setText(dec(*r.gaussr0));
    if (const auto v = r.cfr2cfr1) {
        c.CFR2CFR1txt->setText(hex(*v));
        setItem(c.S2CAR2CenterRg, fieldOf(*v, fld::CFR2CFR1_S2CAR2_CENTER));
        setItem(c.CFR2CFR1betaRg, fieldOf(*v, fld::CFR2CFR1_BETA));
    }
}

}  // namespace

// The counter goes up before the write is queued, so any read-back queued earlier and still
// pending sees a newer count and drops its stale values.
void TfrmMain::ChangeDerotatorConfig() {
    if (debugPanelVisible()) {
        Log(QStringLiteral("change Derotator config"));
    }
    const boardlink::DerotatorConfig derot = derotatorConfigFromControls();
    ++LoopWritesAsked;
    chipSequence(true, [this, derot](Stv09xxDriver& d) -> Show {
        std::vector<const char*> failed;
        // Registers that fail are collected by name and logged once the write returns; the
        // read-back runs whether or not anything failed.
        boardlink::WriteDerotatorConfig(d, derot, failed);
        return [this, failed] {
            for (const char* name : failed) {
                Log(QStringLiteral(" problème écriture ") + QString::fromLatin1(name));
            }
            AfficheDerotatorConfig();
        };
    });
}

void TfrmMain::SetDVBS2LoopCoefs() {
    if (debugPanelVisible()) {
        Log(QStringLiteral(
            "SetDVBS2LoopCoefs met à jour les registres ACLC2S2xx suivant les trackbar"));
    }
    // Bars the debug panel lacks count as 0.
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
    // The chip type is fetched before queueing and carried into the chip step.
    const bool stv0910 = nim.isStv0910();
    ++LoopWritesAsked;
    chipSequence(true, [this, coefs, stv0910](Stv09xxDriver& d) -> Show {
        std::vector<const char*> failed;
        boardlink::WriteDvbs2LoopCoefs(d, coefs, stv0910, failed);
        return [this, failed] {
            for (const char* name : failed) {
                Log(QStringLiteral(" problem writing ") + QString::fromLatin1(name));
            }
            delineatorAfterLoopWrite(*this);
        };
    });
}

// Item 1 means on. If the switch fails, nothing is read back and no search starts; switching on
// re-reads the loop and then starts the short search.
void TfrmMain::carrierLoopSwitch(int which) {
    RadioGroup* selector = which == 1 ? loop.Rgloop1 : loop.rgLoop2;
    const bool on = selector->itemIndex() == 1;
    ++LoopWritesAsked;
    chipSequence(true, [this, which, on](Stv09xxDriver& d) -> Show {
        if (!boardlink::SwitchCarrierLoop(d, which, on)) {
            return {};
        }
        return [this, on] {
            AfficheDerotatorConfig();
            if (on) {
                // The short search, from the cleared frequency.
                oneSearch(true);
            }
        };
    });
}

void TfrmMain::rgDerot1OnOFFClick() {
    carrierLoopSwitch(1);
}

void TfrmMain::rgDerot2OnOFFClick() {
    carrierLoopSwitch(2);
}

void TfrmMain::CFR2CFR1betaRgClick() {
    // No selection (-1) is treated as beta 0.
    const auto beta = static_cast<unsigned>(std::max(0, loop.CFR2CFR1betaRg->itemIndex()));
    ++LoopWritesAsked;
    chipSequence(true, [this, beta](Stv09xxDriver& d) -> Show {
        std::uint8_t value = 0;
        // Read-modify-write: only the beta field changes and the register's other bits stay as
        // read.
        if (!boardlink::ReadPathRegister(d, stv0910::P1_CFR2CFR1, value)) {
            return {};
        }
        value = withField(value, fld::CFR2CFR1_BETA, beta);
        // Shown whether the write goes through or not.
        boardlink::WritePathRegister(d, stv0910::P1_CFR2CFR1, value);
        return [this, value] { loop.CFR2CFR1txt->setText(hex(value)); };
    });
}

void TfrmMain::SetIQswapMode() {
    const auto mode = static_cast<unsigned>(std::max(0, loop.IQmode->itemIndex()));
    ++LoopWritesAsked;
    chipSequence(true, [this, mode](Stv09xxDriver& d) -> Show {
        std::uint8_t value = 0;
        if (!boardlink::ReadPathRegister(d, reg::DEMOD, value)) {
            return {};
        }
        // Bits 7–6 are forced to 0 along with the IQ mode field; the other bits keep their read
        // values.
        value = withField(withField(value, fld::DEMOD_BITS7_6, 0), fld::DEMOD_IQ_MODE, mode);
        if (!boardlink::WritePathRegister(d, reg::DEMOD, value)) {
            return {};
        }
        return [this, value] {
            PanelDebug->DemodTxt->setText(hex(value));
            setItem(loop.IQmode, fieldOf(value, fld::DEMOD_IQ_MODE));
        };
    });
}

// The count is taken when the read is queued. If any loop write was asked meanwhile, this value is
// dropped and the write's own read-back shows the newer one.
void TfrmMain::AfficheIQmode() {
    const std::uint64_t asked = LoopWritesAsked;
    chipSequence(true, [this, asked](Stv09xxDriver& d) -> Show {
        std::uint8_t value = 0;
        if (!boardlink::ReadPathRegister(d, reg::DEMOD, value)) {
            return {};
        }
        return [this, asked, value] {
            if (asked != LoopWritesAsked) {
                return;
            }
            PanelDebug->DemodTxt->setText(hex(value));
            setItem(loop.IQmode, fieldOf(value, fld::DEMOD_IQ_MODE));
        };
    });
}

namespace {

// A compensation mode written, its failure told, then the three modes read back.
void writeCompensation(TfrmMain& w, bool (*write)(Stv09xxDriver&, std::uint8_t, std::uint16_t),
                       RadioGroup* selector, const QString& failure) {
    // No selection writes mode 0. The three modes are read back even when the write failed, so the
    // groups show what the chip holds.
    const auto mode = static_cast<std::uint8_t>(std::max(0, selector->itemIndex()));
    ++w.LoopWritesAsked;
    w.chipSequence(true, [&w, write, mode, failure](Stv09xxDriver& d) -> Show {
        const bool written = write(d, mode, d.DemodPathOffset);
        return [&w, written, failure] {
            if (!written) {
                w.Log(failure);
            }
            w.getIQCompensationState();
        };
    });
}

}  // namespace

void TfrmMain::RgDCoffsetCompClick() {
    writeCompensation(*this, &boardlink::WriteDcOffsetComp, loop.RgDCoffsetComp,
                      QStringLiteral("Could not set DC Offset Compensation."));
}

void TfrmMain::RgIQAmplitudeCompClick() {
    writeCompensation(*this, &boardlink::WriteIqAmplitudeComp, loop.RgIQImbComp,
                      QStringLiteral("Could not set IQAmplitude Compensation."));
}

void TfrmMain::RgIQQuadratureCompClick() {
    writeCompensation(*this, &boardlink::WriteIqQuadratureComp, loop.RgQuadComp,
                      QStringLiteral("Could not set IQ Quadrature Compensation."));
}

// If the compensation read fails nothing is shown. A failed AGC1CFG read is only logged, and the
// three modes are still set.
void TfrmMain::getIQCompensationState() {
    const std::uint64_t asked = LoopWritesAsked;
    chipSequence(true, [this, asked](Stv09xxDriver& d) -> Show {
        std::uint8_t dc = 0, amplitude = 0, quadrature = 0;
        if (!boardlink::ReadIqCompensation(d, dc, amplitude, quadrature, d.DemodPathOffset)) {
            return {};
        }
        const std::optional<std::uint8_t> agc1cfg = readPath(d, reg::AGC1CFG);
        return [this, asked, dc, amplitude, quadrature, agc1cfg] {
            if (asked != LoopWritesAsked) {
                return;
            }
            setItem(loop.RgDCoffsetComp, dc);
            setItem(loop.RgIQImbComp, amplitude);
            setItem(loop.RgQuadComp, quadrature);
            if (agc1cfg) {
                loop.AGC1CFGtxt->setText(hex(*agc1cfg));
            } else {
                Log(QStringLiteral("Could not read AGC1CFG."));
            }
        };
    });
}

// Without a thread, the first half is shown, the delineator is read on the window's side, and a
// second chip step reads and shows the rest. With a thread both halves come from one step and are
// shown only if no loop write was asked meanwhile.
void TfrmMain::AfficheDerotatorConfig() {
    const bool stv0910 = nim.isStv0910();
    // Without the core's thread the delineator's reads come between the two halves, as they
    // always have; with it the halves are read in one go.
    const bool split = !core->threaded();
    const std::uint64_t asked = LoopWritesAsked;
    chipSequence(true, [this, stv0910, split, asked](Stv09xxDriver& d) -> Show {
        const DerotatorFirst first = readDerotatorFirst(d);
        if (split) {
            return [this, first, stv0910] {
                showDerotatorFirst(*this, first);
                AfficheDelineatorStatus();
                chipSequence(true, [this, stv0910](Stv09xxDriver& again) -> Show {
                    const DerotatorRest rest = readDerotatorRest(again, stv0910);
                    return [this, rest] { showDerotatorRest(*this, rest); };
                });
            };
        }
        const DerotatorRest rest = readDerotatorRest(d, stv0910);
        return [this, first, rest, asked] {
            if (asked != LoopWritesAsked) {
                return;
            }
            showDerotatorFirst(*this, first);
            showDerotatorRest(*this, rest);
        };
    });
}

void TfrmMain::AfficheCarrierDeviationLimit() {
    // The master clock is taken before queueing. The conversion is v × (clock/1000) / 65536 in 64
    // bits: with clock/1000 = 100000 and v = 6554 it gives 10000 kHz.
    const std::uint32_t clock = nim.masterClockHz(driver);
    chipSequence(true, [this, clock](Stv09xxDriver& d) -> Show {
        std::int32_t up = 0, low = 0;
        if (!boardlink::ReadCarrierLimits(d, up, low, d.DemodPathOffset)) {
            return {};
        }
        return [this, clock, up, low] {
            auto khz = [clock](std::int32_t v) {
                return static_cast<qlonglong>(std::int64_t{v} * (clock / 1000) / 65536);
            };
            // The hex part shows the low 16 bits: a low limit of -6554 prints as $E666 beside
            // -6554U.
            loop.CFRupTxt->setText(platform::delphiFormat(
                QStringLiteral("$%x = %dU = %dkHz"),
                {static_cast<std::uint16_t>(up), static_cast<qlonglong>(up), khz(up)}));
            loop.CFRlowTxt->setText(platform::delphiFormat(
                QStringLiteral("$%x =  %dU =  %dkHz"),
                {static_cast<std::uint16_t>(low), static_cast<qlonglong>(low), khz(low)}));
        };
    });
}

// Changing the range or the scan type only rewrites the derotator configuration from the current
// controls.
void TfrmMain::SetRangeValues() {
    ChangeDerotatorConfig();
}

void TfrmMain::ChangeScanType() {
    SetRangeValues();
}

}  // namespace frontpanel
