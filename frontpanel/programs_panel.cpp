// The automatic PID detection on the front panel: the analysis tick over the captured stream,
// the program buttons it fills, and the PID entries the chosen program sets.

#include "frontpanel/programs_panel.h"

#include <QLineEdit>
#include <QPalette>
#include <QTimer>

#include "controls/picture_button.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/win_color.h"
#include "receiver/stations/station_apply.h"
#include "stream/psi_capture.h"
#include "stream/ts_reader.h"

namespace frontpanel {

namespace {

// An entry being edited is grey until its PID is taken; then the normal window colour.
constexpr std::uint32_t kEntryEditing = 0xC0C0C0;
constexpr std::uint32_t kEntryNormal = 0xFFFFFF;

// Copies the palette and changes only its Base role, the background behind an entry's text, so
// every other colour stays as it was.
void setEntryColour(QWidget* entry, std::uint32_t bbggrr) {
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Base, platform::winColor(bbggrr));
    entry->setPalette(palette);
}

}  // namespace

// The analysis timer is created here but not started; only startAnalysis starts it. The detection
// buttons are built later by buildDetectionButtons.
ProgramsPanel::ProgramsPanel(PanelHost& host, Host callbacks, Shared shared, DebugPanel& debug,
                             QWidget* decoding, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_callbacks(std::move(callbacks)),
      m_shared(shared),
      m_debug(debug),
      m_decoding(decoding) {
    setObjectName(QStringLiteral("ProgramsPanel"));
    TmrAnalyseDVB = new QTimer(this);
    TmrAnalyseDVB->setObjectName(QStringLiteral("TmrAnalyseDVB"));
    // 250 ms gives four analysis passes a second while the timer runs.
    TmrAnalyseDVB->setInterval(250);
    connect(TmrAnalyseDVB, &QTimer::timeout, this, &ProgramsPanel::TmrAnalyseDVBTimer);

    QWidget* PanelDecodage = decoding;
    for (std::size_t i = 0; i < programBtns.size(); ++i) {
        // The names keep their mixed case (program1Btn, program2Btn, program3btn, ...): the
        // buttons are found by them.
        const QByteArray name =
            "program" + QByteArray::number(int(i) + 1) + (i <= 1 ? "Btn" : "btn");
        // Same spacing as the names: 21 pixels apart, starting at y 185, and 20 pixels high.
        auto* button = panelButton(PanelDecodage, name.constData(), "", 8, 185 + int(i) * 21);
        button->setGeometry(8, 185 + int(i) * 21, 164, 20);
        button->setEnabled(false);
        const int program = int(i) + 1;
        // A button left enabled without a program of its own does nothing.
        connect(button, &QPushButton::clicked, this, [this, program] {
            if (!stream::ProgramEntryEmpty(programTable[program - 1])) {
                SetProgramClick(program);
            }
        });
        programBtns[i] = button;
    }
    mskVideoPid = new QLineEdit(PanelDecodage);
    mskVideoPid->setObjectName(QStringLiteral("mskVideoPid"));
    mskVideoPid->setGeometry(8, 312, 78, 22);
    mskAudioPid = new QLineEdit(PanelDecodage);
    mskAudioPid->setObjectName(QStringLiteral("mskAudioPid"));
    mskAudioPid->setGeometry(94, 312, 78, 22);
    // setText emits textChanged, which greys the entry, but not editingFinished. Text set by code
    // therefore stays grey until mskPidChange runs.
    connect(mskVideoPid, &QLineEdit::editingFinished, this, &ProgramsPanel::mskPidChange);
    connect(mskAudioPid, &QLineEdit::editingFinished, this, &ProgramsPanel::mskPidChange);
    connect(mskVideoPid, &QLineEdit::textChanged, this, &ProgramsPanel::mskVideoPidPrepareChange);
    connect(mskAudioPid, &QLineEdit::textChanged, this, &ProgramsPanel::mskAudioPidPrepareChange);
    ProviderTxt = panelLabel(PanelDecodage, "ProviderTxt", 8, 335, 164);
    ProgramRcvTxt = panelLabel(PanelDecodage, "ProgramRcvTxt", 8, 353, 164);
    // The capture as hexadecimal text, on demand, beside the program analysis on the debug
    // carrier panel.
    QWidget* logs = debug.logsArea();
    VoirBufferDVBtableBtn = panelButton(logs, "VoirBufferDVBtableBtn", "voir buffer DVB table", 4,
                                        DebugPanel::kLogsTop + 212);
    VoirBufferDVBtableBtn->resize(150, 24);
    connect(VoirBufferDVBtableBtn, &QPushButton::clicked, this,
            &ProgramsPanel::VoirBufferDVBtableBtnClick);
    MemoBuffer = logMemo(logs);
    MemoBuffer->setObjectName(QStringLiteral("MemoBuffer"));
    MemoBuffer->setReadOnly(true);
    MemoBuffer->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoBuffer->setGeometry(168, DebugPanel::kLogsTop, 200, 236);
    MemoBuffer->hide();
}

// Must run before any method that uses AutoPIDbtn or GetInfoIni, such as the toggle, the
// placement, autoPidArmed or ButtonGetPidSwitched, since they dereference both.
void ProgramsPanel::buildDetectionButtons() {
    using controls::PictureButton;
    QWidget* PanelDecodage = m_decoding;
    AutoPIDbtn =
        new PictureButton(QStringLiteral("AutoPIDbtn"), PictureButton::Pictures::OrangeCyan,
                          QStringLiteral("AutoPID"), PanelDecodage);
    AutoPIDbtn->setGeometry(8, 40, 78, 22);
    connect(AutoPIDbtn, &PictureButton::clicked, this, &ProgramsPanel::BasculeAutoPID);
    GetInfoIni = panelButton(PanelDecodage, "GetInfoIni", "Pid from .ini", 90, 40);
    GetInfoIni->setGeometry(90, 40, 84, 22);
    connect(GetInfoIni, &QPushButton::clicked, this, &ProgramsPanel::PidFromIni);
}

void ProgramsPanel::placePidEntries() {
    // Only x and width change: video spans 40 to 104 and audio 108 to 172, with their y and height
    // kept.
    mskVideoPid->setGeometry(40, mskVideoPid->y(), 64, mskVideoPid->height());
    mskAudioPid->setGeometry(108, mskAudioPid->y(), 64, mskAudioPid->height());
}

// Both buttons share the given top and a 20-pixel height, and keep their x and width.
void ProgramsPanel::placeDetectionButtons(int top) {
    for (QWidget* w : {static_cast<QWidget*>(AutoPIDbtn), static_cast<QWidget*>(GetInfoIni)}) {
        w->setGeometry(w->x(), top, w->width(), 20);
    }
}

// Stacks the buttons from top with no gap and returns the y below the last one. For example, top
// 100 with 6 buttons returns 220.
int ProgramsPanel::placeProgramButtons(int top) {
    int y = top;
    // The buttons' faces keep room for their captions at 20 pixels high.
    for (controls::TzGradBtn* button : programBtns) {
        button->setGeometry(button->x(), y, button->width(), 20);
        y += 20;
    }
    return y;
}

QWidget* ProgramsPanel::detectionButton() const {
    return AutoPIDbtn;
}

// The detection counts as armed while the button's Tag is non-zero, the same test BasculeAutoPID
// uses to read it as released.
bool ProgramsPanel::autoPidArmed() const {
    return AutoPIDbtn->Tag != 0;
}

QString ProgramsPanel::programName() const {
    return ProgramRcvTxt->text();
}

QString ProgramsPanel::providerName() const {
    return ProviderTxt->text();
}

QString ProgramsPanel::videoPidText() const {
    return mskVideoPid->text();
}

QString ProgramsPanel::audioPidText() const {
    return mskAudioPid->text();
}

// Tag 0 means released, so the button is pressed; otherwise it is released. The switch handler
// then acts on the new state.
void ProgramsPanel::BasculeAutoPID() {
    AutoPIDbtn->setPressed(AutoPIDbtn->Tag == 0);
    ButtonGetPidSwitched();
}

// setAutoPid also runs the switch handler, whereas setAutoPidPressed below only changes the
// button's face.
void ProgramsPanel::setAutoPid(bool pressed) {
    setAutoPidPressed(pressed);
    ButtonGetPidSwitched();
}

void ProgramsPanel::setAutoPidPressed(bool pressed) {
    AutoPIDbtn->setPressed(pressed);
}

void ProgramsPanel::rearmAutoPid() {
    // When the setting does not allow rearming, neither the button nor the detection is touched.
    if (!receiver::AutoPidRearms(m_callbacks.autoPidSetting())) {
        return;
    }
    // Armed already (a detection still running when the station changes): armed again, so the
    // capture starts over on the new stream.
    AutoPIDbtn->setPressed(true);
    ButtonGetPidSwitched();
}

// Plans from the button's Tag, the reader's stream generation and the language. Arming stops the
// timer, clears the TS-present flag and the log, moves both generations to the plan's, and emits
// the caption; it does not start the timer. Disarming clears the capture and stops the timer. In
// both cases GetInfoIni follows the plan.
void ProgramsPanel::ButtonGetPidSwitched() {
    stream::TsReaderState& tsState = m_shared.reader;
    stream::PsiCapture& psiCapture = m_shared.capture;
    const receiver::PidDetectionSwitch plan = receiver::ButtonGetPidSwitched(
        AutoPIDbtn->Tag, tsState.StreamGeneration.load(), m_callbacks.language());
    if (plan.Arm) {
        TmrAnalyseDVB->stop();
        m_shared.tsPresent = false;
        m_debug.clearAnalysisLog();
        // Blocks the reader still hands on from before are of the old generation.
        psiCapture.ArmedGeneration = plan.Generation;
        tsState.StreamGeneration = plan.Generation;
        const QString caption = stream::ArmDetection(psiAnalysis, psiCapture, plan.French);
        emit detectionArmed(caption);
    } else {
        stream::DisarmDetection(psiCapture);
        TmrAnalyseDVB->stop();
    }
    GetInfoIni->setEnabled(plan.IniPidsEnabled);
}

// Only slots that hold a face are touched, each getting its caption and colour and being enabled.
// An empty slot never disables its button.
void ProgramsPanel::showButtonFaces(
    const std::array<std::optional<stream::ButtonFace>, stream::ProgramSlots>& faces) {
    for (std::size_t i = 0; i < programBtns.size(); ++i) {
        if (faces[i]) {
            programBtns[i]->setText(faces[i]->Caption);
            programBtns[i]->setEndColor(controls::tcolor(faces[i]->EndColour));
            programBtns[i]->setEnabled(true);
        }
    }
}

// The program count that PidFromIni returns replaces the stored one before the faces are shown.
void ProgramsPanel::PidFromIni() {
    receiver::ProgramList& programs = m_shared.iniPrograms;
    const stream::IniButtons out =
        stream::PidFromIni(programs.ProgramCount, programs.IniProgramList, programTable);
    programs.ProgramCount = out.ProgramCount;
    showButtonFaces(out.Buttons);
}

// One analysis pass, fed from the host's lock levels, the capture and the entry texts. Its log
// lines, button faces, selection and finish are applied in that order.
void ProgramsPanel::TmrAnalyseDVBTimer() {
    const receiver::LockLevels& levels = m_host.lockLevels();
    stream::PsiCapture& psiCapture = m_shared.capture;
    stream::AnalysisTickInputs in;
    in.ReaderRunning = levels.TsReaderRunning;
    in.TsPresent = m_shared.tsPresent.load();
    in.FecLocked = levels.FecLock;
    in.AnalysisLimit = psiCapture.AnalysisLimit.load();
    in.French = m_callbacks.language() == QString::fromUtf8("Français");
    in.VideoEntryText = mskVideoPid->text();
    in.AudioEntryText = mskAudioPid->text();
    const stream::AnalysisTick out =
        stream::AnalyseDVBTimer(psiAnalysis, psiCapture, programTable, in);

    for (const QString& line : out.Log) {
        m_debug.appendAnalysisLog(line);
    }
    showButtonFaces(out.Buttons);
    // AlreadyPlaying falls back to selecting program 1 whenever receiver::TmrAnalyseDVBTimer
    // rejects the pair made of the playing graph's codecs and program 1's codecs.
    auto select = out.Select;
    if (select == stream::AnalysisTick::Selection::AlreadyPlaying &&
        !receiver::TmrAnalyseDVBTimer(levels.GraphPlaying, m_callbacks.graphCodecIds(),
                                      m_callbacks.programCodecIds(1))) {
        select = stream::AnalysisTick::Selection::Program1;
    }
    switch (select) {
        case stream::AnalysisTick::Selection::AlreadyPlaying:
            // The codec items go out by signal, while the labels take program 1's provider and
            // name directly.
            emit codecItemsFound(psiAnalysis.VideoCodecIndex, psiAnalysis.AudioCodecIndex);
            ProviderTxt->setText(programTable[0].Provider);
            ProgramRcvTxt->setText(programTable[0].Name);
            break;
        case stream::AnalysisTick::Selection::Program1:
            SetProgramClick(1);
            if (m_callbacks.debugPanelVisible() && !out.DebugLine.isEmpty()) {
                m_host.Log(out.DebugLine);
            }
            // Buttons from the second one on are enabled even when empty; their click lambda
            // ignores empty entries.
            for (std::size_t i = 1; i < programBtns.size(); ++i) {
                programBtns[i]->setEnabled(true);
            }
            break;
        case stream::AnalysisTick::Selection::None:
            break;
    }
    if (out.Finished) {
        // Released first, so ButtonGetPidSwitched plans a disarm.
        AutoPIDbtn->setPressed(false);
        ButtonGetPidSwitched();
    }
}

void ProgramsPanel::mskPidChange() {
    // Without analysed tables the PMT PID passed on is 0.
    const std::uint16_t pmtPid = psiAnalysis.Tables ? psiAnalysis.Tables->CurrentPmtPid : 0;
    applyPidChange(stream::MskPidChange(mskVideoPid->text(), mskAudioPid->text(), pmtPid));
}

void ProgramsPanel::applyPidChange(const stream::PidChange& change) {
    stream::TsReaderState& tsState = m_shared.reader;
    // A PID the change carries is stored and its entry returns to normal. An absent one leaves the
    // entry's colour as it is, grey if it was being edited.
    if (change.SelectedVideoPid) {
        tsState.SelectedVideoPid = *change.SelectedVideoPid;
        setEntryColour(mskVideoPid, kEntryNormal);
    }
    if (change.SelectedAudioPid) {
        tsState.SelectedAudioPid = *change.SelectedAudioPid;
        setEntryColour(mskAudioPid, kEntryNormal);
    }
    if (!change.Refusal.isEmpty()) {
        m_host.Log(change.Refusal);
    }
    // The picture and the playback of the stored PIDs are left to whatever receives pidsApplied.
    if (change.Apply) {
        emit pidsApplied();
    }
}

// Within one call, pidsApplied (when the change applies) is emitted before programCodecsChosen, so
// the receivers see the new PIDs before the codecs.
void ProgramsPanel::SetProgramClick(int program) {
    const std::uint16_t pmtPid = psiAnalysis.Tables ? psiAnalysis.Tables->CurrentPmtPid : 0;
    const stream::ProgramSelection sel = stream::SelectProgram(programTable, program, pmtPid);
    ProviderTxt->setText(sel.ProviderText);
    ProgramRcvTxt->setText(sel.ProgramText);
    emit programTitleChanged(sel.ProgramText);
    // An empty video text leaves both entries as they were.
    if (!sel.VideoEntryText.isEmpty()) {
        mskVideoPid->setText(sel.VideoEntryText);
        mskAudioPid->setText(sel.AudioEntryText);
    }
    applyPidChange(sel.Pids);
    emit programCodecsChosen(sel);
}

void ProgramsPanel::mskVideoPidPrepareChange() {
    setEntryColour(mskVideoPid, kEntryEditing);
}

void ProgramsPanel::mskAudioPidPrepareChange() {
    setEntryColour(mskAudioPid, kEntryEditing);
}

void ProgramsPanel::TabloBtnStationCreate() {
    for (controls::TzGradBtn* button : programBtns) {
        button->setEnabled(false);
        button->setEndColor(controls::tcolor(stream::ColourUnfilled));
    }
}

// Resets the analysis state and marks the capture armed, but starts no timer and does not touch
// the button.
void ProgramsPanel::ForceAnalyseDVBTimer() {
    m_callbacks.focusUdpSwitch();
    stream::InitAnalyseTS(psiAnalysis, m_shared.capture);
    m_shared.capture.AutoPidArmed = true;
}

void ProgramsPanel::VoirBufferDVBtableBtnClick() {
    MemoBuffer->clear();
    MemoBuffer->show();
    QString text;
    for (const std::string& line : stream::VoirBufferDVBtable(m_shared.capture.ring())) {
        text += QString::fromStdString(line);
        text += QLatin1Char('\n');
    }
    text.chop(1);
    MemoBuffer->setPlainText(text);
}

void ProgramsPanel::DestroyDvbTables() {
    // Nothing is destroyed while no tables exist.
    if (psiAnalysis.Tables) {
        stream::DestroyDvbTables(*psiAnalysis.Tables);
    }
}

// pidsCleared goes out first. The two entries then take the text 65535 and are committed through
// the normal parse, which stores what MskPidChange accepts.
void ProgramsPanel::clearSelectedPids() {
    emit pidsCleared();
    mskVideoPid->setText(QStringLiteral("65535"));
    mskAudioPid->setText(QStringLiteral("65535"));
    mskPidChange();
}

void ProgramsPanel::startAnalysis() {
    TmrAnalyseDVB->start();
}

void ProgramsPanel::stopAnalysis() {
    TmrAnalyseDVB->stop();
}

void ProgramsPanel::resetAnalysisPasses() {
    psiAnalysis.AnalysisPassCount = 0;
}

void ProgramsPanel::requestAnalysisReset(bool request) {
    psiAnalysis.AnalysisResetRequest = request;
}

void ProgramsPanel::focusAutoPid() {
    AutoPIDbtn->setFocus();
}

// The new texts turn both entries grey through textChanged, but nothing is committed until
// editingFinished or mskPidChange.
void ProgramsPanel::setPidEntries(const QString& video, const QString& audio) {
    mskVideoPid->setText(video);
    mskAudioPid->setText(audio);
}

void ProgramsPanel::showProgramName(const QString& name) {
    ProgramRcvTxt->setText(name);
}

void ProgramsPanel::showProvider(const QString& provider) {
    ProviderTxt->setText(provider);
}

// The provider label shows dashes and the program label is left empty.
void ProgramsPanel::clearProgramShown() {
    ProviderTxt->setText(QStringLiteral("- - - - -"));
    ProgramRcvTxt->clear();
}

// Replaces table entry 0 and sets button 0's caption and colour and both labels; button 0's
// enabled state is left unchanged.
void ProgramsPanel::setFirstProgram(const stream::ProgramEntry& entry, std::uint32_t endColour) {
    programTable[0] = entry;
    programBtns[0]->setText(entry.Name);
    ProgramRcvTxt->setText(entry.Name);
    ProviderTxt->setText(entry.Provider);
    programBtns[0]->setEndColor(controls::tcolor(endColour));
}

}  // namespace frontpanel
