// The chip steps are chip sequences: on the core's thread when it has one, the window showing
// what comes back.

#include <QSignalBlocker>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "frontpanel/carrier_loop_panel.h"

#include "boardlink/carrier_loop.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/loops/loop_controls.h"
#include "receiver/loops/loop_steps.h"
#include "receiver/search/search_steps.h"

namespace frontpanel {
namespace {

using controls::RadioGroup;

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// The read-backs only show what the chip holds. A handler run from here would write the chip
// back from controls that are half updated (and clear the derotator for a loop bit), so that
// looking at the panel would change the demodulator it shows.
void setBar(QSlider* slider, int value) {
    // The blocker restores signals when it goes out of scope, so valueChanged never fires here and
    // neither ChangeDerotatorConfig nor SetDVBS2LoopCoefs runs.
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void setBox(QCheckBox* box, bool checked) {
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void setItem(RadioGroup* group, int item) {
    // The click handler is detached while the index changes and put back afterwards, so a
    // read-back does not write the chip.
    auto handler = std::exchange(group->onClick, nullptr);
    // Clamped to -1..count-1: with three items, 5 becomes 2 and -4 becomes -1; an empty group
    // always gets -1.
    group->setItemIndex(std::clamp(item, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

// Indexed by m = 0..3 in step with the Qpsk2, Psk8, Apsk16 and Apsk32 corrections used below.
// Appending "mbar" or "ebar" gives the debug panel's mantissa or exponent slider.
const char* const kS2Stems[] = {"ACLC2S2Q", "ACLC2S28", "ACLC2S216A", "ACLC2S232A"};
const char* const kS2BetaStems[] = {"BCLC2S2Q", "BCLC2S28", "BCLC2S216A", "BCLC2S232A"};
using PllCorrection = ExtraSettingsPanel::PllCorrection;
using LoopExponent = ExtraSettingsPanel::LoopExponent;

}  // namespace

CarrierLoopPanel::CarrierLoopPanel(PanelHost& host, const CarrierLoopControls& built,
                                   DebugPanel& debug, ExtraSettingsPanel& extra, QObject* parent)
    : QObject(parent), m_host(host), m_debug(debug), m_extra(extra), loop(built) {
    setObjectName(QStringLiteral("CarrierLoopPanel"));
    auto& c = loop;
    // The boxes are set from code only with their signals blocked: a click is the user's.
    for (int n = 3; n < 8; ++n) {
        // Only bits 3 to 7 get a click handler; bits 0 to 2 are still read into derotatorControls,
        // but clicking them writes nothing by itself.
        connect(c.bit[n], &controls::TzcCheckBox::OnClick, this,
                [this] { ChangeDerotatorConfig(); });
    }
    // These sliders write on valueChanged; read-backs set them through setBar, which keeps them
    // from writing.
    for (QSlider* s : {c.TrackBarACLCm, c.TrackBarBCLCm, c.TrackBarCarFreqExp,
                       c.TrackBarCarFreqBeta, c.TrackBarRTCalpha, c.TrackBarRTCbeta}) {
        connect(s, &QSlider::valueChanged, this, &CarrierLoopPanel::ChangeDerotatorConfig);
    }
    connect(&m_extra, &ExtraSettingsPanel::pllCorrectionChanged, this,
            &CarrierLoopPanel::ChangeDerotatorConfig);
    // The alpha exponent follows the QPSK correction: its own moves write nothing.
    connect(&m_extra, &ExtraSettingsPanel::loopExponentChanged, this, [this](LoopExponent which) {
        if (which == LoopExponent::Beta) {
            ChangeDerotatorConfig();
        }
    });
    // The DVB-S2 bars of the decoder panel; the alpha exponents follow the PLL corrections.
    QStringList s2Bars = {
        QStringLiteral("DelinThreshUnlockbar"), QStringLiteral("DelinThreshLockbar"),
        QStringLiteral("RTCS2alphabar"),        QStringLiteral("RTCS2betabar"),
        QStringLiteral("ACLCS2mbar"),           QStringLiteral("ACLCS2ebar"),
        QStringLiteral("BCLCS2mbar"),           QStringLiteral("BCLCS2ebar")};
    // The alpha exponent bars ("ebar" on kS2Stems) are left out on purpose, because
    // followPllCorrections drives them.
    for (int m = 0; m < 4; ++m) {
        s2Bars << QString::fromLatin1(kS2Stems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("mbar")
               << QString::fromLatin1(kS2BetaStems[m]) + QStringLiteral("ebar");
    }
    for (const QString& name : s2Bars) {
        // A bar the debug panel does not have is skipped rather than connected.
        if (QSlider* s = m_debug.bar(name)) {
            connect(s, &QSlider::valueChanged, this, &CarrierLoopPanel::SetDVBS2LoopCoefs);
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

// Both the index and the item count are passed, so the receiver side can judge the index against
// the group's size.
receiver::DcOffsetItem CarrierLoopPanel::dcOffsetItem() const {
    return {loop.RgDCoffsetComp->itemIndex(), loop.RgDCoffsetComp->count()};
}

int CarrierLoopPanel::loop1Item() const {
    return loop.Rgloop1->itemIndex();
}

int CarrierLoopPanel::loop2Item() const {
    return loop.rgLoop2->itemIndex();
}

// LoopWritesAsked acts as a generation count. Every write raises it, and each read-back remembers
// the value it started with and drops its result if the count moved, so a stale read never paints
// over a newer write.
void CarrierLoopPanel::noteLoopWriteAsked() {
    ++LoopWritesAsked;
}

void CarrierLoopPanel::showIqCompensation(const std::optional<receiver::IqCompensation>& iq,
                                          int dcIndex) {
    // Without compensation readings only the DC offset item changes; AGC1CFG text changes only
    // when it was read.
    if (iq) {
        setItem(loop.RgIQImbComp, iq->amplitude);
        setItem(loop.RgQuadComp, iq->quadrature);
        if (iq->agc1cfg) {
            loop.AGC1CFGtxt->setText(hex(*iq->agc1cfg));
        }
    }
    setItem(loop.RgDCoffsetComp, dcIndex);
}

void CarrierLoopPanel::showDcOffset(const std::optional<receiver::DcOffsetShown>& dc) {
    if (dc) {
        showIqCompensation(dc->iq, dc->index);
    }
}

void CarrierLoopPanel::showLoopSwitches(int loop1On, std::uint8_t carcfg,
                                        std::optional<int> loop2On, std::uint8_t car2cfg) {
    // As read: the register panel shows the items unclamped.
    auto asRead = [](RadioGroup* group, int item) {
        auto handler = std::exchange(group->onClick, nullptr);
        group->setItemIndex(item);
        group->onClick = std::move(handler);
    };
    asRead(loop.Rgloop1, loop1On);
    loop.CARCFGtxt->setText(hex(carcfg));
    // The second loop's item and text change only when loop 2 was read; otherwise the panel keeps
    // its previous state.
    if (loop2On) {
        asRead(loop.rgLoop2, *loop2On);
        loop.CAR2CFGtxt->setText(hex(car2cfg));
    }
}

// Runs on the window's thread before the sequence, so the chip work gets a plain snapshot and
// never touches widgets. Missing debug bars read as 0.
receiver::DerotatorControls CarrierLoopPanel::derotatorControls() {
    auto& c = loop;
    receiver::DerotatorControls in;
    for (int n = 0; n < 8; ++n) {
        in.CarcfgBits[std::size_t(n)] = c.bit[n]->isChecked();
    }
    in.AclcMantissa = c.TrackBarACLCm->value();
    in.PllCorrectionQpsk = m_extra.pllCorrection(PllCorrection::Qpsk);
    in.BclcMantissa = c.TrackBarBCLCm->value();
    in.BclcExponent = m_extra.loopExponent(LoopExponent::Beta);
    const PllCorrection corrections[] = {PllCorrection::Qpsk2, PllCorrection::Psk8,
                                         PllCorrection::Apsk16, PllCorrection::Apsk32};
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        const QString beta = QString::fromLatin1(kS2BetaStems[m]);
        QSlider* am = m_debug.bar(alpha + QStringLiteral("mbar"));
        QSlider* bm = m_debug.bar(beta + QStringLiteral("mbar"));
        QSlider* be = m_debug.bar(beta + QStringLiteral("ebar"));
        const auto k = std::size_t(m);
        in.S2AlphaMantissa[k] = am ? am->value() : 0;
        in.S2PllCorrection[k] = m_extra.pllCorrection(corrections[m]);
        in.S2BetaMantissa[k] = bm ? bm->value() : 0;
        in.S2BetaExponent[k] = be ? be->value() : 0;
    }
    in.CarFreqExponent = c.TrackBarCarFreqExp->value();
    in.CarFreqBeta = c.TrackBarCarFreqBeta->value();
    in.RtcAlpha = c.TrackBarRTCalpha->value();
    in.RtcBeta = c.TrackBarRTCbeta->value();
    return in;
}

void CarrierLoopPanel::showDerotatorExponents(int pllCorrectionQpsk,
                                              const boardlink::DerotatorConfig& derot) {
    auto& c = loop;
    // The extra panel's alpha exponent and the texts follow what the write produced, then the
    // DVB-S2 alpha exponents are re-aligned.
    m_extra.showLoopExponent(LoopExponent::Alpha, derot.aclc.exponent);
    c.PllcorrQPSKTxt->setText(QString::number(pllCorrectionQpsk));
    c.ACLCexpTxt->setText(QString::number(derot.aclc.exponent));
    c.BCLCexpTxt->setText(QString::number(derot.bclc.exponent));
    followPllCorrections();
}

void CarrierLoopPanel::followPllCorrections() {
    const PllCorrection corrections[] = {PllCorrection::Qpsk2, PllCorrection::Psk8,
                                         PllCorrection::Apsk16, PllCorrection::Apsk32};
    const char* const correctionTexts[] = {"PllCorrQPSK2Txt", "Pllcorr8PSKTxt", "Pllcorr16APSKTxt",
                                           nullptr};
    for (int m = 0; m < 4; ++m) {
        const QString alpha = QString::fromLatin1(kS2Stems[m]);
        // Each DVB-S2 alpha exponent bar is set to its modulation's PLL correction, with signals
        // blocked, so no loop write is triggered.
        if (QSlider* alphaExponent = m_debug.bar(alpha + QStringLiteral("ebar"))) {
            setBar(alphaExponent, m_extra.pllCorrection(corrections[m]));
        }
        // 32APSK has no correction text, so its nullptr entry shows only the bar.
        if (correctionTexts[m] != nullptr) {
            if (QLabel* t = m_debug.text(QString::fromLatin1(correctionTexts[m]))) {
                t->setText(QString::number(m_extra.pllCorrection(corrections[m])));
            }
        }
    }
}

void CarrierLoopPanel::restoreDvbs2Loops() {
    // The table leaves these at the chip's own defaults (a zero hysteresis and RTCS2, betas of
    // 0x86), which the read-backs would then carry into the bars.
    followPllCorrections();
    SetDVBS2LoopCoefs();
}

namespace {

using Show = std::function<void()>;
using boardlink::Stv09xxDriver;

// The delineator's read-back after a loop write. With the core on its thread it is left to the
// tick, which refreshes those read-outs while the debug panel shows them: its reads still run
// on the window's thread.
}  // namespace

void CarrierLoopPanel::delineatorAfterLoopWrite() {
    // With the core on its own thread the tick refreshes the delineator read-outs, so the signal
    // is emitted only inline.
    if (!m_host.receiverCore().threaded()) {
        emit delineatorStatusDue();
    }
}

void CarrierLoopPanel::logEach(const std::vector<QString>& lines) {
    for (const QString& line : lines) {
        m_host.Log(line);
    }
}

void CarrierLoopPanel::showDerotatorFirst(const receiver::DerotatorFirst& r) {
    auto& c = loop;
    auto dec = [](int value) { return QString::number(value); };
    // Each block runs only when its register was read, so a failed read leaves that part of the
    // panel as it was.
    if (const auto v = r.carcfg) {
        for (int n = 0; n < 8; ++n) {
            setBox(c.bit[n], r.carcfgBits[std::size_t(n)]);
        }
        emit registerRead(r.carcfgRegister->address, r.carcfgRegister->value);
        setItem(c.Rgloop1, r.loop1On);
        c.CARCFGtxt->setText(hex(*v));
    }
    if (const auto v = r.car2cfg) {
        emit registerRead(r.car2cfgRegister->address, r.car2cfgRegister->value);
        setItem(c.rgLoop2, r.loop2On);
        c.CAR2CFGtxt->setText(hex(*v));
    }
    if (const auto v = r.carfreq) {
        setBar(c.TrackBarCarFreqExp, r.carFreqExponent);
        setBar(c.TrackBarCarFreqBeta, r.carFreqBeta);
        c.CARFREQtxt->setText(hex(*v));
        c.DerotCoarseTxt->setText(
            platform::delphiFormat(QStringLiteral("%.2d"), {r.carFreqExponent}));
    }
    if (const auto v = r.carhdr) {
        c.CARHDRtxt->setText(hex(*v));
        c.CARHDRdoublonTxt->setText(hex(*v));
    }
    if (const auto coef = r.aclc) {
        c.ACLCmanTxt->setText(dec(coef->mantissa));
        setBar(c.TrackBarACLCm, coef->mantissa);
        c.ACLCexpTxt->setText(dec(coef->exponent));
        // The QPSK PLL correction is shown equal to the ACLC exponent just read, both on the text
        // and on the extra panel.
        c.PllcorrQPSKTxt->setText(dec(coef->exponent));
        m_extra.showPllCorrection(PllCorrection::Qpsk, coef->exponent);
        m_extra.showLoopExponent(LoopExponent::Alpha, coef->exponent);
    }
    if (const auto coef = r.bclc) {
        c.BCLCmanTxt->setText(dec(coef->mantissa));
        setBar(c.TrackBarBCLCm, coef->mantissa);
        c.BCLCexpTxt->setText(dec(coef->exponent));
        m_extra.showLoopExponent(LoopExponent::Beta, coef->exponent);
    }
    // The DVB-S2 coefficients, with the PLL corrections of QPSK and 8PSK.
    const PllCorrection corrections[] = {PllCorrection::Qpsk2, PllCorrection::Psk8};
    // Only the QPSK and 8PSK DVB-S2 alpha exponents update PLL corrections here; 16APSK and 32APSK
    // are left alone.
    for (int m = 0; m < 2; ++m) {
        if (const auto exponent = r.s2AlphaExponent[std::size_t(m)]) {
            m_extra.showPllCorrection(corrections[m], *exponent);
        }
    }
}

void CarrierLoopPanel::showDerotatorRest(const receiver::DerotatorRest& r) {
    auto& c = loop;
    auto dec = [](int value) { return QString::number(value); };
    if (const auto v = r.car3cfg) {
        c.CAR3CFGtxt->setText(hex(*v));
        setItem(c.Carrier23modeRg, r.carrier23Mode);
        setItem(c.BDampliFmodeRg, r.bdAmplifMode);
        setItem(c.Carrier3AlphaRg, r.carrier3Alpha);
    }
    if (const auto v = r.rtc) {
        c.RTCtxt->setText(hex(*v));
        setBar(c.TrackBarRTCalpha, r.rtcAlpha);
        setBar(c.TrackBarRTCbeta, r.rtcBeta);
    }
    // The rest is read in a chain: without SYNTCTRL nothing further is shown, without CFRICFG the
    // increment and rise/fall bars stay, and without GAUSSR0 the CFR2CFR1 part stays.
    if (!r.syntctrl) {
        return;
    }
    m_debug.showText(DebugReadout::SYNTCTRLtxt, hex(*r.syntctrl));
    if (!r.cfricfg) {
        return;
    }
    c.CFRICFGtxt->setText(hex(*r.cfricfg));
    if (r.cfrinc) {
        emit carrierIncrementRead(r.cfrinc->high, r.cfrinc->low);
    }
    if (const auto v = r.ldt) {
        c.CarrierRiseTxt->setText(dec(*v));
        setBar(c.CarrierRiseBar, *v);
    }
    if (const auto v = r.ldt2) {
        c.CarrierFallTxt->setText(dec(*v));
        setBar(c.CarrierfallBar, *v);
    }
    if (!r.gaussr0) {
        return;
    }
    c.GAUSSR0Txt->setText(dec(*r.gaussr0));
    setBar(c.GaussR0Bar, *r.gaussr0);
    if (const auto v = r.cfr2cfr1) {
        c.CFR2CFR1txt->setText(hex(*v));
        setItem(c.S2CAR2CenterRg, r.s2Car2Center);
        setItem(c.CFR2CFR1betaRg, r.cfr2cfr1Beta);
    }
}

void CarrierLoopPanel::ChangeDerotatorConfig() {
    if (m_debug.shown()) {
        m_host.Log(QStringLiteral("change Derotator config"));
    }
    // The controls are read before LoopWritesAsked is raised. The read-back started in the
    // follow-up captures the raised count, so only a later write can make it stale.
    const receiver::DerotatorControls in = derotatorControls();
    ++LoopWritesAsked;
    m_host.coreSequence(true, [this, in](receiver::ReceiverCore&, Stv09xxDriver& d) -> Show {
        const receiver::DerotatorWrite w = receiver::writeDerotatorControls(d, in);
        return [this, in, w] {
            // After the write the exponents and log are shown first, then the whole derotator
            // configuration is read back from the chip.
            showDerotatorExponents(in.PllCorrectionQpsk, w.config);
            logEach(w.log);
            AfficheDerotatorConfig();
        };
    });
}

void CarrierLoopPanel::SetDVBS2LoopCoefs() {
    if (m_debug.shown()) {
        m_host.Log(QStringLiteral(
            "SetDVBS2LoopCoefs met à jour les registres ACLC2S2xx suivant les trackbar"));
    }
    // A slider the debug panel lacks contributes 0 to the coefficients.
    auto value = [this](const QString& name) {
        QSlider* s = m_debug.bar(name);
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
    // Raised before the sequence, so any derotator or compensation read already waiting is dropped
    // when it comes back.
    ++LoopWritesAsked;
    m_host.coreSequence(true, [this, coefs](receiver::ReceiverCore& c, Stv09xxDriver& d) -> Show {
        const std::vector<QString> log = receiver::writeDvbs2LoopCoefs(c, d, coefs);
        return [this, log] {
            logEach(log);
            delineatorAfterLoopWrite();
        };
    });
}

void CarrierLoopPanel::carrierLoopSwitch(const receiver::LoopSwitchRequest& request) {
    ++LoopWritesAsked;
    m_host.coreSequence(true, [this, request](receiver::ReceiverCore&, Stv09xxDriver& d) -> Show {
        const auto loopSwitch = receiver::switchLoopFromItem(d, request);
        // When no switch is made, no follow-up runs: the panel keeps the item the user clicked,
        // and nothing is read back.
        if (!loopSwitch) {
            return {};
        }
        // The follow-up re-reads the derotator configuration and asks for a short search only when
        // the switch result requests one.
        return [this, shortSearch = loopSwitch->ShortSearch] {
            AfficheDerotatorConfig();
            if (shortSearch) {
                emit shortSearchAsked();
            }
        };
    });
}

void CarrierLoopPanel::rgDerot1OnOFFClick() {
    carrierLoopSwitch({1, loop.Rgloop1->itemIndex()});
}

void CarrierLoopPanel::rgDerot2OnOFFClick() {
    carrierLoopSwitch({2, loop.rgLoop2->itemIndex()});
}

void CarrierLoopPanel::CFR2CFR1betaRgClick() {
    // The item is taken on the window's thread; the follow-up shows only the register value that
    // the write returns.
    const int item = loop.CFR2CFR1betaRg->itemIndex();
    ++LoopWritesAsked;
    m_host.coreSequence(true, [this, item](receiver::ReceiverCore&, Stv09xxDriver& d) -> Show {
        const auto value = receiver::setCfr2Cfr1BetaItem(d, item);
        if (!value) {
            return {};
        }
        return [this, v = *value] { loop.CFR2CFR1txt->setText(hex(v)); };
    });
}

void CarrierLoopPanel::SetIQswapMode() {
    const int item = loop.IQmode->itemIndex();
    ++LoopWritesAsked;
    m_host.coreSequence(true, [this, item](receiver::ReceiverCore&, Stv09xxDriver& d) -> Show {
        const auto written = receiver::setIqSwapItem(d, item);
        if (!written) {
            return {};
        }
        return [this, r = *written] {
            m_debug.showText(DebugReadout::DemodTxt, hex(r.demod));
            // The mode shown comes from the chip's answer, clamped by setItem, not from what was
            // clicked.
            setItem(loop.IQmode, r.mode);
        };
    });
}

void CarrierLoopPanel::AfficheIQmode() {
    // A read only, so the count is not raised; a write asked meanwhile makes this result stale.
    const std::uint64_t asked = LoopWritesAsked;
    m_host.chipSequence(true, [this, asked](Stv09xxDriver& d) -> Show {
        const auto read = receiver::AfficheIQmode(d);
        if (!read) {
            return {};
        }
        return [this, asked, r = *read] {
            if (asked != LoopWritesAsked) {
                return;
            }
            m_debug.showText(DebugReadout::DemodTxt, hex(r.demod));
            setItem(loop.IQmode, r.mode);
        };
    });
}

// A compensation mode written, its failure told, then the three modes read back.
void CarrierLoopPanel::writeCompensation(receiver::Compensation which, RadioGroup* selector) {
    // Raising the count here does not stale the getIQCompensationState read started in the
    // follow-up, because that read captures the count afterwards.
    const int item = selector->itemIndex();
    ++LoopWritesAsked;
    m_host.coreSequence(
        true, [this, which, item](receiver::ReceiverCore&, Stv09xxDriver& d) -> Show {
            const std::vector<QString> log = receiver::writeCompensationItem(d, which, item);
            return [this, log] {
                logEach(log);
                getIQCompensationState();
            };
        });
}

void CarrierLoopPanel::RgDCoffsetCompClick() {
    writeCompensation(receiver::Compensation::DcOffset, loop.RgDCoffsetComp);
}

void CarrierLoopPanel::RgIQAmplitudeCompClick() {
    writeCompensation(receiver::Compensation::IqAmplitude, loop.RgIQImbComp);
}

void CarrierLoopPanel::RgIQQuadratureCompClick() {
    writeCompensation(receiver::Compensation::IqQuadrature, loop.RgQuadComp);
}

void CarrierLoopPanel::getIQCompensationState() {
    const std::uint64_t asked = LoopWritesAsked;
    m_host.chipSequence(true, [this, asked](Stv09xxDriver& d) -> Show {
        const auto read = receiver::getIQCompensationState(d);
        if (!read) {
            return {};
        }
        return [this, asked, r = *read] {
            if (asked != LoopWritesAsked) {
                return;
            }
            setItem(loop.RgDCoffsetComp, r.dcOffset);
            setItem(loop.RgIQImbComp, r.amplitude);
            setItem(loop.RgQuadComp, r.quadrature);
            if (r.agc1cfg) {
                loop.AGC1CFGtxt->setText(hex(*r.agc1cfg));
            }
            logEach(r.log);
        };
    });
}

void CarrierLoopPanel::AfficheDerotatorConfig() {
    // Without the core's thread the delineator's reads come between the two halves, as they
    // always have; with it the halves are read in one go.
    const bool split = !m_host.receiverCore().threaded();
    const std::uint64_t asked = LoopWritesAsked;
    m_host.coreSequence(
        true, [this, split, asked](receiver::ReceiverCore& c, Stv09xxDriver& d) -> Show {
            const receiver::DerotatorFirst first = receiver::readDerotatorFirst(d);
            // In split mode the first half is shown, the delineator is refreshed, then a second
            // sequence reads the rest. Only the single-read path compares the count and drops a
            // stale result.
            if (split) {
                return [this, first] {
                    showDerotatorFirst(first);
                    emit delineatorStatusDue();
                    m_host.coreSequence(
                        true, [this](receiver::ReceiverCore& again, Stv09xxDriver& d2) -> Show {
                            const receiver::DerotatorRest rest =
                                receiver::readDerotatorRest(again, d2);
                            return [this, rest] { showDerotatorRest(rest); };
                        });
                };
            }
            const receiver::DerotatorRest rest = receiver::readDerotatorRest(c, d);
            return [this, first, rest, asked] {
                if (asked != LoopWritesAsked) {
                    return;
                }
                showDerotatorFirst(first);
                showDerotatorRest(rest);
            };
        });
}

void CarrierLoopPanel::AfficheCarrierDeviationLimit() {
    m_host.coreSequence(true, [this](receiver::ReceiverCore& c, Stv09xxDriver& d) -> Show {
        const auto read = receiver::readCarrierDeviationLimit(c, d);
        if (!read) {
            return {};
        }
        return [this, r = *read] {
            // The hex field gets the low 16 bits through the uint16 cast, so -4096 would show as
            // 0xF000, while the decimal fields keep the sign.
            loop.CFRupTxt->setText(platform::delphiFormat(
                QStringLiteral("$%x = %dU = %dkHz"),
                {static_cast<std::uint16_t>(r.up), static_cast<qlonglong>(r.up),
                 static_cast<qlonglong>(r.upKhz)}));
            loop.CFRlowTxt->setText(platform::delphiFormat(
                QStringLiteral("$%x =  %dU =  %dkHz"),
                {static_cast<std::uint16_t>(r.low), static_cast<qlonglong>(r.low),
                 static_cast<qlonglong>(r.lowKhz)}));
        };
    });
}

void CarrierLoopPanel::SetRangeValues() {
    // Both range and scan-type changes end in a full derotator write from the current controls.
    ChangeDerotatorConfig();
}

void CarrierLoopPanel::ChangeScanType() {
    SetRangeValues();
}

}  // namespace frontpanel
