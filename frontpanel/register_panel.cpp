/*
 * Builds the register panel's sliders, labels, DMDCFGMD check boxes, switch, buttons and radio
 * groups at fixed pixel places, and wires each user action to one of the panel's request signals.
 * The show methods go the other way: they put the values the chip holds on the controls through
 * setBar and setItem. Those two helpers hold off valueChanged and onClick, so a shown value never
 * goes back out as a choice. kEqualiserSettings links the equaliser items to EQUALCFG bytes in
 * both directions: SetEqualCfg sends an item's byte, and showRegister finds the item whose speed
 * field matches. TimingLockPercent turns a raw TMGLOCK reading into a 0..100 gauge value.
 */
#include "frontpanel/register_panel.h"

#include <QFontMetrics>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "boardlink/register_fields.h"
#include "boardlink/stv09xx_fields.h"
#include "boardlink/stv09xx_regs.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"

namespace frontpanel {
namespace {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;
using controls::RadioGroup;

// EQUALCFG of each equaliser item.
constexpr std::uint8_t kEqualiserSettings[] = {0x00, 0x40, 0x41, 0x44, 0x47};

// Uses the Delphi-style "$%x" with no width, so 0x41 shows as "$41" and 5 shows as "$5", with no
// padding.
QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// The blocker stops valueChanged for this one call, so the constructor's lambdas that emit
// registerChosen, carrierIncrementChosen or timingLockLevelsChosen do not fire for a value that is
// only being shown.
void setBar(QSlider* slider, int value) {
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

// Takes the handler out, sets the item, then puts the same handler back. Whatever setItemIndex
// does with onClick, a shown item is never sent as a choice.
void setItem(RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

// A group with no item chosen gives -1, which is sent as 0. For example, RgDerotAlgo starts at -1
// and sends item 0 until one is clicked.
int itemBits(const RadioGroup* group) {
    return std::max(0, group->itemIndex());
}

// Every bar is 120 wide and 18 high at x 4, so the value labels at x 128 sit just right of it;
// only the top differs.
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
    // The width is the title plus 16, or the widest item plus 36 for its round button, and at
    // least 100. The height is 20 plus 16 per item: the 9 items of RgPointMeasure give 164, and 3
    // items give 68.
    g->setGeometry(left, top, std::max(100, widest), 20 + 16 * static_cast<int>(items.size()));
    return g;
}

}  // namespace

int TimingLockPercent(std::int32_t tmglock, int agc2RefPosition) {
    // Everything before the assignment is int arithmetic, so the divisions truncate. For tmglock
    // 0: 32768/1024 = 32, 32*800 = 25600, 25600/255 = 100, minus 97 gives 3. With reference 56,
    // 3*1.85 = 5.55 rounds to 6.
    double a = ((tmglock + 32768) / 1024) * 800 / 255 - 97;
    if (agc2RefPosition == 56) {
        a = std::nearbyint(a * 1.85);
    }
    a = std::nearbyint(a * 2.55);
    // Continuing the example, 6*2.55 = 15.3 gives 15 (without reference 56, 3*2.55 = 7.65 gives
    // 8). A tmglock of -32768 gives -97 before scaling and is clamped to 0.
    return static_cast<int>(std::clamp(a, 0.0, 100.0));
}

// The handlers are connected only after every widget exists, because several lambdas read other
// controls. For example, levels reads both timing bars, and each DMDCFGMD box reads all eight.
RegisterPanel::RegisterPanel(QWidget* parent) : QFrame(parent) {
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
    // k runs from 7 down to 0, so bit 7 sits leftmost. Each box is as wide as its caption plus the
    // style's indicator and spacing plus 4, and the next box starts 2 pixels further on.
    for (int k = 7; k >= 0; --k) {
        const QByteArray name = "DMDCFGMDchk" + QByteArray::number(k);
        DMDCFGMDchk[k] = panelCheck(this, name.constData(), captions[k], left, 162);
        const int width = QFontMetrics(DMDCFGMDchk[k]->font())
                              .horizontalAdvance(QString::fromLatin1(captions[k])) +
                          DMDCFGMDchk[k]->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                          DMDCFGMDchk[k]->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4;
        DMDCFGMDchk[k]->setFixedWidth(width);
        left += width + 2;
        // clicked fires only on a user's click, not on the setChecked calls in showRegister, so
        // showing DMDCFGMD never echoes. Each click rebuilds the whole byte from all eight boxes:
        // boxes 0 and 7 ticked give 0x81.
        connect(DMDCFGMDchk[k], &QCheckBox::clicked, this, [this] {
            std::uint8_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                bits = static_cast<std::uint8_t>(bits | (DMDCFGMDchk[b]->isChecked() << b));
            }
            emit demodModeChosen(bits);
        });
    }
    DMDCFGMDtxt = text("DMDCFGMDtxt", 4, 188, 40);
    readDMDCFGMDbtn = panelButton(this, "readDMDCFGMDbtn", "read it", 48, 186);
    TSGENERALtxt = text("TSGENERALtxt", 142, 188, 40);
    connect(readDMDCFGMDbtn, &QPushButton::clicked, this, [this] { readDMDCFGMDbtnClick(); });

    TScroiseBtn = panelSwitch(this, "TScroiseBtn", "TS1/TS2", 190, 186);
    connect(TScroiseBtn, &QAbstractButton::clicked, this, [this] { SetTScroise(); });
    FECMtxt = text("FECMtxt", 4, 214, 40);
    EtatIQswapTxt = text("EtatIQswapTxt", 48, 214, 40);
    TimingLockTxt = text("TimingLockTxt", 92, 214, 90);
    DumpBtn = panelButton(this, "DumpBtn", "Dump", 4, 236);
    connect(DumpBtn, &QPushButton::clicked, this, [this] { DumpAllRegisters(); });

    // Initial items: point of measure 0, Algo1 none (-1), Algo2 native (2), equaliser Off,
    // constellation normal, NOS speed 6 ("2^8").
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

    connect(KDIV78Bar, &QSlider::valueChanged, this,
            [this](int value) { emit registerChosen(reg::KDIV78, static_cast<quint8>(value)); });
    connect(VTH78Bar, &QSlider::valueChanged, this,
            [this](int value) { emit registerChosen(reg::VTH78, static_cast<quint8>(value)); });
    // The bar's range 0..256 maps to increments 0..1024 in steps of 4.
    connect(TrackBarCFRINC, &QSlider::valueChanged, this,
            [this](int value) { emit carrierIncrementChosen(value * 4); });
    // Both timing bars share this handler, so moving either one sends the rise and fall pair
    // together, with the other bar at its current position.
    auto levels = [this] {
        emit timingLockLevelsChosen(static_cast<quint8>(TrackBarThRise->value()),
                                    static_cast<quint8>(TrackBarThFall->value()));
    };
    connect(TrackBarThRise, &QSlider::valueChanged, this, levels);
    connect(TrackBarThFall, &QSlider::valueChanged, this, levels);
    // Clicking either group sends both items. Only Algo1's own click sets withLoop1, so a click on
    // Algo2 asks for the second loop alone.
    RgDerotAlgo->onClick = [this] {
        emit derotatorAlgorithmsChosen(itemBits(RgDerotAlgo), itemBits(RgAlgo), true);
    };
    RgAlgo->onClick = [this] {
        emit derotatorAlgorithmsChosen(itemBits(RgDerotAlgo), itemBits(RgAlgo), false);
    };
    RgEquaCfg->onClick = [this] { SetEqualCfg(); };
    // RgConstellMode and RgPointMeasure share one handler, so mode and point of measure always go
    // out as a pair.
    RgConstellMode->onClick = [this] { SetConstellModeAndPointOfMeasure(); };
    RgPointMeasure->onClick = [this] { SetConstellModeAndPointOfMeasure(); };
    RgNOSspeed->onClick = [this] { SetConstellSpeed(); };
}
void RegisterPanel::SetTScroise() {
    emit tsCrossingChosen(TScroiseBtn->isChecked());
}

void RegisterPanel::SetEqualCfg() {
    const int item = RgEquaCfg->itemIndex();
    // An item of -1 (none chosen) sends nothing. Items 0..4 send their byte from
    // kEqualiserSettings, so "median" (item 3) sends 0x44.
    if (item >= 0) {
        emit equaliserChosen(kEqualiserSettings[item]);
    }
}

void RegisterPanel::SetConstellModeAndPointOfMeasure() {
    emit constellationProbeChosen(itemBits(RgConstellMode), itemBits(RgPointMeasure));
}

void RegisterPanel::SetConstellSpeed() {
    emit constellationSpeedChosen(itemBits(RgNOSspeed));
}

void RegisterPanel::chooseDerotatorAlgorithm(int item) {
    // Unlike setItem, this leaves the handler attached, so it behaves as the header's "as a click
    // does" describes.
    RgDerotAlgo->setItemIndex(item);
}

void RegisterPanel::chooseLoop2Algorithm(int item) {
    RgAlgo->setItemIndex(item);
}

void RegisterPanel::setTsCrossed(bool crossed) {
    TScroiseBtn->setChecked(crossed);
}

void RegisterPanel::showRegister(quint16 path1Address, quint8 value) {
    // Addresses other than these cases fall to default and change nothing on the panel.
    switch (path1Address) {
        case reg::KDIV78:
            KDIV78txt->setText(QString::number(value));
            setBar(KDIV78Bar, value);
            break;
        case reg::VTH78:
            VTH78txt->setText(QString::number(value));
            setBar(VTH78Bar, value);
            break;
        case reg::TMGTHRISE:
            setBar(TrackBarThRise, value);
            TmgRiseTxt->setText(QString::number(value));
            break;
        case reg::TMGTHFALL:
            setBar(TrackBarThFall, value);
            TmgFallTxt->setText(QString::number(value));
            break;
        case reg::DMDCFGMD:
            DMDCFGMDtxt->setText(hex(value));
            // Bit k ticks box k, so 0x81 ticks boxes 0 and 7.
            for (int k = 0; k < 8; ++k) {
                DMDCFGMDchk[k]->setChecked(((value >> k) & 1) != 0);
            }
            break;
        case reg::TSGENERAL:
            TSGENERALtxt->setText(hex(value));
            break;
        case reg::FECM:
            FECMtxt->setText(hex(value));
            break;
        case reg::EQUALCFG:
            // With EQUALCFG_ON cleared, the panel shows Off whatever the speed field holds.
            if (fieldOf(value, fld::EQUALCFG_ON) == 0) {
                setItem(RgEquaCfg, 0);
                break;
            }
            // A speed none of the items stands for leaves the item where it was.
            for (int item = 1; item < 5; ++item) {
                if (fieldOf(value, fld::EQUALCFG_SPEED) ==
                    fieldOf(kEqualiserSettings[item], fld::EQUALCFG_SPEED)) {
                    setItem(RgEquaCfg, item);
                    break;
                }
            }
            break;
        case reg::NOSCFG:
            // NOSCFG's speed field is used directly as the item index.
            setItem(RgNOSspeed, fieldOf(value, fld::NOSCFG_SPEED));
            break;
        case reg::CARCFG:
            setItem(RgDerotAlgo, fieldOf(value, fld::CARCFG_ALGO));
            break;
        case reg::CAR2CFG:
            setItem(RgAlgo, fieldOf(value, fld::CAR2CFG_ALGO));
            break;
        default:
            break;
    }
}

void RegisterPanel::showDemodModeConfig(quint8 value) {
    // Unlike hex, this pads to at least two digits, so 5 shows as "$05".
    DMDCFGMDtxt->setText(platform::delphiFormat(QStringLiteral("$%.2x"), {value}));
}

void RegisterPanel::showSymbolRateWord(Reading which, quint16 word, qint64 symbolRate) {
    // Any Reading other than the three symbol-rate ones gives no label, and nothing is shown. Word
    // 1234 at rate 1000000 shows as "1234U= 1000000S".
    QLabel* const text = which == Reading::SymbolRateInit  ? SFRinitTxt
                         : which == Reading::SymbolRateUp  ? SFRUpTxt
                         : which == Reading::SymbolRateLow ? SFRLowTxt
                                                           : nullptr;
    if (text != nullptr) {
        text->setText(QString::number(word) + QStringLiteral("U= ") + QString::number(symbolRate) +
                      QStringLiteral("S"));
    }
}

void RegisterPanel::showCarrierIncrement(quint8 high, quint8 low) {
    // The decimal text uses only the increment field of the high byte, while the hex text shows
    // both raw bytes: high 0x02 and low 0x10 give "$0210=".
    CFRIncTxt->setText(QString::number(fieldOf(high, fld::CFRINC1_INCREMENT) * 256 + low));
    CFRinc_Txt->setText(platform::delphiFormat(QStringLiteral("$%.4x="), {high * 256 + low}));
}

void RegisterPanel::showConstellationProbe(int mode, int pointOfMeasure) {
    setItem(RgConstellMode, mode);
    setItem(RgPointMeasure, pointOfMeasure);
}

void RegisterPanel::showIqSwap(bool on) {
    // The label repaints only when its text changes.
    EtatIQswapTxt->setText(on ? QStringLiteral("ON") : QStringLiteral("OFF"));
}

void RegisterPanel::showTimingLock(qint32 tmglock) {
    // Shows the raw reading, not TimingLockPercent's gauge value.
    TimingLockTxt->setText(QString::number(tmglock));
}

}  // namespace frontpanel
