// The "Oscar 100" button and the memories M1 to M4: a whole station set-up stored from the
// front panel and put back on it.

#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QMouseEvent>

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

    // Every button's release is reported, the right one included. The right-button release is how
    // MwriteBtnMouseUp learns of it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onRelease(static_cast<QMouseEvent*>(event)->button());
        }
        // The event is passed on rather than consumed, so a left click still reaches `clicked`.
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void(Qt::MouseButton)> m_onRelease;
};

}  // namespace

void TfrmMain::buildPresetControls() {
    Oscar100Btn = panelButton(PanelCommandesTuner, "Oscar100Btn", "Oscar 100", 108, 8);
    Oscar100Btn->setGeometry(99, 8, 71, 22);
    connect(Oscar100Btn, &QPushButton::clicked, this, &TfrmMain::Oscar100BtnClick);
    connect(m_tuning, &TuningPanel::frequencyTextChanged, OscarPanel2,
            &QO100Panel::showFrequencyEntry);
    OscarPanel2->showFrequencyEntry(m_tuning->frequencyText());
    connect(OscarPanel2, &QO100Panel::bandPlanDigitPressed, this, &TfrmMain::QO100DigitPressed);
    connect(OscarPanel2, &QO100Panel::frequencyChosen, this, &TfrmMain::QO100FrequencyChosen);
    connect(OscarPanel2, &QO100Panel::symbolRatePresetChosen, this,
            &TfrmMain::btnConfigureSROscarClick);

    for (int i = 0; i < 4; ++i) {
        // Memories are numbered from 1. The buttons sit 41 pixels apart from x = 506, so M3 sits
        // at 588, with the write row above the setup row.
        const int n = i + 1;
        const QByteArray number = QByteArray::number(n);
        MwriteBtn[i] = panelButton(PanelReglages, ("M" + number + "writeBtn").constData(),
                                   (">M" + number).constData(), 0, 0);
        MwriteBtn[i]->setGeometry(506 + i * 41, 4, 39, 22);
        connect(MwriteBtn[i], &QPushButton::clicked, this, [this, n] { MwriteBtnClick(n); });
        // The filter is parented to its button and is deleted along with it.
        MwriteBtn[i]->installEventFilter(new MouseUpFilter(
            MwriteBtn[i], [this, n](Qt::MouseButton button) { MwriteBtnMouseUp(n, button); }));
        MsetupBtn[i] = panelButton(PanelReglages, ("M" + number + "setupBtn").constData(),
                                   ("M" + number).constData(), 0, 0);
        MsetupBtn[i]->setGeometry(506 + i * 41, 30, 39, 22);
        // A setup button stays disabled until its memory is written.
        MsetupBtn[i]->setEnabled(false);
        connect(MsetupBtn[i], &QPushButton::clicked, this, [this, n] { MsetupBtnClick(n); });
    }
}

void TfrmMain::Oscar100BtnClick() {
    // Marks are cleared on every press. The panel then flips between hidden and shown.
    OscarPanel2->unmarkAll();
    OscarPanel2->setShown(OscarPanel2->isHidden());
}

void TfrmMain::QO100DigitPressed() {
    userTuningSequence([](receiver::ReceiverCore&, boardlink::Stv09xxDriver&,
                          TuningState& t) -> std::function<void()> {
        // Only the tuning state changes. The empty follow-up leaves nothing to run on the window.
        t.LastFreqPreset = 1;
        t.FirstLockPending = true;
        return {};
    });
}

void TfrmMain::QO100FrequencyChosen(quint32 kHz) {
    // The frequency is zero-padded to eight digits. For example, 739000 becomes "00739000".
    m_tuning->setFrequencyText(platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{kHz}}));
    m_tuning->mskFrequencyChange();
}

void TfrmMain::btnConfigureSROscarClick(int preset) {
    // Presets 1 to 9 pick entries 0 to 8 of the settings' list.
    if (preset < 1 || preset > 9) {
        return;
    }
    // The settings' value is read at every press.
    const auto value = parseWholeNumber(config.QO100SRValue[preset - 1]);
    // A value that does not parse leaves the symbol rate as it is. The message appears only with
    // the debug panel shown.
    if (!value) {
        if (debugPanelVisible()) {
            m_boxes.show(platform::BoxKind::Information, QStringLiteral("mauvais SR"));
        }
        return;
    }
    OscarPanel2->disableQO100FrqBtn();
    m_tuning->setSymbolRateText(
        platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*value & 0xFFFF}}));
    mskSymbolRateChange();
}

void TfrmMain::MwriteBtnClick(int n) {
    MemoriseSoloSetup(static_cast<std::uint8_t>(n));
    MsetupBtn[n - 1]->setEnabled(true);
    // The tooltip names the program that was current when the memory was written.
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
    // n counts from 1, so values from 1 up to the size of soloMemories are accepted. Anything else
    // does nothing.
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    MemoryInputs in;
    in.ProgramName = ProgramRcvTxt->text();
    in.Provider = ProviderTxt->text();
    in.FrequencyText = m_tuning->frequencyText();
    in.LnbOffsetText = m_tuning->lnbOffsetText();
    in.Doppler = m_search->doppler();
    in.SymbolRateText = m_tuning->symbolRateText();
    in.WideScan = m_search->wideScan();
    in.TimingLock = levels.TimingLock;
    in.SymbolRateFoundSps = SymbolRateFoundSps;
    in.SymbolRateOffsetSps = SymbolRateOffsetSps;
    in.LowSr = LowSRcheck->isChecked();
    in.DvbModeItem = DVBmodeRg->itemIndex();
    in.StandardText = readouts.StandardText;
    in.FecText = readouts.Fec;
    in.RfInputItem = FplugChoiceRg->itemIndex();
    in.LnbVoltItem = m_lnb->voltageItem();
    in.ToneItem = m_lnb->toneItem();
    in.VideoPidText = mskVideoPid->text();
    in.AudioPidText = mskAudioPid->text();
    in.VideoCodecItem = ChoixCodecVideo->itemIndex();
    in.AudioCodecItem = ChoixCodecAudio->itemIndex();
    in.PictureFormatItem = RgFormat->itemIndex();
    SoloSetup& m = soloMemories[n - 1];
    // The new memory is built from the old one together with the panel's current inputs.
    m = receiver::MemoriseSoloSetup(m, in);
    if (debugPanelVisible()) {
        Log(QString::fromUtf8("***** mémorisation ************"));
        for (const QString* line : {&m.NomStation, &m.Provider, &m.Freq, &m.offset, &m.SR}) {
            Log(*line);
        }
    }
}

void TfrmMain::applyToneChoice(const QString& tone) {
    // Every item ToneItems returns is set in turn, so the last one is the one left chosen.
    for (const int item : ToneItems(tone, m_lnb->voltageItem())) {
        m_lnb->setToneItem(item);
    }
}

void TfrmMain::forceDvbMode(int item) {
    // Clearing the index first means that choosing the item already chosen is still a change.
    DVBmodeRg->setItemIndex(-1);
    DVBmodeRg->setItemIndex(item);
}

void TfrmMain::applyReceptionChoices(const StationChoices& c, bool lnbWhateverEnabled) {
    // An item below 0 means the memory holds no choice for that control.
    if (c.RfInputItem >= 0) {
        FplugChoiceRg->setItemIndex(c.RfInputItem);
    }
    // Otherwise the LNB supply is not switched against the user's setting.
    if ((lnbWhateverEnabled || m_lnb->voltageChoiceEnabled()) && c.LnbVoltItem >= 0) {
        m_lnb->setVoltageItem(c.LnbVoltItem);
    }
    applyToneChoice(c.Tone);
    if (c.DvbModeItem >= 0) {
        forceDvbMode(c.DvbModeItem);
        // The FEC is applied only together with a DVB mode.
        if (c.DvbsFecItem >= 0) {
            FecSQPSKrg->setItemIndex(c.DvbsFecItem);
        }
    }
    // These three are applied only when the memory holds a value for them.
    if (c.WideScan) {
        m_search->setWideScan(*c.WideScan);
    }
    if (c.LowSr) {
        LowSRcheck->setChecked(*c.LowSr);
    }
    if (c.Doppler) {
        m_search->setDoppler(*c.Doppler);
    }
}

void TfrmMain::applyPidChoices(const StationChoices& c, bool disarmAutoPid) {
    // Unless both PID texts are present, nothing is changed, not even the codecs.
    if (!c.VideoPidText || !c.AudioPidText) {
        return;
    }
    // A pressed automatic PID button, with Tag other than 0, is released, and its switch handler
    // runs as if the user had clicked it.
    if (disarmAutoPid && AutoPIDbtn->Tag != 0) {
        AutoPIDbtn->setPressed(false);
        ButtonGetPidSwitched();
    }
    mskVideoPid->setText(*c.VideoPidText);
    mskAudioPid->setText(*c.AudioPidText);
    if (c.VideoCodecItem >= 0) {
        ChoixCodecVideo->setItemIndex(c.VideoCodecItem);
    }
    if (c.AudioCodecItem >= 0) {
        ChoixCodecAudio->setItemIndex(c.AudioCodecItem);
    }
    // The PID change runs once, after both texts and both codecs are set.
    mskPidChange();
}

void TfrmMain::ConfigureSoloSetup(std::uint8_t n) {
    if (n < 1 || n > soloMemories.size()) {
        return;
    }
    const SoloSetup m = soloMemories[n - 1];
    const StationChoices c = receiver::ConfigureSoloSetup(m);
    // The retune must not arm the PID detection again: the memory names the PIDs.
    const QString savedAutoPid = config.AutoPID;
    config.AutoPID = QStringLiteral("no");
    if (AutoPIDbtn->Tag != 0) {
        AutoPIDbtn->setPressed(false);
        ButtonGetPidSwitched();
    }
    PidFromIni();

    applyReceptionChoices(c);
    // No disarming here, since the button was already released above.
    applyPidChoices(c, false);
    if (c.PictureFormatItem >= 0) {
        RgFormat->setItemIndex(c.PictureFormatItem);
    }

    ProgramRcvTxt->setText(m.NomStation);
    setPayloadTitle(m.NomStation);
    ProviderTxt->setText(m.Provider);

    // The retune happens after every control holds the memory's values, and while AutoPID reads
    // "no".
    retuneFromChoices(c);

    // The first program entry and its button are overwritten with the memory's station. The name
    // and provider are set again after the retune.
    programTable[0] = {m.NomStation, m.PIDvideo,   m.PIDaudio,
                       m.CodecVideo, m.CodecAudio, m.Provider};
    programBtns[0]->setText(m.NomStation);
    ProgramRcvTxt->setText(m.NomStation);
    ProviderTxt->setText(m.Provider);
    const QString& firstCodec = programs.IniProgramList[0][3];
    // The end colour follows the fourth field of the first entry in the ini program list: one
    // colour for "Mpeg2", one for "H264", and green for anything else.
    programBtns[0]->setEndColor(
        controls::tcolor(firstCodec == QStringLiteral("Mpeg2")  ? stream::ColourMpeg2
                         : firstCodec == QStringLiteral("H264") ? stream::ColourLightGreen
                                                                : stream::ColourGreen));
    // The user's AutoPID setting comes back only after the retune and the program table are done.
    config.AutoPID = savedAutoPid;
}

}  // namespace frontpanel
