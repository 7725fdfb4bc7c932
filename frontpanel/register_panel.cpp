#include "frontpanel/register_panel.h"

#include <QDir>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "boardlink/demod_settings.h"
#include "boardlink/register_dump.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv09xx_regs.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/nim_profile.h"

namespace frontpanel {
namespace {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;
using controls::RadioGroup;

// DMDISTATE value that holds the demodulator while its loop set-up changes.
constexpr std::uint8_t kDemodStopped = 0x1C;
// EQUALCFG of each equaliser item.
constexpr std::uint8_t kEqualiserSettings[] = {0x00, 0x40, 0x41, 0x44, 0x47};

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

void setBar(QSlider* slider, int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

void setItem(RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

std::uint8_t itemBits(const RadioGroup* group) {
    return static_cast<std::uint8_t>(std::max(0, group->itemIndex()));
}

QSlider* bar(QWidget* parent, const char* name, int minimum, int maximum, int top) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(minimum, maximum);
    slider->setGeometry(4, top, 120, 18);
    return slider;
}

RadioGroup* group(QWidget* parent, const char* name, const char* caption, const QStringList& items,
                  int initial, int left, int top) {
    auto* g = new RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption), items, parent,
                             initial);
    // Wide enough for the longest item beside its round button.
    int widest = QFontMetrics(g->font()).horizontalAdvance(g->title()) + 16;
    for (const QString& item : items) {
        widest = std::max(widest, QFontMetrics(g->font()).horizontalAdvance(item) + 36);
    }
    g->setGeometry(left, top, std::max(100, widest), 20 + 16 * static_cast<int>(items.size()));
    return g;
}

}  // namespace

int TimingLockPercent(std::int32_t tmglock, int agc2RefPosition) {
    double a = ((tmglock + 32768) / 1024) * 800 / 255 - 97;
    if (agc2RefPosition == 56) {
        a = std::nearbyint(a * 1.85);
    }
    a = std::nearbyint(a * 2.55);
    return static_cast<int>(std::clamp(a, 0.0, 100.0));
}

RegisterPanel::RegisterPanel(Host host, QWidget* parent) : QFrame(parent), m_host(host) {
    setObjectName(QStringLiteral("RegisterPanel"));
    setFrameShape(QFrame::StyledPanel);
    auto text = [this](const char* name, int left, int top, int width = 50) {
        return panelLabel(this, name, left, top, width);
    };

    // Left: the bars with their values, the symbol-rate words, the DMDCFGMD bits and the
    // buttons, then the constellation's point of measure; the other selectors in two columns.
    KDIV78Bar = bar(this, "KDIV78Bar", 0, 127, 4);
    KDIV78txt = text("KDIV78txt", 128, 4, 40);
    VTH78Bar = bar(this, "VTH78Bar", 5, 250, 24);
    VTH78txt = text("VTH78txt", 128, 24, 40);
    TrackBarCFRINC = bar(this, "TrackBarCFRINC", 0, 256, 44);
    CFRIncTxt = text("CFRIncTxt", 128, 44, 40);
    CFRinc_Txt = text("CFRinc_Txt", 172, 44, 80);
    TrackBarThRise = bar(this, "TrackBarThRise", 0, 255, 64);
    TmgRiseTxt = text("TmgRiseTxt", 128, 64, 40);
    TrackBarThFall = bar(this, "TrackBarThFall", 0, 255, 84);
    TmgFallTxt = text("TmgFallTxt", 128, 84, 40);
    SFRinitTxt = text("SFRinitTxt", 4, 106, 248);
    SFRUpTxt = text("SFRUpTxt", 4, 124, 248);
    SFRLowTxt = text("SFRLowTxt", 4, 142, 248);

    // Bit 7 on the left; each box as wide as its caption needs.
    const char* const captions[] = {"0", "1", "", "CFR", "SR", "", "S", "S2"};
    int left = 4;
    for (int k = 7; k >= 0; --k) {
        const QByteArray name = "DMDCFGMDchk" + QByteArray::number(k);
        DMDCFGMDchk[k] = panelCheck(this, name.constData(), captions[k], left, 162);
        const int width = QFontMetrics(DMDCFGMDchk[k]->font())
                              .horizontalAdvance(QString::fromLatin1(captions[k])) +
                          DMDCFGMDchk[k]->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          DMDCFGMDchk[k]->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;
        DMDCFGMDchk[k]->setFixedWidth(width);
        left += width + 2;
        connect(DMDCFGMDchk[k], &QCheckBox::clicked, this, &RegisterPanel::DMDCFGMDbitClick);
    }
    DMDCFGMDtxt = text("DMDCFGMDtxt", 4, 188, 40);
    readDMDCFGMDbtn = panelButton(this, "readDMDCFGMDbtn", "read it", 48, 186);
    TSGENERALtxt = text("TSGENERALtxt", 142, 188, 40);
    connect(readDMDCFGMDbtn, &QPushButton::clicked, this, &RegisterPanel::readDMDCFGMDbtnClick);

    TScroiseBtn = panelSwitch(this, "TScroiseBtn", "TS1/TS2", 190, 186);
    connect(TScroiseBtn, &QAbstractButton::clicked, this, &RegisterPanel::SetTScroise);
    FECMtxt = text("FECMtxt", 4, 214, 40);
    EtatIQswapTxt = text("EtatIQswapTxt", 48, 214, 40);
    TimingLockTxt = text("TimingLockTxt", 92, 214, 90);
    DumpBtn = panelButton(this, "DumpBtn", "Dump", 4, 236);
    connect(DumpBtn, &QPushButton::clicked, this, &RegisterPanel::DumpAllRegisters);

    RgPointMeasure = group(
        this, "RgPointMeasure", "Point of measure",
        {"Demod output", "equa output", "derot2 output", "Symbl+inter output", "symbols output",
         "inter symbl output", "derot1 output", "IQ mismatches out", "demod Input"},
        0, 4, 288);
    RgDerotAlgo =
        group(this, "RgDerotAlgo", "Algo1", {"costas", "citroen1", "citroen2"}, -1, 294, 4);
    RgAlgo = group(this, "RgAlgo", "Algo2", {"CNR>7dB", "CNR<7dB", "native"}, 2, 294, 76);
    RgEquaCfg = group(this, "RgEquaCfg", "Equalizer",
                      {"Off", "frozen", "very slow", "median", "fastest"}, 0, 294, 148);
    RgConstellMode = group(this, "RgConstellMode", "Constell Mode",
                           {"normal", "inverse", "superpose", "staggered"}, 0, 398, 4);
    RgNOSspeed =
        group(this, "RgNOSspeed", "NOS speed",
              {"2^20slow", "2^18", "2^16", "2^14", "2^12", "2^10", "2^8", "2^0fast"}, 6, 398, 92);

    connect(KDIV78Bar, &QSlider::valueChanged, this, &RegisterPanel::SetKDIV78);
    connect(VTH78Bar, &QSlider::valueChanged, this, &RegisterPanel::SetVTH78);
    connect(TrackBarCFRINC, &QSlider::valueChanged, this, &RegisterPanel::SetCFRInc);
    connect(TrackBarThRise, &QSlider::valueChanged, this, &RegisterPanel::SetTimingLockDetectLevel);
    connect(TrackBarThFall, &QSlider::valueChanged, this, &RegisterPanel::SetTimingLockDetectLevel);
    RgDerotAlgo->onClick = [this] { RgDerotAlgoClick(); };
    RgAlgo->onClick = [this] { RgAlgoClick(); };
    RgEquaCfg->onClick = [this] { SetEqualCfg(); };
    RgConstellMode->onClick = [this] { SetConstellModeAndPointOfMeasure(); };
    RgPointMeasure->onClick = [this] { SetConstellModeAndPointOfMeasure(); };
    RgNOSspeed->onClick = [this] { SetConstellSpeed(); };
}

std::uint16_t RegisterPanel::at(std::uint16_t path1Address) const {
    return static_cast<std::uint16_t>(path1Address - m_host.driver.DemodPathOffset);
}

bool RegisterPanel::readPath(std::uint16_t path1Address, std::uint8_t& value) {
    return m_host.driver.Read_register(m_host.driver.DemodAddress, at(path1Address), value);
}

bool RegisterPanel::writePath(std::uint16_t path1Address, std::uint8_t value) {
    return m_host.driver.Write_register(m_host.driver.DemodAddress, at(path1Address), value);
}

void RegisterPanel::SetKDIV78() {
    const int position = KDIV78Bar->value();
    if (writePath(reg::KDIV78, static_cast<std::uint8_t>(position))) {
        KDIV78txt->setText(QString::number(position));
    }
}

void RegisterPanel::GetKDIV78() {
    std::uint8_t value = 0;
    if (readPath(reg::KDIV78, value)) {
        KDIV78txt->setText(QString::number(value));
        setBar(KDIV78Bar, value);
    }
}

void RegisterPanel::SetVTH78() {
    const int position = VTH78Bar->value();
    if (writePath(reg::VTH78, static_cast<std::uint8_t>(position))) {
        VTH78txt->setText(QString::number(position));
    }
}

void RegisterPanel::GetVTH78() {
    std::uint8_t value = 0;
    if (readPath(reg::VTH78, value)) {
        VTH78txt->setText(QString::number(value));
        setBar(VTH78Bar, value);
    }
}

void RegisterPanel::showSymbolRateWord(std::uint16_t path1High, QLabel* text) {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!readPath(path1High, high) || !readPath(static_cast<std::uint16_t>(path1High + 1), low)) {
        return;
    }
    const std::uint32_t word = (std::uint32_t{high} << 8) | low;
    const double clock = receiver::NimProfile::forType(m_host.nimType).masterClockHz(m_host.driver);
    const auto rate = static_cast<qlonglong>(std::nearbyint(clock / 65536 * word));
    text->setText(QString::number(word) + QStringLiteral("U= ") + QString::number(rate) +
                  QStringLiteral("S"));
}

void RegisterPanel::GetSFRInit() {
    showSymbolRateWord(reg::SFRINIT1, SFRinitTxt);
}

void RegisterPanel::GetSFRUp() {
    showSymbolRateWord(reg::SFRUP1, SFRUpTxt);
}

void RegisterPanel::GetSFRLow() {
    showSymbolRateWord(reg::SFRLOW1, SFRLowTxt);
}

void RegisterPanel::SetCFRInc() {
    const int increment = TrackBarCFRINC->value() * 4;
    std::uint8_t high = 0;
    if (!readPath(reg::CFRINC1, high)) {
        return;
    }
    // Bit 7 set, bit 6 as the chip had it, the increment's top bits below.
    high = withField(withField(high, fld::CFRINC1_BIT7, 1), fld::CFRINC1_INCREMENT,
                     static_cast<unsigned>(increment >> 8));
    if (!writePath(reg::CFRINC1, high) ||
        !writePath(reg::CFRINC0, static_cast<std::uint8_t>(increment & 0xFF))) {
        return;
    }
    GetCFRInc();
}

void RegisterPanel::GetCFRInc() {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    if (!readPath(reg::CFRINC1, high) || !readPath(reg::CFRINC0, low)) {
        return;
    }
    CFRIncTxt->setText(QString::number(fieldOf(high, fld::CFRINC1_INCREMENT) * 256 + low));
    CFRinc_Txt->setText(platform::delphiFormat(QStringLiteral("$%.4x="), {high * 256 + low}));
}

void RegisterPanel::SetTimingLockDetectLevel() {
    const int rise = TrackBarThRise->value();
    if (!writePath(reg::TMGTHRISE, static_cast<std::uint8_t>(rise))) {
        return;
    }
    TmgRiseTxt->setText(QString::number(rise));
    const int fall = TrackBarThFall->value();
    if (writePath(reg::TMGTHFALL, static_cast<std::uint8_t>(fall))) {
        TmgFallTxt->setText(QString::number(fall));
    }
}

void RegisterPanel::GetTimingLockDetectLevel() {
    std::uint8_t rise = 0;
    std::uint8_t fall = 0;
    if (!readPath(reg::TMGTHRISE, rise) || !readPath(reg::TMGTHFALL, fall)) {
        return;
    }
    setBar(TrackBarThRise, rise);
    setBar(TrackBarThFall, fall);
    TmgRiseTxt->setText(QString::number(rise));
    TmgFallTxt->setText(QString::number(fall));
}

void RegisterPanel::SetTScroise() {
    const bool crossed = TScroiseBtn->isChecked();
    if (!boardlink::WriteTsCrossing(m_host.driver, crossed) || !m_host.debugPanelVisible()) {
        return;
    }
    m_host.log(crossed ? QStringLiteral("STV0910 mode: demod1==> L2 et  demod2==> L1 ")
                       : QStringLiteral("STV0910 mode droit demod1==> L1 et demod2==> L2"));
    std::uint8_t value = 0;
    if (m_host.driver.Read_register(m_host.driver.DemodAddress, reg::TSGENERAL, value)) {
        TSGENERALtxt->setText(hex(value));
    }
}

void RegisterPanel::DMDCFGMDbitClick() {
    std::uint8_t state = 0;
    // Without the state read there is nothing sound to restore: a guess would start a search.
    if (!readPath(reg::DMDISTATE, state)) {
        m_host.log(QStringLiteral("failed1"));
        return;
    }
    if (!writePath(reg::DMDISTATE, kDemodStopped)) {
        return;
    }
    std::uint8_t bits = 0;
    for (int k = 0; k < 8; ++k) {
        bits = static_cast<std::uint8_t>(bits | (DMDCFGMDchk[k]->isChecked() << k));
    }
    if (writePath(reg::DMDCFGMD, bits)) {
        readDMDCFGMDbtnClick();
    } else {
        m_host.log(QStringLiteral(" problem writing DMDCFGMD"));
    }
    if (writePath(reg::DMDISTATE, state)) {
        m_host.AfficheCarrierDeviationLimit();
    }
}

void RegisterPanel::readDMDCFGMDbtnClick() {
    std::uint8_t value = 0;
    if (!readPath(reg::DMDCFGMD, value)) {
        return;
    }
    DMDCFGMDtxt->setText(hex(value));
    for (int k = 0; k < 8; ++k) {
        DMDCFGMDchk[k]->setChecked(((value >> k) & 1) != 0);
    }
}

void RegisterPanel::writeDerotatorAlgorithms(bool withCarcfg) {
    std::uint8_t state = 0;
    if (!readPath(reg::DMDISTATE, state)) {
        m_host.log(QStringLiteral("raté1"));
        return;
    }
    if (!writePath(reg::DMDISTATE, kDemodStopped)) {
        m_host.log(QStringLiteral("raté2"));
    }
    // A loop's algorithm, and its switch unless `loopItem` is null.
    auto update = [this](boardlink::Field algo, const RadioGroup* algoItem, boardlink::Field loopOn,
                         const RadioGroup* loopItem) {
        std::uint8_t value = 0;
        if (!readPath(algo.Address, value)) {
            return false;
        }
        value = withField(value, algo, itemBits(algoItem));
        if (loopItem != nullptr) {
            value = withField(value, loopOn, itemBits(loopItem));
        }
        return writePath(algo.Address, value);
    };
    if (withCarcfg &&
        !update(fld::CARCFG_ALGO, RgDerotAlgo, fld::CARCFG_LOOP_ON, m_host.loop.Rgloop1)) {
        return;
    }
    const bool car2cfgWritten = update(fld::CAR2CFG_ALGO, RgAlgo, fld::CAR2CFG_LOOP_ON,
                                       withCarcfg ? m_host.loop.rgLoop2 : nullptr);
    if (!car2cfgWritten || !m_host.driver.DelayMicroseconds(50'000)) {
        return;
    }
    m_host.AfficheDerotatorConfig();
    if (!writePath(reg::DMDISTATE, state)) {
        m_host.log(QStringLiteral("raté2"));
    }
    m_host.MiniSearchClick();
}

void RegisterPanel::RgDerotAlgoClick() {
    writeDerotatorAlgorithms(true);
}

void RegisterPanel::RgAlgoClick() {
    writeDerotatorAlgorithms(false);
}

void RegisterPanel::getDerotatorSetup() {
    std::uint8_t value = 0;
    if (!readPath(reg::CARCFG, value)) {
        return;
    }
    setItem(RgDerotAlgo, fieldOf(value, fld::CARCFG_ALGO));
    setItem(m_host.loop.Rgloop1, fieldOf(value, fld::CARCFG_LOOP_ON));
    m_host.loop.CARCFGtxt->setText(hex(value));
    if (!readPath(reg::CAR2CFG, value)) {
        return;
    }
    setItem(RgAlgo, fieldOf(value, fld::CAR2CFG_ALGO));
    setItem(m_host.loop.rgLoop2, fieldOf(value, fld::CAR2CFG_LOOP_ON));
    m_host.loop.CAR2CFGtxt->setText(hex(value));
}

void RegisterPanel::getIQswapState() {
    std::uint8_t value = 0;
    if (!readPath(reg::FECM, value)) {
        return;
    }
    const QString state =
        fieldOf(value, fld::FECM_IQ_SWAP) != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
    if (EtatIQswapTxt->text() != state) {
        EtatIQswapTxt->setText(state);
    }
}

void RegisterPanel::getViterbiConfig() {
    std::uint8_t value = 0;
    if (readPath(reg::FECM, value)) {
        FECMtxt->setText(hex(value));
    }
}

void RegisterPanel::SetEqualCfg() {
    const int item = RgEquaCfg->itemIndex();
    if (item < 0) {
        return;
    }
    if (!writePath(reg::EQUALCFG, kEqualiserSettings[item])) {
        m_host.log(QStringLiteral("problem SetEqualizer"));
    }
}

void RegisterPanel::AfficheEqualCfg() {
    std::uint8_t value = 0;
    if (!readPath(reg::EQUALCFG, value)) {
        return;
    }
    if (fieldOf(value, fld::EQUALCFG_ON) == 0) {
        setItem(RgEquaCfg, 0);
        return;
    }
    for (int item = 1; item < 5; ++item) {
        if (fieldOf(value, fld::EQUALCFG_SPEED) ==
            fieldOf(kEqualiserSettings[item], fld::EQUALCFG_SPEED)) {
            setItem(RgEquaCfg, item);
            return;
        }
    }
}

void RegisterPanel::SetConstellModeAndPointOfMeasure() {
    if (!boardlink::WriteConstellModeAndPoint(m_host.driver, itemBits(RgConstellMode),
                                              itemBits(RgPointMeasure),
                                              m_host.driver.DemodPathOffset)) {
        m_host.log(QStringLiteral("problem changing constell mode or point of measure"));
    }
    AfficheConstellModeAndPointOfMeasure();
}

void RegisterPanel::AfficheConstellModeAndPointOfMeasure() {
    std::uint8_t mode = 0;
    std::uint8_t point = 0;
    if (boardlink::ReadConstellModeAndPoint(m_host.driver, mode, point,
                                            m_host.driver.DemodPathOffset)) {
        setItem(RgConstellMode, mode);
        setItem(RgPointMeasure, point);
    }
}

void RegisterPanel::SetConstellSpeed() {
    if (!boardlink::WriteConstellSpeed(m_host.driver, itemBits(RgNOSspeed),
                                       m_host.driver.DemodPathOffset)) {
        m_host.log(QStringLiteral("problem changing constell speed"));
    }
    AfficheConstellSpeed();
}

void RegisterPanel::AfficheConstellSpeed() {
    std::uint8_t value = 0;
    if (boardlink::ReadConstellSpeed(m_host.driver, value, m_host.driver.DemodPathOffset)) {
        setItem(RgNOSspeed, fieldOf(value, fld::NOSCFG_SPEED));
    }
}

void RegisterPanel::DumpAllRegisters() {
    const auto target = boardlink::dumpTargetFor(m_host.nimType);
    if (!target) {
        return;
    }
    const boardlink::DemodDump demod =
        boardlink::DumpDemodRegisters(m_host.driver, target->table, m_host.driver.DemodAddress);
    if (demod.gaveUp) {
        m_host.log(QStringLiteral("register dump stopped: the demodulator does not answer"));
    }
    const QDir here = QDir::current();
    boardlink::AppendDumpFile(here.filePath(QString::fromLatin1(target->demodFile)), demod.lines);
    boardlink::AppendDumpFile(
        here.filePath(QString::fromLatin1(target->tunerFile)),
        boardlink::DumpTunerRegisters(m_host.driver, m_host.nimType, demod.gaveUp));
}

}  // namespace frontpanel
