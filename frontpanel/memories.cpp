// The "Oscar 100" button and the memories M1 to M4: a whole station set-up stored from the
// front panel and put back on it.

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QMouseEvent>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

namespace frontpanel {
namespace {

// Reports the release of a mouse button over a write button, whichever button it was.
class MouseUpFilter : public QObject {
  public:
    MouseUpFilter(QObject* parent, std::function<void(Qt::MouseButton)> onRelease)
        : QObject(parent), m_onRelease(std::move(onRelease)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onRelease(static_cast<QMouseEvent*>(event)->button());
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(Qt::MouseButton)> m_onRelease;
};

// The name of a group's item, or the field as it was when no item is selected.
QString itemName(const RadioGroup* group, std::initializer_list<const char*> names,
                 const QString& previous) {
    const int item = group->itemIndex();
    if (item < 0 || item >= static_cast<int>(names.size())) {
        return previous;
    }
    return QLatin1String(names.begin()[item]);
}

}  // namespace

void TfrmMain::buildPresetControls() {
    Oscar100Btn = panelButton(PanelCommandesTuner, "Oscar100Btn", "Oscar 100", 108, 8);
    Oscar100Btn->setGeometry(99, 8, 71, 22);
    connect(Oscar100Btn, &QPushButton::clicked, this, &TfrmMain::Oscar100BtnClick);
    connect(mskFrequency, &QLineEdit::textChanged, OscarPanel2, &QO100Panel::showFrequencyEntry);
    OscarPanel2->showFrequencyEntry(mskFrequency->text());
    connect(OscarPanel2, &QO100Panel::bandPlanDigitPressed, this, &TfrmMain::QO100DigitPressed);
    connect(OscarPanel2, &QO100Panel::frequencyChosen, this, &TfrmMain::QO100FrequencyChosen);
    connect(OscarPanel2, &QO100Panel::symbolRatePresetChosen, this,
            &TfrmMain::btnConfigureSROscarClick);

    for (int i = 0; i < 4; ++i) {
        const int n = i + 1;
        const QByteArray number = QByteArray::number(n);
        MwriteBtn[i] = panelButton(PanelReglages, ("M" + number + "writeBtn").constData(),
                                   (">M" + number).constData(), 0, 0);
        MwriteBtn[i]->setGeometry(506 + i * 41, 4, 39, 22);
        connect(MwriteBtn[i], &QPushButton::clicked, this, [this, n] { MwriteBtnClick(n); });
        MwriteBtn[i]->installEventFilter(new MouseUpFilter(
            MwriteBtn[i], [this, n](Qt::MouseButton button) { MwriteBtnMouseUp(n, button); }));
        MsetupBtn[i] = panelButton(PanelReglages, ("M" + number + "setupBtn").constData(),
                                   ("M" + number).constData(), 0, 0);
        MsetupBtn[i]->setGeometry(506 + i * 41, 30, 39, 22);
        MsetupBtn[i]->setEnabled(false);
        connect(MsetupBtn[i], &QPushButton::clicked, this, [this, n] { MsetupBtnClick(n); });
    }
}

void TfrmMain::Oscar100BtnClick() {
    OscarPanel2->unmarkAll();
    OscarPanel2->setShown(OscarPanel2->isHidden());
}

void TfrmMain::QO100DigitPressed() {
    tuning.LastFreqPreset = 1;
    tuning.FirstLockPending = true;
}

void TfrmMain::QO100FrequencyChosen(quint32 kHz) {
    mskFrequency->setText(platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{kHz}}));
    mskFrequencyChange();
}

void TfrmMain::btnConfigureSROscarClick(int preset) {
    if (preset < 1 || preset > 9) {
        return;
    }
    // The settings' value is read at every press.
    const auto value = parseWholeNumber(config.QO100SRValue[preset - 1]);
    if (!value) {
        if (debugPanelVisible()) {
            m_boxes.show(platform::BoxKind::Information, QStringLiteral("mauvais SR"));
        }
        return;
    }
    OscarPanel2->disableQO100FrqBtn();
    mskSymbolRate->setText(
        platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*value & 0xFFFF}}));
    mskSymbolRateChange();
}

void TfrmMain::MwriteBtnClick(int n) {
    MemoriseSoloSetup(static_cast<std::uint8_t>(n));
    MsetupBtn[n - 1]->setEnabled(true);
    MsetupBtn[n - 1]->setToolTip(ProgramRcvTxt->text());
}

void TfrmMain::MwriteBtnMouseUp(int n, Qt::MouseButton button) {
    // A right click makes the memory unreachable until it is written again; its content stays.
    if (button != Qt::RightButton) {
        return;
    }
    MsetupBtn[n - 1]->setEnabled(false);
    MsetupBtn[n - 1]->setToolTip(QString());
}

void TfrmMain::MsetupBtnClick(int n) {
    ConfigureSoloSetup(static_cast<std::uint8_t>(n));
}

void TfrmMain::MemoriseSoloSetup(std::uint8_t n) {
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    SoloSetup& m = soloMemories[n - 1];
    auto yesNo = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    m.NomStation = ProgramRcvTxt->text();
    m.Provider = ProviderTxt->text();
    m.Freq = mskFrequency->text();
    m.offset = MskLNBOffset->text();
    m.Doppler = yesNo(DopplerCheckbox->isChecked());
    m.SR = mskSymbolRate->text();
    if (!WideSRScan->isChecked()) {
        m.widescan = QStringLiteral("no");
    } else if (levels.TimingLock) {
        // The rate the wide scan found: recalled exactly, without scanning again.
        const double foundKs = (double(SymbolRateFoundSps) + SymbolRateOffsetSps) / 1000.0;
        m.SR = platform::delphiFormat(QStringLiteral("%.5d"),
                                      {static_cast<qlonglong>(std::nearbyint(foundKs))});
        m.widescan = QStringLiteral("no");
    } else {
        m.widescan = QStringLiteral("yes");
    }
    m.lowSR = yesNo(LowSRcheck->isChecked());
    if (DVBmodeRg->itemIndex() == 2) {
        const QString decoded = readouts.StandardText;
        m.DVBmode = decoded == QStringLiteral("DVB-S") || decoded == QStringLiteral("DVB-S2")
                        ? decoded
                        : QStringLiteral("Auto");
    } else {
        m.DVBmode = itemName(DVBmodeRg, {"DVB-S", "DVB-S2"}, m.DVBmode);
    }
    if (m.DVBmode == QStringLiteral("DVB-S")) {
        m.FEC =
            readouts.Fec == QStringLiteral("   ??????   ") ? QStringLiteral("All") : readouts.Fec;
    }
    m.Fplug = itemName(FplugChoiceRg, {"A", "B"}, m.Fplug);
    m.Volt = itemName(RgLNB, {"0", "13", "18"}, m.Volt);
    m.F22kHz = itemName(Rg22kHz, {"Off", "On", "TS"}, m.F22kHz);
    m.PIDvideo = mskVideoPid->text();
    m.PIDaudio = mskAudioPid->text();
    m.CodecVideo = itemName(ChoixCodecVideo, {"Mpeg2", "H264", "H265"}, m.CodecVideo);
    m.CodecAudio = itemName(ChoixCodecAudio, {"MPA", "AAC", "AC3"}, m.CodecAudio);
    m.VideoFormat = itemName(RgFormat, {"4/3", "16/9", "1/1", "auto"}, m.VideoFormat);
    if (debugPanelVisible()) {
        Log(QString::fromUtf8("***** mémorisation ************"));
        for (const QString* line : {&m.NomStation, &m.Provider, &m.Freq, &m.offset, &m.SR}) {
            Log(*line);
        }
    }
}

void TfrmMain::applyToneChoice(const QString& tone) {
    if (tone == QStringLiteral("Off") || RgLNB->itemIndex() == 0) {
        Rg22kHz->setItemIndex(0);
    }
    if (tone == QStringLiteral("On")) {
        Rg22kHz->setItemIndex(1);
    } else if (tone == QStringLiteral("TS")) {
        Rg22kHz->setItemIndex(2);
    }
}

void TfrmMain::forceDvbMode(int item) {
    DVBmodeRg->setItemIndex(-1);
    DVBmodeRg->setItemIndex(item);
}

void TfrmMain::ConfigureSoloSetup(std::uint8_t n) {
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    const SoloSetup m = soloMemories[n - 1];
    // The retune must not arm the PID detection again: the memory names the PIDs.
    const QString savedAutoPid = config.AutoPID;
    config.AutoPID = QStringLiteral("no");
    if (AutoPIDbtn->Tag != 0) {
        AutoPIDbtn->setPressed(false);
        ButtonGetPidSwitched();
    }
    PidFromIni();

    if (const int item = rfInputItem(m.Fplug); item >= 0) {
        FplugChoiceRg->setItemIndex(item);
    }
    if (RgLNB->isEnabled()) {
        if (const int item = lnbVoltItem(m.Volt); item >= 0) {
            RgLNB->setItemIndex(item);
        }
    }
    applyToneChoice(m.F22kHz);
    if (const int mode = dvbModeItem(m.DVBmode, true); mode >= 0) {
        forceDvbMode(mode);
        if (mode == 0) {
            if (const int fec = dvbsFecItem(m.FEC); fec >= 0) {
                FecSQPSKrg->setItemIndex(fec);
            }
        }
    }
    WideSRScan->setChecked(m.widescan == QStringLiteral("yes"));
    LowSRcheck->setChecked(m.lowSR == QStringLiteral("yes"));
    DopplerCheckbox->setChecked(m.Doppler == QStringLiteral("yes") ||
                                m.Doppler == QStringLiteral("1"));

    mskVideoPid->setText(m.PIDvideo);
    mskAudioPid->setText(m.PIDaudio);
    if (const int item = videoCodecItem(m.CodecVideo); item >= 0) {
        ChoixCodecVideo->setItemIndex(item);
    }
    if (const int item = audioCodecItem(m.CodecAudio); item >= 0) {
        ChoixCodecAudio->setItemIndex(item);
    }
    mskPidChange();
    if (const int item = pictureFormatItem(m.VideoFormat); item >= 0) {
        RgFormat->setItemIndex(item);
    }

    ProgramRcvTxt->setText(m.NomStation);
    setPayloadTitle(m.NomStation);
    ProviderTxt->setText(m.Provider);

    mskFrequency->setText(m.Freq);
    MskLNBOffset->setText(m.offset);
    mskFrequencyChange();
    mskSymbolRate->setText(m.SR);
    mskSymbolRateChange();

    programTable[0] = {m.NomStation, m.PIDvideo,   m.PIDaudio,
                       m.CodecVideo, m.CodecAudio, m.Provider};
    programBtns[0]->setText(m.NomStation);
    ProgramRcvTxt->setText(m.NomStation);
    ProviderTxt->setText(m.Provider);
    const QString& firstCodec = programs.IniProgramList[0][3];
    programBtns[0]->setEndColor(
        controls::tcolor(firstCodec == QStringLiteral("Mpeg2")  ? stream::ColourMpeg2
                         : firstCodec == QStringLiteral("H264") ? stream::ColourLightGreen
                                                                : stream::ColourGreen));
    config.AutoPID = savedAutoPid;
}

}  // namespace frontpanel
