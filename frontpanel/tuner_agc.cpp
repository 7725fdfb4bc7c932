// The tuner and AGC controls: each writes its setting to the chip and reads it back into its
// control, so the control always shows what the chip holds. Read-backs set their controls with
// the controls' signals blocked: a read-back never writes.

#include <QSignalBlocker>
#include <optional>

#include "boardlink/demod_settings.h"
#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"
#include "boardlink/tuner_controls.h"
#include "boardlink/tuners.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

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

QString registerLine(const QString& format, const std::uint8_t* registers, std::size_t count) {
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        text += platform::delphiFormat(format, {registers[i]});
    }
    return text;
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

    for (controls::TzcCheckBox* box :
         {PanelDebug->Path1, PanelDebug->Path2, PanelDebug->LNAAonoff, PanelDebug->LNADonOff}) {
        connect(box, &controls::TzcCheckBox::OnClick, this, &TfrmMain::setSTV6120LNAandBandPath);
    }
    Freq2MiseTxt = panelLabel(PanelDecodage, "Freq2MiseTxt", 92, 81, 80);
}

namespace {

using Shown = std::function<void()>;

Shown agc1RefShown(TfrmMain& w, boardlink::Stv09xxDriver& d) {
    std::uint8_t value = 0;
    if (!boardlink::ReadAgc1Ref(d, value, d.DemodPathOffset)) {
        return {};
    }
    return [&w, value] {
        setBar(w.AGC1RefBar, value);
        w.AGC1RefTxt->setText(QString::number(value));
    };
}

Shown agc1BetaAndPwmShown(TfrmMain& w, boardlink::Stv09xxDriver& d) {
    std::uint8_t beta = 0;
    std::uint8_t period = 0;
    if (!boardlink::ReadAgc1BetaAndPwm(d, beta, period, d.DemodPathOffset)) {
        return {};
    }
    return [&w, beta, period] {
        setBar(w.AGC1betaBar, beta);
        w.AGC1betaTxt->setText(QString::number(beta));
        setItem(w.RgAGC1Speed, period);
    };
}

Shown agc2CoefShown(TfrmMain& w, boardlink::Stv09xxDriver& d) {
    std::uint8_t coef = 0;
    if (!boardlink::ReadAgc2Coef(d, coef, d.DemodPathOffset)) {
        return {};
    }
    return [&w, coef] {
        setBar(w.AGC2coefBar, coef);
        w.AGC2coefTxt->setText(QString::number(coef));
    };
}

Shown agc2RefShown(TfrmMain& w, boardlink::Stv09xxDriver& d) {
    std::uint8_t value = 0;
    if (!boardlink::ReadAgc2Ref(d, value, d.DemodPathOffset)) {
        return {};
    }
    return [&w, value] { w.showAgc2Ref(value); };
}

Shown basebandGainShown(TfrmMain& w, boardlink::Stv09xxDriver& d, TunerChip chip,
                        std::uint8_t address, bool pushPull) {
    std::int32_t db = 0;
    if (!boardlink::ReadTunerBasebandGain(d, chip, address, db, pushPull)) {
        return {};
    }
    return [&w, chip, db, pushPull] {
        setBar(w.TbarBaseBandGain, boardlink::BasebandGainPosition(chip, db));
        w.BaseBandGainTxt->setText(QString::number(db));
        if (chip == TunerChip::Stb6100) {
            w.PushPull->setChecked(pushPull);
        }
    };
}

}  // namespace

void TfrmMain::setSTV0903AGC1REf() {
    const auto value = static_cast<std::uint8_t>(AGC1RefBar->value());
    userChipSequence([this, value](boardlink::Stv09xxDriver& d) -> Shown {
        if (!boardlink::WriteAgc1Ref(d, value, d.DemodPathOffset)) {
            return {};
        }
        return agc1RefShown(*this, d);
    });
}

void TfrmMain::getSTV0903AGC1Ref() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) { return agc1RefShown(*this, d); });
}

void TfrmMain::setSTV0903AGC1betaAndPwm() {
    const auto beta = static_cast<std::uint8_t>(AGC1betaBar->value());
    const auto period = static_cast<std::uint8_t>(std::max(0, RgAGC1Speed->itemIndex()));
    userChipSequence([this, beta, period](boardlink::Stv09xxDriver& d) -> Shown {
        if (!boardlink::WriteAgc1BetaAndPwm(d, beta, period, d.DemodPathOffset)) {
            return {};
        }
        return agc1BetaAndPwmShown(*this, d);
    });
}

void TfrmMain::getSTV0903AGC1betaAndPWM() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) { return agc1BetaAndPwmShown(*this, d); });
}

void TfrmMain::setSTV0903AGC2Coef() {
    const auto coef = static_cast<std::uint8_t>(AGC2coefBar->value());
    userChipSequence([this, coef](boardlink::Stv09xxDriver& d) -> Shown {
        if (!boardlink::WriteAgc2Coef(d, coef, d.DemodPathOffset)) {
            return {};
        }
        return agc2CoefShown(*this, d);
    });
}

void TfrmMain::getSTV0903AGC2Coef() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) { return agc2CoefShown(*this, d); });
}

void TfrmMain::setSTV0903AGC2Ref() {
    const auto value = static_cast<std::uint8_t>(AGC2RefBar->value());
    userChipSequence([this, value](boardlink::Stv09xxDriver& d) -> Shown {
        if (!boardlink::WriteAgc2Ref(d, value, d.DemodPathOffset)) {
            return {};
        }
        return agc2RefShown(*this, d);
    });
}

void TfrmMain::getSTV0903AGC2Ref() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) { return agc2RefShown(*this, d); });
}

void TfrmMain::showAgc2Ref(std::uint8_t value) {
    Agc2RefValue = value;
    setBar(AGC2RefBar, Agc2RefValue);
    AGC2RefTxt->setText(QString::number(Agc2RefValue));
    ConstellationScale = Agc2RefValue == 211 ? 0.98 : Agc2RefValue == 56 ? 1.85 : 1.2;
    // The references of the preset group; any other, the STV0910's 57 included, is struck out.
    const bool calibrated = Agc2RefValue == 56 || Agc2RefValue == 87 || Agc2RefValue == 211;
    QFont font = StNoise->font();
    font.setStrikeOut(!calibrated);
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
        boardlink::WriteAgc1PushPull(d, pushPull, d.DemodPathOffset);
        return {};
    });
}

void TfrmMain::setBaseBandGain() {
    const TunerChip chip = nim.tuner;
    if (chip == TunerChip::None) {
        return;
    }
    const std::uint8_t address = nim.tunerAddress;
    const std::int32_t db = boardlink::BasebandGainDb(chip, TbarBaseBandGain->value());
    const bool pushPull = PushPull->isChecked();
    const bool debug = debugPanelVisible();
    userChipSequence(
        [this, chip, address, db, pushPull, debug](boardlink::Stv09xxDriver& d) -> Shown {
            const bool written = boardlink::WriteTunerBasebandGain(d, chip, address, db);
            // The STV6111 has no gain to write or read back.
            Shown readBack;
            if (written && chip != TunerChip::Stv6111) {
                readBack = basebandGainShown(*this, d, chip, address, pushPull);
            }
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
    const TunerChip chip = nim.tuner;
    const std::uint8_t address = nim.tunerAddress;
    const bool pushPull = PushPull->isChecked();
    userChipSequence([this, chip, address, pushPull](boardlink::Stv09xxDriver& d) {
        return basebandGainShown(*this, d, chip, address, pushPull);
    });
}

std::uint8_t TfrmMain::bandwidthTunerAddress() const {
    return nim.hasTwoTuners() && FplugChoiceRg->itemIndex() == 1 ? nim.secondTunerAddress
                                                                 : nim.tunerAddress;
}

namespace {

// The tuner's bandwidth read back, and how its control shows it.
std::function<void()> bandwidthShown(TfrmMain& w, boardlink::Stv09xxDriver& d, TunerChip chip,
                                     std::uint8_t address, std::uint8_t mhz) {
    const bool read = boardlink::ReadTunerBandwidth(d, chip, address, mhz);
    return [&w, chip, read, mhz] {
        w.BandWidthMiseMhz = mhz;
        if (!read) {
            w.Log(chip == TunerChip::Stv6110   ? QStringLiteral("Pb get STV6110 bandwidth")
                  : chip == TunerChip::Stv6120 ? QStringLiteral("Pb get STV6120 bandwidth")
                  : chip == TunerChip::Stb6100 ? QStringLiteral("Pb get STB6100 bandwidth")
                                               : QStringLiteral("Pb get STV6111 bandwidth"));
        }
        setBar(w.TBarBandWidth, boardlink::BandwidthPosition(chip, mhz));
        w.BandWidthTxt->setText(QString::number(mhz));
    };
}

}  // namespace

void TfrmMain::setBandWidth() {
    const TunerChip chip = nim.tuner;
    if (chip == TunerChip::None) {
        return;
    }
    const std::uint8_t address = bandwidthTunerAddress();
    const auto wanted = boardlink::BandwidthMhz(chip, TBarBandWidth->value());
    const std::uint8_t before = BandWidthMiseMhz;
    userChipSequence([this, chip, address, wanted,
                      before](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        std::uint8_t mhz = before;
        const bool written = boardlink::WriteTunerBandwidth(d, chip, address, wanted, mhz);
        std::function<void()> readBack = bandwidthShown(*this, d, chip, address, mhz);
        return [this, chip, written, readBack] {
            if (!written) {
                Log(chip == TunerChip::Stv6110   ? QStringLiteral("Pb writting STV6110 bandwidth")
                    : chip == TunerChip::Stv6120 ? QStringLiteral("Pb writting STV6120 bandwidth")
                    : chip == TunerChip::Stb6100 ? QStringLiteral("Pb writing STB6100 bandwidth")
                                                 : QStringLiteral("Pb ecriture STV6111 bandwidth"));
            }
            readBack();
            if (debugPanelVisible()) {
                AfficheContenuTuner();
            }
        };
    });
}

void TfrmMain::getBandWidth() {
    const TunerChip chip = nim.tuner;
    const std::uint8_t address = bandwidthTunerAddress();
    const std::uint8_t before = BandWidthMiseMhz;
    userChipSequence([this, chip, address, before](boardlink::Stv09xxDriver& d) {
        return bandwidthShown(*this, d, chip, address, before);
    });
}

namespace {

// The STV6120's LNA and path state read back, and how the debug panel shows it.
Shown lnaBandPathShown(TfrmMain& w, boardlink::Stv09xxDriver& d) {
    std::optional<std::uint8_t> r10, r9, r1, r11;
    std::uint8_t value = 0;
    if (boardlink::ReadStv6120Register(d, 10, value)) {
        r10 = value;
        if (boardlink::ReadStv6120Register(d, 9, value)) {
            r9 = value;
            if (boardlink::ReadStv6120Register(d, 1, value)) {
                r1 = value;
                if (boardlink::ReadStv6120Register(d, 11, value)) {
                    r11 = value;
                }
            }
        }
    }
    return [&w, r10, r9, r1, r11] {
        const auto bit = [](std::uint8_t v, int n) { return ((v >> n) & 1) != 0; };
        if (r10) {
            setBox(w.PanelDebug->LNAAonoff, bit(*r10, 2));
            setBox(w.LnaAchk, bit(*r10, 3));
            setBox(w.LnaBchk, bit(*r10, 4));
            setBox(w.PanelDebug->LNADonOff, bit(*r10, 5));
        }
        if (r9) {
            setItem(w.PanelDebug->RFinputPath1Rg, boardlink::Stv6120InputItem(*r9 & 3));
            setItem(w.PanelDebug->RFinputPath2Rg, boardlink::Stv6120InputItem((*r9 >> 2) & 3));
        }
        if (r1) {
            setBox(w.PanelDebug->SD1off, bit(*r1, 6));
            setBox(w.PanelDebug->SYN1, bit(*r1, 5));
        }
        if (r11) {
            setBox(w.PanelDebug->SD2off, bit(*r11, 6));
            setBox(w.PanelDebug->SYN2, bit(*r11, 5));
        }
        if (w.debugPanelVisible()) {
            w.AfficheContenuTuner();
        }
    };
}

}  // namespace

void TfrmMain::setSTV6120LNAandBandPath() {
    const auto enables = static_cast<std::uint8_t>(
        PanelDebug->Path1->isChecked() + 2 * PanelDebug->Path2->isChecked() +
        4 * PanelDebug->LNAAonoff->isChecked() + 8 * LnaAchk->isChecked() +
        16 * LnaBchk->isChecked() + 32 * PanelDebug->LNADonOff->isChecked());
    const bool path1 = PanelDebug->Path1->isChecked();
    const bool path2 = PanelDebug->Path2->isChecked();
    const std::uint8_t address = nim.tunerAddress;
    userChipSequence([this, enables, path1, path2, address](boardlink::Stv09xxDriver& d) -> Shown {
        std::uint8_t r10 = 0;
        if (!boardlink::ReadStv6120Register(d, 10, r10)) {
            return {};
        }
        boardlink::WriteStv6120LnaAndBandPath(d, enables);
        const bool paths =
            boardlink::WriteStv6120PathEnables(d, address, path1, !path1, path2, !path2);
        Shown readBack = lnaBandPathShown(*this, d);
        return [this, path1, path2, paths, readBack] {
            setBox(PanelDebug->SYN1, path1);
            setBox(PanelDebug->SD1off, !path1);
            setBox(PanelDebug->SYN2, path2);
            setBox(PanelDebug->SD2off, !path2);
            if (!paths) {
                Log(QStringLiteral("pb with SYN_SDoff"));
            }
            readBack();
        };
    });
}

void TfrmMain::getSTV6120LNAbandPath() {
    userChipSequence([this](boardlink::Stv09xxDriver& d) { return lnaBandPathShown(*this, d); });
}

void TfrmMain::setSTV6120RFinputPath() {
    const int path1 = std::max(0, PanelDebug->RFinputPath1Rg->itemIndex());
    const int path2 = std::max(0, PanelDebug->RFinputPath2Rg->itemIndex());
    userChipSequence([this, path1, path2](boardlink::Stv09xxDriver& d) -> Shown {
        if (!boardlink::WriteStv6120RfInputPath(d, path1, path2)) {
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
    userChipSequence(
        [this, profile, address](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            std::uint32_t khz = 0;
            bool locked = true;
            bool ok = false;
            switch (profile.tuner) {
                case TunerChip::Stv6110:
                    ok = boardlink::ReadStv6110Frequency(d, profile.tunerAddress, khz);
                    break;
                case TunerChip::Stb6100:
                    ok = boardlink::ReadStb6100Frequency(d, profile.tunerAddress, khz);
                    break;
                case TunerChip::Stv6111:
                    ok = boardlink::ReadStv6111Frequency(d, address, khz);
                    break;
                case TunerChip::Stv6120:
                    ok = boardlink::ReadStv6120Frequency(d, profile.tunerAddress, khz, locked);
                    break;
                default:
                    return {};
            }
            if (!ok) {
                return {};
            }
            return [this, khz, locked] {
                tuning.TunerFrequencyKhz = khz;
                FreqMiseTxt->setText(locked ? QString::number(khz) + QStringLiteral(" kHz")
                                            : QStringLiteral("????????"));
            };
        });
}

void TfrmMain::AfficheFrequency2() {
    const std::uint8_t address = nim.tunerAddress;
    userChipSequence([this, address](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        std::uint32_t khz = 0;
        bool locked = false;
        if (!boardlink::ReadStv6120Frequency2(d, address, khz, locked)) {
            return {};
        }
        return [this, khz, locked] {
            Freq2MiseTxt->setText(locked ? QString::number(khz) + QStringLiteral(" kHz")
                                         : QStringLiteral("????????"));
        };
    });
}

void TfrmMain::AfficheContenuTuner() {
    const receiver::NimProfile profile = nim;
    userChipSequence([this, profile](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const QString plain = QStringLiteral(" %x - ");
        QString text;
        switch (profile.tuner) {
            case TunerChip::Stv6110: {
                std::array<std::uint8_t, 8> r{};
                if (boardlink::ReadStv6110Registers(d, profile.tunerAddress, r)) {
                    text = registerLine(plain, r.data(), r.size());
                }
                break;
            }
            case TunerChip::Stv6120: {
                std::array<std::uint8_t, 25> r{};
                if (boardlink::ReadStv6120Registers(d, profile.tunerAddress, r)) {
                    text = registerLine(plain, r.data(), r.size());
                }
                break;
            }
            case TunerChip::Stv6111: {
                std::array<std::uint8_t, 11> r{};
                if (boardlink::ReadStv6111Registers(d, profile.tunerAddress, r)) {
                    text = registerLine(plain, r.data(), r.size());
                }
                text += QStringLiteral(" et ");
                if (profile.hasTwoTuners() &&
                    boardlink::ReadStv6111Registers(d, profile.secondTunerAddress, r)) {
                    text += registerLine(plain, r.data(), r.size());
                }
                break;
            }
            case TunerChip::Stb6100: {
                std::array<std::uint8_t, 12> r{};
                if (!d.i2c.ReadStb6100Registers(profile.tunerAddress, r)) {
                    return [this] {
                        PanelDebug->RegTunertxt->setText(QString());
                        Log(QStringLiteral("pb lecture registres du STB6100"));
                    };
                }
                text = registerLine(QStringLiteral(" $%x - "), r.data(), r.size());
                break;
            }
            default:
                return {};
        }
        return [this, text] { PanelDebug->RegTunertxt->setText(text); };
    });
}

}  // namespace frontpanel
