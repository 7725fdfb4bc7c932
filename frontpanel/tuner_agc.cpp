// The tuner and AGC controls: each writes its setting to the chip and reads it back into its
// control, so the control always shows what the chip holds. Read-backs set their controls with
// the controls' signals blocked: a read-back never writes.

#include <QSignalBlocker>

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

void TfrmMain::setSTV0903AGC1REf() {
    if (boardlink::WriteAgc1Ref(driver, static_cast<std::uint8_t>(AGC1RefBar->value()),
                                driver.DemodPathOffset)) {
        getSTV0903AGC1Ref();
    }
}

void TfrmMain::getSTV0903AGC1Ref() {
    std::uint8_t value = 0;
    if (boardlink::ReadAgc1Ref(driver, value, driver.DemodPathOffset)) {
        setBar(AGC1RefBar, value);
        AGC1RefTxt->setText(QString::number(value));
    }
}

void TfrmMain::setSTV0903AGC1betaAndPwm() {
    if (boardlink::WriteAgc1BetaAndPwm(
            driver, static_cast<std::uint8_t>(AGC1betaBar->value()),
            static_cast<std::uint8_t>(std::max(0, RgAGC1Speed->itemIndex())),
            driver.DemodPathOffset)) {
        getSTV0903AGC1betaAndPWM();
    }
}

void TfrmMain::getSTV0903AGC1betaAndPWM() {
    std::uint8_t beta = 0;
    std::uint8_t period = 0;
    if (boardlink::ReadAgc1BetaAndPwm(driver, beta, period, driver.DemodPathOffset)) {
        setBar(AGC1betaBar, beta);
        AGC1betaTxt->setText(QString::number(beta));
        setItem(RgAGC1Speed, period);
    }
}

void TfrmMain::setSTV0903AGC2Coef() {
    if (boardlink::WriteAgc2Coef(driver, static_cast<std::uint8_t>(AGC2coefBar->value()),
                                 driver.DemodPathOffset)) {
        getSTV0903AGC2Coef();
    }
}

void TfrmMain::getSTV0903AGC2Coef() {
    std::uint8_t coef = 0;
    if (boardlink::ReadAgc2Coef(driver, coef, driver.DemodPathOffset)) {
        setBar(AGC2coefBar, coef);
        AGC2coefTxt->setText(QString::number(coef));
    }
}

void TfrmMain::setSTV0903AGC2Ref() {
    if (boardlink::WriteAgc2Ref(driver, static_cast<std::uint8_t>(AGC2RefBar->value()),
                                driver.DemodPathOffset)) {
        getSTV0903AGC2Ref();
    }
}

void TfrmMain::getSTV0903AGC2Ref() {
    if (!boardlink::ReadAgc2Ref(driver, Agc2RefValue, driver.DemodPathOffset)) {
        return;
    }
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
    boardlink::WriteAgc1PushPull(driver, PushPull->isChecked(), driver.DemodPathOffset);
}

void TfrmMain::setBaseBandGain() {
    const TunerChip chip = nim.tuner;
    if (chip == TunerChip::None) {
        return;
    }
    const bool written = boardlink::WriteTunerBasebandGain(
        driver, chip, nim.tunerAddress, boardlink::BasebandGainDb(chip, TbarBaseBandGain->value()));
    // The STV6111 has no gain to write or read back.
    if (written && chip != TunerChip::Stv6111) {
        getBaseBandGain();
    }
    if (debugPanelVisible()) {
        AfficheContenuTuner();
    }
}

void TfrmMain::getBaseBandGain() {
    const TunerChip chip = nim.tuner;
    std::int32_t db = 0;
    bool pushPull = PushPull->isChecked();
    if (!boardlink::ReadTunerBasebandGain(driver, chip, nim.tunerAddress, db, pushPull)) {
        return;
    }
    setBar(TbarBaseBandGain, boardlink::BasebandGainPosition(chip, db));
    BaseBandGainTxt->setText(QString::number(db));
    if (chip == TunerChip::Stb6100) {
        PushPull->setChecked(pushPull);
    }
}

std::uint8_t TfrmMain::bandwidthTunerAddress() const {
    return nim.hasTwoTuners() && FplugChoiceRg->itemIndex() == 1 ? nim.secondTunerAddress
                                                                 : nim.tunerAddress;
}

void TfrmMain::setBandWidth() {
    const TunerChip chip = nim.tuner;
    if (chip == TunerChip::None) {
        return;
    }
    if (!boardlink::WriteTunerBandwidth(driver, chip, bandwidthTunerAddress(),
                                        boardlink::BandwidthMhz(chip, TBarBandWidth->value()),
                                        BandWidthMiseMhz)) {
        Log(chip == TunerChip::Stv6110   ? QStringLiteral("Pb writting STV6110 bandwidth")
            : chip == TunerChip::Stv6120 ? QStringLiteral("Pb writting STV6120 bandwidth")
            : chip == TunerChip::Stb6100 ? QStringLiteral("Pb writing STB6100 bandwidth")
                                         : QStringLiteral("Pb ecriture STV6111 bandwidth"));
    }
    getBandWidth();
    if (debugPanelVisible()) {
        AfficheContenuTuner();
    }
}

void TfrmMain::getBandWidth() {
    const TunerChip chip = nim.tuner;
    if (!boardlink::ReadTunerBandwidth(driver, chip, bandwidthTunerAddress(), BandWidthMiseMhz)) {
        Log(chip == TunerChip::Stv6110   ? QStringLiteral("Pb get STV6110 bandwidth")
            : chip == TunerChip::Stv6120 ? QStringLiteral("Pb get STV6120 bandwidth")
            : chip == TunerChip::Stb6100 ? QStringLiteral("Pb get STB6100 bandwidth")
                                         : QStringLiteral("Pb get STV6111 bandwidth"));
    }
    setBar(TBarBandWidth, boardlink::BandwidthPosition(chip, BandWidthMiseMhz));
    BandWidthTxt->setText(QString::number(BandWidthMiseMhz));
}

void TfrmMain::setSTV6120LNAandBandPath() {
    std::uint8_t r10 = 0;
    if (!boardlink::ReadStv6120Register(driver, 10, r10)) {
        return;
    }
    const auto enables = static_cast<std::uint8_t>(
        PanelDebug->Path1->isChecked() + 2 * PanelDebug->Path2->isChecked() +
        4 * PanelDebug->LNAAonoff->isChecked() + 8 * LnaAchk->isChecked() +
        16 * LnaBchk->isChecked() + 32 * PanelDebug->LNADonOff->isChecked());
    boardlink::WriteStv6120LnaAndBandPath(driver, enables);
    setBox(PanelDebug->SYN1, PanelDebug->Path1->isChecked());
    setBox(PanelDebug->SD1off, !PanelDebug->Path1->isChecked());
    setBox(PanelDebug->SYN2, PanelDebug->Path2->isChecked());
    setBox(PanelDebug->SD2off, !PanelDebug->Path2->isChecked());
    if (!boardlink::WriteStv6120PathEnables(driver, nim.tunerAddress, PanelDebug->SYN1->isChecked(),
                                            PanelDebug->SD1off->isChecked(),
                                            PanelDebug->SYN2->isChecked(),
                                            PanelDebug->SD2off->isChecked())) {
        Log(QStringLiteral("pb with SYN_SDoff"));
    }
    getSTV6120LNAbandPath();
}

void TfrmMain::getSTV6120LNAbandPath() {
    std::uint8_t value = 0;
    auto bit = [&value](int n) { return ((value >> n) & 1) != 0; };
    if (boardlink::ReadStv6120Register(driver, 10, value)) {
        setBox(PanelDebug->LNAAonoff, bit(2));
        setBox(LnaAchk, bit(3));
        setBox(LnaBchk, bit(4));
        setBox(PanelDebug->LNADonOff, bit(5));
        if (boardlink::ReadStv6120Register(driver, 9, value)) {
            setItem(PanelDebug->RFinputPath1Rg, boardlink::Stv6120InputItem(value & 3));
            setItem(PanelDebug->RFinputPath2Rg, boardlink::Stv6120InputItem((value >> 2) & 3));
            if (boardlink::ReadStv6120Register(driver, 1, value)) {
                setBox(PanelDebug->SD1off, bit(6));
                setBox(PanelDebug->SYN1, bit(5));
                if (boardlink::ReadStv6120Register(driver, 11, value)) {
                    setBox(PanelDebug->SD2off, bit(6));
                    setBox(PanelDebug->SYN2, bit(5));
                }
            }
        }
    }
    if (debugPanelVisible()) {
        AfficheContenuTuner();
    }
}

void TfrmMain::setSTV6120RFinputPath() {
    if (boardlink::WriteStv6120RfInputPath(driver,
                                           std::max(0, PanelDebug->RFinputPath1Rg->itemIndex()),
                                           std::max(0, PanelDebug->RFinputPath2Rg->itemIndex())) &&
        debugPanelVisible()) {
        AfficheContenuTuner();
    }
}

void TfrmMain::AfficheFrequency() {
    std::uint32_t khz = 0;
    bool locked = true;
    bool ok = false;
    switch (nim.tuner) {
        case TunerChip::Stv6110:
            ok = boardlink::ReadStv6110Frequency(driver, nim.tunerAddress, khz);
            break;
        case TunerChip::Stb6100:
            ok = boardlink::ReadStb6100Frequency(driver, nim.tunerAddress, khz);
            break;
        case TunerChip::Stv6111:
            ok = boardlink::ReadStv6111Frequency(
                driver,
                nim.hasTwoTuners() && FplugChoiceRg->itemIndex() == 1 ? nim.secondTunerAddress
                                                                      : nim.tunerAddress,
                khz);
            break;
        case TunerChip::Stv6120:
            ok = boardlink::ReadStv6120Frequency(driver, nim.tunerAddress, khz, locked);
            break;
        default:
            return;
    }
    if (!ok) {
        return;
    }
    tuning.TunerFrequencyKhz = khz;
    FreqMiseTxt->setText(locked ? QString::number(khz) + QStringLiteral(" kHz")
                                : QStringLiteral("????????"));
}

void TfrmMain::AfficheFrequency2() {
    std::uint32_t khz = 0;
    bool locked = false;
    if (boardlink::ReadStv6120Frequency2(driver, nim.tunerAddress, khz, locked)) {
        Freq2MiseTxt->setText(locked ? QString::number(khz) + QStringLiteral(" kHz")
                                     : QStringLiteral("????????"));
    }
}

void TfrmMain::AfficheContenuTuner() {
    const QString plain = QStringLiteral(" %x - ");
    switch (nim.tuner) {
        case TunerChip::Stv6110: {
            std::array<std::uint8_t, 8> r{};
            PanelDebug->RegTunertxt->setText(
                boardlink::ReadStv6110Registers(driver, nim.tunerAddress, r)
                    ? registerLine(plain, r.data(), r.size())
                    : QString());
            break;
        }
        case TunerChip::Stv6120: {
            std::array<std::uint8_t, 25> r{};
            PanelDebug->RegTunertxt->setText(
                boardlink::ReadStv6120Registers(driver, nim.tunerAddress, r)
                    ? registerLine(plain, r.data(), r.size())
                    : QString());
            break;
        }
        case TunerChip::Stv6111: {
            std::array<std::uint8_t, 11> r{};
            QString text = boardlink::ReadStv6111Registers(driver, nim.tunerAddress, r)
                               ? registerLine(plain, r.data(), r.size())
                               : QString();
            text += QStringLiteral(" et ");
            if (nim.hasTwoTuners() &&
                boardlink::ReadStv6111Registers(driver, nim.secondTunerAddress, r)) {
                text += registerLine(plain, r.data(), r.size());
            }
            PanelDebug->RegTunertxt->setText(text);
            break;
        }
        case TunerChip::Stb6100: {
            std::array<std::uint8_t, 12> r{};
            if (i2c.ReadStb6100Registers(nim.tunerAddress, r)) {
                PanelDebug->RegTunertxt->setText(
                    registerLine(QStringLiteral(" $%x - "), r.data(), r.size()));
            } else {
                PanelDebug->RegTunertxt->setText(QString());
                Log(QStringLiteral("pb lecture registres du STB6100"));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace frontpanel
