// The tuner and AGC controls: each writes its setting to the chip and reads it back into its
// control, so the control always shows what the chip holds. Read-backs set their controls with
// the controls' signals blocked: a read-back never writes.

#include <QSignalBlocker>
#include <optional>

#include "boardlink/tuner_controls.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "receiver/chip_controls.h"
#include "receiver/tuning_commands.h"

namespace frontpanel {
namespace {

using boardlink::TunerChip;

QSlider* bar(QWidget* parent, const char* name, int minimum, int maximum, int value, int left,
             int top) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    slider->setValue(value);
    slider->setGeometry(left, top, 90, 16);
    return slider;
}

// Sets a control from the chip without running its change handler.
template <typename Control, typename Setter>
void quietly(Control* control, Setter set) {
    const QSignalBlocker blocker(control);
    set(control);
}

void setBar(QSlider* slider, int value) {
    quietly(slider, [value](QSlider* s) { s->setValue(value); });
}

void setBox(QCheckBox* box, bool checked) {
    quietly(box, [checked](QCheckBox* b) { b->setChecked(checked); });
}

void setItem(RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

}  // namespace

void TfrmMain::buildTunerAgcControls() {
    AGC1RefBar->setValue(44);
    connect(AGC1RefBar, &QSlider::valueChanged, this, &TfrmMain::setSTV0903AGC1REf);
    AGC1RefTxt = panelLabel(PanelReglages, "AGC1RefTxt", 160, 364, 40);
    AGC1betaBar = bar(PanelReglages, "AGC1betaBar", 0, 7, 0, 8, 416);
    connect(AGC1betaBar, &QSlider::valueChanged, this, &TfrmMain::setSTV0903AGC1betaAndPwm);
    AGC1betaTxt = panelLabel(PanelReglages, "AGC1betaTxt", 100, 416, 40);
    RgAGC1Speed =
        new RadioGroup(QStringLiteral("RgAGC1Speed"), QStringLiteral("Period"),
                       {QStringLiteral("Clk/64"), QStringLiteral("Clk/16")}, PanelReglages, 1);
    RgAGC1Speed->setGeometry(270, 380, 90, 50);
    PushPull->setChecked(true);
    PushPull->hide();
    AGC2coefBar = bar(PanelReglages, "AGC2coefBar", 0, 7, 2, 790, 90);
    connect(AGC2coefBar, &QSlider::valueChanged, this, &TfrmMain::setSTV0903AGC2Coef);
    AGC2coefTxt = panelLabel(PanelReglages, "AGC2coefTxt", 884, 90, 40);
    connect(AGC2RefBar, &QSlider::valueChanged, this, &TfrmMain::setSTV0903AGC2Ref);
    AGC2RefTxt = panelLabel(PanelReglages, "AGC2RefTxt", 884, 70, 40);
    rgAGC2ref = new RadioGroup(QStringLiteral("rgAGC2ref"), QStringLiteral("AGC2ref"),
                               {QStringLiteral("56"), QStringLiteral("87"), QStringLiteral("211")},
                               PanelReglages, 2);
    rgAGC2ref->setGeometry(790, 110, 90, 70);
    rgAGC2ref->onClick = [this] { rgAGC2refClick(); };

    connect(TbarBaseBandGain, &QSlider::valueChanged, this, &TfrmMain::setBaseBandGain);
    connect(CboxBBgain, &controls::TzcCheckBox::OnClick, this, &TfrmMain::setBaseBandGain);
    BaseBandGainTxt = panelLabel(PanelCommandesTuner, "BaseBandGainTxt", 126, 477, 40);
    connect(TBarBandWidth, &QSlider::valueChanged, this, &TfrmMain::setBandWidth);
    BandWidthTxt = panelLabel(PanelCommandesTuner, "BandWidthTxt", 126, 455, 40);

    connect(PanelDebug, &DebugPanel::tunerSwitchChanged, this, &TfrmMain::setSTV6120LNAandBandPath);
    Freq2MiseTxt = panelLabel(PanelDecodage, "Freq2MiseTxt", 92, 81, 80);
}

namespace {

using Shown = std::function<void()>;
using Reading = std::optional<std::uint8_t>;

Shown agc1RefShown(QSlider* bar, QLabel* text, Reading value) {
    if (!value) {
        return {};
    }
    return [bar, text, v = *value] {
        setBar(bar, v);
        text->setText(QString::number(v));
    };
}

Shown agc1BetaAndPwmShown(QSlider* bar, QLabel* text, RadioGroup* speed,
                          std::optional<receiver::Agc1BetaAndPwm> read) {
    if (!read) {
        return {};
    }
    return [bar, text, speed, r = *read] {
        setBar(bar, r.beta);
        text->setText(QString::number(r.beta));
        setItem(speed, r.period);
    };
}

Shown agc2CoefShown(QSlider* bar, QLabel* text, Reading coef) {
    if (!coef) {
        return {};
    }
    return [bar, text, v = *coef] {
        setBar(bar, v);
        text->setText(QString::number(v));
    };
}

Shown agc2RefShown(TfrmMain& w, Reading value) {
    if (!value) {
        return {};
    }
    return [&w, v = *value] { w.showAgc2Ref(v); };
}

Shown basebandGainShown(TfrmMain& w, QSlider* bar, QCheckBox* pushPull, TunerChip chip,
                        std::optional<receiver::BasebandGain> read) {
    if (!read) {
        return {};
    }
    return [&w, bar, pushPull, chip, r = *read] {
        setBar(bar, r.position);
        w.showBasebandGain(r.db);
        if (chip == TunerChip::Stb6100) {
            pushPull->setChecked(r.pushPull);
        }
    };
}

}  // namespace

void TfrmMain::setSTV0903AGC1REf() {
    const auto value = static_cast<std::uint8_t>(AGC1RefBar->value());
    userChipSequence([this, value](boardlink::Stv09xxDriver& d) {
        return agc1RefShown(AGC1RefBar, AGC1RefTxt, receiver::setAgc1Ref(d, value));
    });
}

void TfrmMain::getSTV0903AGC1Ref() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) {
        return agc1RefShown(AGC1RefBar, AGC1RefTxt, receiver::getAgc1Ref(d));
    });
}

void TfrmMain::setSTV0903AGC1betaAndPwm() {
    const receiver::Agc1BetaAndPwm p{
        static_cast<std::uint8_t>(AGC1betaBar->value()),
        static_cast<std::uint8_t>(std::max(0, RgAGC1Speed->itemIndex()))};
    userChipSequence([this, p](boardlink::Stv09xxDriver& d) {
        return agc1BetaAndPwmShown(AGC1betaBar, AGC1betaTxt, RgAGC1Speed,
                                   receiver::setAgc1BetaAndPwm(d, p));
    });
}

void TfrmMain::getSTV0903AGC1betaAndPWM() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) {
        return agc1BetaAndPwmShown(AGC1betaBar, AGC1betaTxt, RgAGC1Speed,
                                   receiver::getAgc1BetaAndPwm(d));
    });
}

void TfrmMain::setSTV0903AGC2Coef() {
    const auto coef = static_cast<std::uint8_t>(AGC2coefBar->value());
    userChipSequence([this, coef](boardlink::Stv09xxDriver& d) {
        return agc2CoefShown(AGC2coefBar, AGC2coefTxt, receiver::setAgc2Coef(d, coef));
    });
}

void TfrmMain::getSTV0903AGC2Coef() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) {
        return agc2CoefShown(AGC2coefBar, AGC2coefTxt, receiver::getAgc2Coef(d));
    });
}

void TfrmMain::setSTV0903AGC2Ref() {
    const auto value = static_cast<std::uint8_t>(AGC2RefBar->value());
    userChipSequence([this, value](boardlink::Stv09xxDriver& d) {
        return agc2RefShown(*this, receiver::setAgc2Ref(d, value));
    });
}

void TfrmMain::getSTV0903AGC2Ref() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) {
        return agc2RefShown(*this, receiver::getAgc2Ref(d));
    });
}

void TfrmMain::showAgc2Ref(std::uint8_t value) {
    Agc2RefValue = value;
    setBar(AGC2RefBar, Agc2RefValue);
    AGC2RefTxt->setText(QString::number(Agc2RefValue));
    const receiver::Agc2RefEffect effect = receiver::Agc2RefShown(Agc2RefValue);
    ConstellationScale = effect.constellationScale;
    // A C/N read at a reference it is not calibrated for is struck out.
    QFont font = StNoise->font();
    font.setStrikeOut(!effect.cnCalibrated);
    StNoise->setFont(font);
}

void TfrmMain::rgAGC2refClick() {
    static constexpr int kReferences[] = {56, 87, 211};
    const int item = rgAGC2ref->itemIndex();
    if (item >= 0 && item < 3) {
        AGC2RefBar->setValue(kReferences[item]);
    }
}

void TfrmMain::setSTV0903AGC1PushPull() {
    const bool pushPull = PushPull->isChecked();
    userChipSequence([pushPull](boardlink::Stv09xxDriver& d) -> Shown {
        receiver::setAgc1PushPull(d, pushPull);
        return {};
    });
}

void TfrmMain::setBaseBandGain() {
    const receiver::BasebandGainRequest request{TbarBaseBandGain->value(), PushPull->isChecked()};
    const bool debug = debugPanelVisible();
    userCoreSequence(
        [this, request, debug](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) -> Shown {
            const auto written = receiver::setBaseBandGainFromBar(c, d, request);
            if (!written) {
                return {};
            }
            Shown readBack =
                basebandGainShown(*this, TbarBaseBandGain, PushPull, written->chip, written->gain);
            return [this, readBack, debug] {
                if (readBack) {
                    readBack();
                }
                if (debug) {
                    AfficheContenuTuner();
                }
            };
        });
}

void TfrmMain::getBaseBandGain() {
    const bool pushPull = PushPull->isChecked();
    userCoreSequence([this, pushPull](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) {
        const receiver::BasebandGainShown read = receiver::readBaseBandGain(c, d, pushPull);
        return basebandGainShown(*this, TbarBaseBandGain, PushPull, read.chip, read.gain);
    });
}

// The tuner's bandwidth read back, and how its control shows it.
std::function<void()> TfrmMain::bandwidthShown(QSlider* bar, QLabel* text,
                                               const receiver::BandwidthResult& r) {
    return [this, bar, text, r] {
        for (const QString& line : r.log) {
            Log(line);
        }
        BandWidthMiseMhz = r.mhz;
        setBar(bar, r.position);
        text->setText(QString::number(r.mhz));
    };
}

void TfrmMain::setBandWidth() {
    const receiver::BandwidthRequest request{TBarBandWidth->value(),
                                             FplugChoiceRg->itemIndex() == 1, BandWidthMiseMhz};
    userCoreSequence([this, request](receiver::ReceiverCore& c,
                                     boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto written = receiver::setBandWidthFromBar(c, d, request);
        if (!written) {
            return {};
        }
        std::function<void()> readBack = bandwidthShown(TBarBandWidth, BandWidthTxt, *written);
        return [this, readBack] {
            readBack();
            if (debugPanelVisible()) {
                AfficheContenuTuner();
            }
        };
    });
}

void TfrmMain::getBandWidth() {
    const receiver::BandwidthRequest request{0, FplugChoiceRg->itemIndex() == 1, BandWidthMiseMhz};
    userCoreSequence([this, request](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) {
        return bandwidthShown(TBarBandWidth, BandWidthTxt, receiver::readBandWidth(c, d, request));
    });
}

void TfrmMain::readBackTunerGain(bool withBandwidth) {
    receiver::TunerReadBackRequest request;
    request.pushPull = PushPull->isChecked();
    request.bandwidth = {0, FplugChoiceRg->itemIndex() == 1, BandWidthMiseMhz};
    request.withBandwidth = withBandwidth;
    userCoreSequence(
        [this, request](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) -> Shown {
            const auto r = receiver::readTunerBack(c, d, request);
            if (!r) {
                return {};
            }
            Shown gain =
                basebandGainShown(*this, TbarBaseBandGain, PushPull, r->gain.chip, r->gain.gain);
            Shown bandwidth =
                r->bandwidth ? bandwidthShown(TBarBandWidth, BandWidthTxt, *r->bandwidth) : Shown{};
            return [gain, bandwidth] {
                if (gain) {
                    gain();
                }
                if (bandwidth) {
                    bandwidth();
                }
            };
        });
}

namespace {

// The STV6120's LNA and path state read back, and how the debug panel shows it.
Shown lnaBandPathShown(TfrmMain& w, DebugPanel* debug, QCheckBox* lnaA, QCheckBox* lnaB,
                       const receiver::Stv6120LnaAndPaths& r) {
    return [&w, debug, lnaA, lnaB, r] {
        if (const auto& lna = r.lna) {
            debug->showSwitch(DebugSwitch::LNAAonoff, lna->lnaAOn);
            setBox(lnaA, lna->lnaA);
            setBox(lnaB, lna->lnaB);
            debug->showSwitch(DebugSwitch::LNADonOff, lna->lnaDOn);
        }
        if (const auto& inputs = r.inputs) {
            debug->setChoice(DebugChoice::RFinputPath1Rg, (*inputs)[0]);
            debug->setChoice(DebugChoice::RFinputPath2Rg, (*inputs)[1]);
        }
        if (const auto& path = r.path1) {
            debug->showSwitch(DebugSwitch::SD1off, path->sdOff);
            debug->showSwitch(DebugSwitch::SYN1, path->syn);
        }
        if (const auto& path = r.path2) {
            debug->showSwitch(DebugSwitch::SD2off, path->sdOff);
            debug->showSwitch(DebugSwitch::SYN2, path->syn);
        }
        if (w.debugPanelVisible()) {
            w.AfficheContenuTuner();
        }
    };
}

}  // namespace

void TfrmMain::setSTV6120LNAandBandPath() {
    receiver::Stv6120LnaRequest p;
    p.path1 = PanelDebug->isOn(DebugSwitch::Path1);
    p.path2 = PanelDebug->isOn(DebugSwitch::Path2);
    p.lna = {PanelDebug->isOn(DebugSwitch::LNAAonoff), LnaAchk->isChecked(), LnaBchk->isChecked(),
             PanelDebug->isOn(DebugSwitch::LNADonOff)};
    userCoreSequence([this, p](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) -> Shown {
        const receiver::Stv6120LnaResult r = receiver::setStv6120LnaAndPaths(c, d, p);
        if (!r.written) {
            return {};
        }
        Shown readBack = lnaBandPathShown(*this, PanelDebug, LnaAchk, LnaBchk, r.readBack);
        return [this, p, log = r.log, readBack] {
            PanelDebug->showSwitch(DebugSwitch::SYN1, p.path1);
            PanelDebug->showSwitch(DebugSwitch::SD1off, !p.path1);
            PanelDebug->showSwitch(DebugSwitch::SYN2, p.path2);
            PanelDebug->showSwitch(DebugSwitch::SD2off, !p.path2);
            for (const QString& line : log) {
                Log(line);
            }
            readBack();
        };
    });
}

void TfrmMain::getSTV6120LNAbandPath() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) {
        return lnaBandPathShown(*this, PanelDebug, LnaAchk, LnaBchk,
                                receiver::getSTV6120LNAbandPath(d));
    });
}

void TfrmMain::setSTV6120RFinputPath() {
    const int path1 = std::max(0, PanelDebug->choice(DebugChoice::RFinputPath1Rg));
    const int path2 = std::max(0, PanelDebug->choice(DebugChoice::RFinputPath2Rg));
    userChipSequence([this, path1, path2](boardlink::Stv09xxDriver& d) -> Shown {
        if (!receiver::setSTV6120RFinputPath(d, path1, path2)) {
            return {};
        }
        return [this] {
            if (debugPanelVisible()) {
                AfficheContenuTuner();
            }
        };
    });
}

void TfrmMain::AfficheFrequency() {
    const receiver::NimProfile profile = nim;
    const std::uint8_t address = profile.hasTwoTuners() && FplugChoiceRg->itemIndex() == 1
                                     ? profile.secondTunerAddress
                                     : profile.tunerAddress;
    // The frequency read is kept in the core's tuning; the window shows it.
    userTuningSequence([this, profile, address](receiver::ReceiverCore&,
                                                boardlink::Stv09xxDriver& d,
                                                TuningState& t) -> std::function<void()> {
        const auto read = receiver::readBackTunerFrequency(d, t, profile, address);
        if (!read) {
            return {};
        }
        return [this, r = *read] {
            m_tuning->showFrequencySet(r.locked ? QString::number(r.khz) + QStringLiteral(" kHz")
                                                : QStringLiteral("????????"));
        };
    });
}

void TfrmMain::AfficheFrequency2() {
    userCoreSequence(
        [this](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const auto read = receiver::readFrequency2(c, d);
            if (!read) {
                return {};
            }
            return [this, r = *read] {
                Freq2MiseTxt->setText(r.locked ? QString::number(r.khz) + QStringLiteral(" kHz")
                                               : QStringLiteral("????????"));
            };
        });
}

void TfrmMain::AfficheContenuTuner() {
    userCoreSequence(
        [this](receiver::ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const receiver::TunerContents r = receiver::readTunerContents(c, d);
            if (!r.shown) {
                return {};
            }
            return [this, r] {
                PanelDebug->showText(DebugReadout::RegTunertxt, r.text);
                for (const QString& line : r.log) {
                    Log(line);
                }
            };
        });
}

}  // namespace frontpanel
