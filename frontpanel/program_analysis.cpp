// The automatic PID detection on the front panel: the analysis tick over the captured stream,
// the program buttons it fills, and the PID entries the chosen program sets.

#include <QChart>
#include <QChartView>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

namespace {

// An entry being edited is grey until its PID is taken; then the normal window colour.
constexpr std::uint32_t kEntryEditing = 0xC0C0C0;
// Both colours have equal channels, so they read the same in either byte order.
constexpr std::uint32_t kEntryNormal = 0xFFFFFF;

}  // namespace

// Builds the program buttons, the two PID entries, the provider and program labels, and the
// capture view on the debug panel, then the playback panel over the same program table and reader
// state, and a caption label over the video panel.
void TfrmMain::buildProgramControls() {
    for (std::size_t i = 0; i < programBtns.size(); ++i) {
        // The names keep their mixed case (program1Btn, program2Btn, program3btn, ...): the
        // buttons are found by them.
        const QByteArray name =
            "program" + QByteArray::number(int(i) + 1) + (i <= 1 ? "Btn" : "btn");
        // Each button sits 21 pixels below the one before: index 0 at y 185, index 3 at y 248. At
        // 20 pixels high this leaves a 1-pixel gap.
        auto* button = panelButton(PanelDecodage, name.constData(), "", 8, 185 + int(i) * 21);
        button->setGeometry(8, 185 + int(i) * 21, 164, 20);
        // Buttons start disabled. Only the analysis tick or a program selection enables them.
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
    // editingFinished commits both entries together, while textChanged only greys the one being
    // typed in. An edit therefore stays grey until Return or a loss of focus commits it, including
    // a setText made by code.
    connect(mskVideoPid, &QLineEdit::editingFinished, this, &TfrmMain::mskPidChange);
    connect(mskAudioPid, &QLineEdit::editingFinished, this, &TfrmMain::mskPidChange);
    connect(mskVideoPid, &QLineEdit::textChanged, this, &TfrmMain::mskVideoPidPrepareChange);
    connect(mskAudioPid, &QLineEdit::textChanged, this, &TfrmMain::mskAudioPidPrepareChange);
    ProviderTxt = panelLabel(PanelDecodage, "ProviderTxt", 8, 335, 164);
    ProgramRcvTxt = panelLabel(PanelDecodage, "ProgramRcvTxt", 8, 353, 164);
    // The capture as hexadecimal text, on demand, beside the program analysis on the debug
    // carrier panel.
    QWidget* logs = PanelDebug->logsArea();
    VoirBufferDVBtableBtn = panelButton(logs, "VoirBufferDVBtableBtn", "voir buffer DVB table", 4,
                                        DebugPanel::kLogsTop + 212);
    VoirBufferDVBtableBtn->resize(150, 24);
    connect(VoirBufferDVBtableBtn, &QPushButton::clicked, this,
            &TfrmMain::VoirBufferDVBtableBtnClick);
    MemoBuffer = logMemo(logs);
    MemoBuffer->setObjectName(QStringLiteral("MemoBuffer"));
    MemoBuffer->setReadOnly(true);
    MemoBuffer->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoBuffer->setGeometry(168, DebugPanel::kLogsTop, 200, 236);
    MemoBuffer->hide();
    // The panel is parented to the window, so Qt deletes it with the window.
    m_playback = new PlaybackPanel(*this, m_clock, m_boxes, playerFeed, readerMail, tsState,
                                   programTable, readouts,
                                   {PanelDecodage, PanelInstruments, pnlVideo, zCompCanvas3,
                                    zCompCanvas2, ExtraPanel, PanelDebug},
                                   this);
    pnlVideoCaption = new QLabel(pnlVideo);
    pnlVideoCaption->setObjectName(QStringLiteral("pnlVideoCaption"));
    pnlVideoCaption->setGeometry(0, 0, pnlVideo->width(), pnlVideo->height());
    pnlVideoCaption->setAlignment(Qt::AlignCenter);
}

// Gathers the lock levels, the capture limit, the language and the entry texts into one input.
// AnalyseDVBTimer then runs one pass over the capture. Its output is applied in this order: log
// lines, button faces, a selection, and on Finished the detection is switched off.
void TfrmMain::TmrAnalyseDVBTimer() {
    stream::AnalysisTickInputs in;
    in.ReaderRunning = levels.TsReaderRunning;
    in.TsPresent = TsPresent.load();
    in.FecLocked = levels.FecLock;
    in.AnalysisLimit = psiCapture.AnalysisLimit.load();
    // Only the exact language text "Français" sets French.
    in.French = config.Langue == QString::fromUtf8("Français");
    in.VideoEntryText = mskVideoPid->text();
    in.AudioEntryText = mskAudioPid->text();
    const stream::AnalysisTick out =
        stream::AnalyseDVBTimer(psiAnalysis, psiCapture, programTable, in);

    for (const QString& line : out.Log) {
        PanelDebug->appendAnalysisLog(line);
    }
    // A button without a face in this tick keeps its caption, colour and enabled state, so a tick
    // never disables a button.
    for (std::size_t i = 0; i < programBtns.size(); ++i) {
        if (out.Buttons[i]) {
            programBtns[i]->setText(out.Buttons[i]->Caption);
            programBtns[i]->setEndColor(controls::tcolor(out.Buttons[i]->EndColour));
            programBtns[i]->setEnabled(true);
        }
    }
    // AlreadyPlaying falls back to selecting program 1 whenever receiver::TmrAnalyseDVBTimer
    // rejects the pair made of the playing graph's codecs and program 1's codecs.
    auto select = out.Select;
    if (select == stream::AnalysisTick::Selection::AlreadyPlaying &&
        !receiver::TmrAnalyseDVBTimer(levels.GraphPlaying, m_playback->graphCodecIds(),
                                      m_playback->programCodecIds(1))) {
        select = stream::AnalysisTick::Selection::Program1;
    }
    switch (select) {
        // Only the codec selectors and the two labels change here. The PIDs and the graph are left
        // as they are.
        case stream::AnalysisTick::Selection::AlreadyPlaying:
            m_playback->setVideoCodecItem(psiAnalysis.VideoCodecIndex);
            m_playback->setAudioCodecItem(psiAnalysis.AudioCodecIndex);
            ProviderTxt->setText(programTable[0].Provider);
            ProgramRcvTxt->setText(programTable[0].Name);
            break;
        case stream::AnalysisTick::Selection::Program1:
            SetProgramClick(1);
            if (debugPanelVisible() && !out.DebugLine.isEmpty()) {
                Log(out.DebugLine);
            }
            // Every button from the second one on is enabled, even one whose entry is empty. The
            // click lambda then ignores empty entries.
            for (std::size_t i = 1; i < programBtns.size(); ++i) {
                programBtns[i]->setEnabled(true);
            }
            break;
        case stream::AnalysisTick::Selection::None:
            break;
    }
    // The button is released first, so the switch handler reads it as off.
    if (out.Finished) {
        AutoPIDbtn->setPressed(false);
        ButtonGetPidSwitched();
    }
}

void TfrmMain::mskPidChange() {
    // Without analysed tables the PMT PID passed on is 0.
    const std::uint16_t pmtPid = psiAnalysis.Tables ? psiAnalysis.Tables->CurrentPmtPid : 0;
    applyPidChange(stream::MskPidChange(mskVideoPid->text(), mskAudioPid->text(), pmtPid));
}

// Each PID the change carries is stored in the reader state and its entry returns to the normal
// colour. An entry whose PID is absent keeps its current colour.
void TfrmMain::applyPidChange(const stream::PidChange& change) {
    if (change.SelectedVideoPid) {
        tsState.SelectedVideoPid = *change.SelectedVideoPid;
        setEntryColour(mskVideoPid, kEntryNormal);
    }
    if (change.SelectedAudioPid) {
        tsState.SelectedAudioPid = *change.SelectedAudioPid;
        setEntryColour(mskAudioPid, kEntryNormal);
    }
    if (!change.Refusal.isEmpty()) {
        Log(change.Refusal);
    }
    // Both stored PIDs go to the playback panel, including one this change left untouched.
    if (change.Apply) {
        // The old station's picture goes grey at once; the next frame covers it.
        zCompCanvas3->StartPaint();
        QPainter* canvas = zCompCanvas3->Canvas();
        canvas->fillRect(pnlVideo->rect(), platform::winColor(0xA4A0A0));
        zCompCanvas3->EndPaint();
        m_playback->followPidChange(tsState.SelectedVideoPid.load(),
                                    tsState.SelectedAudioPid.load());
    }
}

// SelectProgram derives the labels, entry texts, PIDs and codecs for the one-based program. The
// PIDs are applied before the codecs are chosen, so followPidChange sees the new PIDs first.
void TfrmMain::SetProgramClick(int program) {
    const std::uint16_t pmtPid = psiAnalysis.Tables ? psiAnalysis.Tables->CurrentPmtPid : 0;
    const stream::ProgramSelection sel = stream::SelectProgram(programTable, program, pmtPid);
    ProviderTxt->setText(sel.ProviderText);
    ProgramRcvTxt->setText(sel.ProgramText);
    setPayloadTitle(sel.ProgramText);
    // An empty video text leaves both entries as they were, the audio entry included.
    if (!sel.VideoEntryText.isEmpty()) {
        mskVideoPid->setText(sel.VideoEntryText);
        mskAudioPid->setText(sel.AudioEntryText);
    }
    applyPidChange(sel.Pids);

    m_playback->chooseProgramCodecs(sel.VideoCodecText, sel.AudioCodecText, sel.VideoCodecLabel,
                                    sel.AudioCodecLabel, sel.VideoCodecItem, sel.AudioCodecItem);
}

void TfrmMain::mskVideoPidPrepareChange() {
    setEntryColour(mskVideoPid, kEntryEditing);
}

void TfrmMain::mskAudioPidPrepareChange() {
    setEntryColour(mskAudioPid, kEntryEditing);
}

// Captions are kept. Only the enabled state and the end colour are reset.
void TfrmMain::TabloBtnStationCreate() {
    for (controls::TzGradBtn* button : programBtns) {
        button->setEnabled(false);
        button->setEndColor(controls::tcolor(stream::ColourUnfilled));
    }
}

// The memo is shown before it is filled, and then receives one line per string VoirBufferDVBtable
// returns for the capture ring.
void TfrmMain::VoirBufferDVBtableBtnClick() {
    MemoBuffer->clear();
    MemoBuffer->show();
    QString text;
    for (const std::string& line : stream::VoirBufferDVBtable(psiCapture.ring())) {
        text += QString::fromStdString(line);
        text += QLatin1Char('\n');
    }
    // Drops the final newline. On an empty result the chop leaves the text empty.
    text.chop(1);
    MemoBuffer->setPlainText(text);
}

}  // namespace frontpanel
