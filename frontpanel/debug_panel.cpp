#include "frontpanel/debug_panel.h"

#include <QMetaEnum>
#include <QSignalBlocker>
#include <utility>

#include "frontpanel/panel_widgets.h"
#include "receiver/fec/fec_logic.h"

namespace frontpanel {

using namespace ::receiver;

void DebugPanel::setVisible(bool visible) {
    QFrame::setVisible(visible);
    if (DebugCarrierPanel != nullptr) {
        DebugCarrierPanel->setVisible(visible);
    }
}

DebugPanel::DebugPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelDebug"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(0, 730, 1437, 469);
    // Right of the decoding column, where the extra and external panels open while debugging;
    // beneath every other panel, shown and hidden with this one.
    DebugCarrierPanel = new QFrame(parent);
    DebugCarrierPanel->setObjectName(QStringLiteral("DebugCarrierPanel"));
    DebugCarrierPanel->setFrameShape(QFrame::StyledPanel);
    DebugCarrierPanel->setGeometry(1240, 0, 932, 709);
    DebugCarrierPanel->lower();
    hide();

    // Read-outs are one text line high; the columns are: NIM start-up, tuner paths and the
    // status read-outs on the left, the error source beside them, then the decoder's loop bars
    // (built with their reads) over the error counters, and the register panel on the right.
    auto label = [this](const char* name, int left, int top, int width) {
        QLabel* l = panelLabel(this, name, left, top, width);
        l->resize(width, kRowHeight);
        return l;
    };
    // A read-out's label is named as the read-out.
    auto readout = [this, &label](Readout which, int left, int top, int width) {
        const char* name = QMetaEnum::fromType<Readout>().valueToKey(int(which));
        m_readouts[std::size_t(which)] = label(name, left, top, width);
    };
    // NIM start-up: TS configuration, LNA registers, GPIO and the reset buttons.
    readout(Readout::MasterAC_GPIOtxt, 4, 4, 36);
    readout(Readout::TSCFGMtxt, 44, 4, 36);
    readout(Readout::TSCFGLtxt, 84, 4, 36);
    readout(Readout::TSCFG4txt, 124, 4, 36);
    readout(Readout::TSSYNCtxt, 164, 4, 36);
    readout(Readout::TSDIVNtxt, 204, 4, 36);
    readout(Readout::TSSTATEMtxt, 244, 4, 36);
    const char* lna1[] = {"VGLNA1reg0", "VGLNA1reg1", "VGLNA1reg2", "VGLNA1reg3"};
    const char* lna2[] = {"VGLNA2reg0", "VGLNA2reg1", "VGLNA2reg2", "VGLNA2reg3"};
    for (int i = 0; i < 4; ++i) {
        VGLNA1reg[i] = label(lna1[i], 4 + 40 * i, 22, 36);
        VGLNA2reg[i] = label(lna2[i], 4 + 40 * i, 40, 36);
    }
    readout(Readout::LNAgainTxt, 164, 22, 60);
    LNAoverload = label("LNAoverload", 228, 22, 60);
    LNAoverload->setText(QStringLiteral("overload"));
    LNAoverload->hide();
    readout(Readout::GPIOHvalue, 164, 40, 36);
    auto button = [this](const char* name, const char* caption, int left, int top) {
        controls::TzGradBtn* b = panelButton(this, name, caption, left, top);
        b->resize(96, 22);
        return b;
    };
    ResetNIMbtn = button("ResetNIMbtn", "ResetNIM", 4, 58);
    ResetTSbtn = button("ResetTSbtn", "reset TS", 102, 58);
    ResetTSLedbtn = button("ResetTSLedbtn", "resetTSled", 200, 58);
    VGLNAinitBtn = button("VGLNAinitBtn", "VGLNA init", 4, 82);
    ReadLnaBtn = button("ReadLnaBtn", "read lna", 102, 82);
    ReadGPIOHbtn = button("ReadGPIOHbtn", "Read GPIOH", 200, 82);
    connect(ResetNIMbtn, &QPushButton::clicked, this, &DebugPanel::nimResetRequested);
    connect(ResetTSbtn, &QPushButton::clicked, this, &DebugPanel::tsResetRequested);
    connect(ResetTSLedbtn, &QPushButton::clicked, this, &DebugPanel::tsLedResetRequested);
    connect(VGLNAinitBtn, &QPushButton::clicked, this, &DebugPanel::lnaInitRequested);
    connect(ReadLnaBtn, &QPushButton::clicked, this, &DebugPanel::lnaReadRequested);
    connect(ReadGPIOHbtn, &QPushButton::clicked, this, &DebugPanel::gpioReadRequested);
    // Tuner paths and registers.
    // A switch's box is named as the switch.
    auto check = [this](Switch which, const char* caption, int left, int top) {
        const char* name = QMetaEnum::fromType<Switch>().valueToKey(int(which));
        controls::TzcCheckBox* box = panelCheck(this, name, caption, left, top);
        box->resize(66, 18);
        m_switches[std::size_t(which)] = box;
    };
    check(Switch::Path1, "Path1", 4, 108);
    check(Switch::Path2, "Path2", 4, 126);
    check(Switch::LNAAonoff, "LNB A", 4, 144);
    check(Switch::LNADonOff, "LNB D", 4, 162);
    check(Switch::SYN1, "SYN1", 72, 108);
    check(Switch::SD1off, "SD1off", 72, 126);
    check(Switch::SYN2, "SYN2", 72, 144);
    check(Switch::SD2off, "SD2off", 72, 162);
    for (Switch which : {Switch::Path1, Switch::Path2, Switch::LNAAonoff, Switch::LNADonOff}) {
        connect(switchBox(which), &controls::TzcCheckBox::OnClick, this,
                &DebugPanel::tunerSwitchChanged);
    }
    // A choice's group is named as the choice.
    auto group = [this](Choice which, const char* caption, const QStringList& items, int initial) {
        const char* name = QMetaEnum::fromType<Choice>().valueToKey(int(which));
        auto* g = new controls::RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption),
                                           items, this, initial);
        m_choices[std::size_t(which)] = g;
        return g;
    };
    const QStringList lnas = {QStringLiteral("LNA A"), QStringLiteral("LNA B")};
    group(Choice::RFinputPath1Rg, "RFinput path1", lnas, 0)->setGeometry(140, 104, 96, 56);
    group(Choice::RFinputPath2Rg, "RFinput path2", lnas, 1)->setGeometry(140, 162, 96, 56);
    GetTSOnOffButton = panelSwitch(this, "GetTSOnOffButton", "Get TS", 240, 108);
    GetTSOnOffButton->setSwitchOn(true);
    // The tuner's registers run to three lines.
    readout(Readout::RegTunertxt, 4, 222, 296);
    readoutLabel(Readout::RegTunertxt)->setWordWrap(true);
    readoutLabel(Readout::RegTunertxt)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readoutLabel(Readout::RegTunertxt)->resize(296, 3 * kRowHeight);

    // Read-outs under the tuner, a row of related values each.
    int row = 272;
    auto nextRow = [&row] { return row += kRowHeight + 1; };
    // Tuning and carrier search.
    readout(Readout::DMDCFG2txt, 4, row, 40);
    readout(Readout::offsetparametreTxt, 48, row, 60);
    readout(Readout::MasterClockTxt, 112, row, 100);
    readout(Readout::verifCFRinit1Txt, 216, row, 40);
    readout(Readout::verifCFRinit0Txt, 260, row, 40);
    readout(Readout::SRHexatxt, 4, nextRow(), 146);
    readout(Readout::SRhexaP2Txt, 154, row, 146);
    // Lock status.
    readout(Readout::TimingstatusTxt, 4, nextRow(), 100);
    readout(Readout::ViterbiStatusTxt, 108, row, 40);
    readout(Readout::TSstatusTxt, 152, row, 40);
    readout(Readout::DeltaAfficheTimeTxt, 196, row, 56);
    readout(Readout::DSTATUS3txt, 256, row, 44);
    // Signal levels and carrier offset; the AGC gains get their captions on their left.
    // The carrier offset found keeps room on its left for its caption; the initial offset goes
    // to the last row.
    readout(Readout::NoiseTxt, 4, nextRow(), 130);
    readout(Readout::StAGC1Unit, 136, row, 38);
    readout(Readout::DeviationTrouveeTxt, 242, row, 58);
    readoutLabel(Readout::DeviationTrouveeTxt)->setObjectName(QString::fromUtf8(kDeviationTrouvee));
    readout(Readout::StGainAGC1, 56, nextRow(), 64);
    readout(Readout::StGainAGC2, 178, row, 64);
    readout(Readout::CFRIBASEtxt, 252, row, 48);
    readout(Readout::StAGC2Unit, 4, nextRow(), 52);
    readout(Readout::StmaxAGC2unit, 60, row, 56);
    readout(Readout::StminiAGC2unit, 120, row, 56);
    readout(Readout::DecalCFRTxt, 180, row, 58);
    readout(Readout::decal2CFRtxt, 242, row, 58);
    // Packet counts and TS rates.
    readout(Readout::NullPacketsPourcentTxt, 4, nextRow(), 44);
    readout(Readout::VLC_PIDvideoTxt, 52, row, 44);
    readout(Readout::VLC_PIDaudioTxt, 100, row, 44);
    readout(Readout::PacketInAnalyzeBufferTxt, 148, row, 96);
    readout(Readout::NbpacketsWithoutPayloadTxt, 248, row, 52);
    readout(Readout::NullPacketsPourcentCumulTxt, 4, nextRow(), 248);
    readout(Readout::CFRinitTxt, 256, row, 44);
    readout(Readout::FIFOtsBitRateTxt, 4, nextRow(), 120);
    readout(Readout::TSspeedTxt, 128, row, 172);
    // Decoder clocks, the DVB-S2 choice's count, low symbol rate and the packet count.
    readout(Readout::StopClk1txt, 4, nextRow(), 36);
    readout(Readout::StopClk2txt, 44, row, 36);
    readout(Readout::PRVITtxt, 84, row, 36);
    readout(Readout::NbSetFECtxt, 124, row, 30);
    readout(Readout::SYNTCTRLtxt, 158, row, 36);
    readout(Readout::DemodTxt, 198, row, 36);
    readout(Readout::txtPacketCount, 238, row, 62);

    // Error counters: the source of the standard being received (one group at a time, in one
    // place; DVB-S until the status says otherwise), and the counting.
    auto texts = [](const auto& items) {
        QStringList list;
        for (const char* item : items) {
            list << QString::fromLatin1(item);
        }
        return list;
    };
    group(Choice::ErrTypeGroupDVBS, "Error type DVB-S", texts(ErrorTypeTextsDvbs), 1)
        ->setGeometry(304, 4, 152, 284);
    group(Choice::ErrTypeGroupDVBS2, "Error type DVB-S2", texts(ErrorTypeTextsDvbs2), 2)
        ->setGeometry(304, 4, 152, 284);
    choiceGroup(Choice::ErrTypeGroupDVBS2)->hide();
    group(Choice::NbrOfEventGrp, "Events", texts(EventCountItems), 0)
        ->setGeometry(304, 292, 152, 150);
    for (Choice which :
         {Choice::ErrTypeGroupDVBS, Choice::ErrTypeGroupDVBS2, Choice::NbrOfEventGrp}) {
        choiceGroup(which)->onClick = [this] { emit errorCountingChosen(); };
    }
    // Under the decoder's loop bars.
    row = kCountersTop;
    readout(Readout::ErrCtrl1txt, 458, row, 66);
    readout(Readout::CountErr1txt, 528, row, 66);
    readout(Readout::TSDEBUGLtxt, 598, row, 66);
    readout(Readout::ErrCtrl2txt, 458, nextRow(), 66);
    readout(Readout::CountErr2Txt, 528, row, 66);
    readout(Readout::Compteur_mal_alignTxt, 598, row, 66);
    readout(Readout::LDPCERRtxt, 458, nextRow(), 66);
    readout(Readout::TSSTATELtxt, 528, row, 66);
    readout(Readout::Compteur_trop_courtTxt, 598, row, 66);
    readout(Readout::BCHerrTxt, 458, nextRow(), 66);
    readout(Readout::TSstatus2Txt, 528, row, 66);
    readout(Readout::Compteur_trop_trop_courtTxt, 598, row, 66);

    // Playback graph.
    Button1 = panelButton(this, "Button1", "VOIR video+audio codec", 458, 308);
    Button1->resize(160, 22);
    connect(Button1, &QPushButton::clicked, this, &DebugPanel::codecsRequested);
    readout(Readout::VideoDecoderCodectxt, 622, 310, 140);
    readout(Readout::AudioDecoderCodectxt, 766, 310, 120);
    readout(Readout::couleurTxt, 714, 338, 70);
    // The older DVB-S2 choice.
    group(Choice::Select2ModRgOld, "Mode", {"blind", "solo fec", "complet"}, 0)
        ->setGeometry(458, 336, 100, 64);
    choiceGroup(Choice::Select2ModRgOld)->onClick = [this] { emit oldModeChosen(); };

    // The players' debug logs and the program analysis go on the carrier panel, below where the
    // extra panel opens while debugging.
    QWidget* logs = DebugCarrierPanel;
    auto logLabel = [logs](const char* name, int left, int width) {
        QLabel* l = panelLabel(logs, name, left, kLogsTop, width);
        l->resize(width, kRowHeight);
        return l;
    };
    Memo2 = logMemo(logs);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setGeometry(4, kLogsTop, 160, 208);
    // libVLC.
    m_readouts[std::size_t(Readout::is_playingTxt)] = logLabel("is_playingTxt", 372, 70);
    m_readouts[std::size_t(Readout::demux_bitrateTxt)] = logLabel("demux_bitrateTxt", 446, 80);
    m_readouts[std::size_t(Readout::NBVLCPlayClickTxt)] = logLabel("NBVLCPlayClickTxt", 530, 56);
    VLCMemo2 = new QPlainTextEdit(logs);
    VLCMemo2->setObjectName(QStringLiteral("VLCMemo2"));
    VLCMemo2->setGeometry(372, kLogsTop + 18, 214, 217);
    VLCMemo2->setReadOnly(true);
}

QRect DebugPanel::carrierGeometry() const {
    return DebugCarrierPanel->geometry();
}

void DebugPanel::setCarrierGeometry(const QRect& geometry) {
    DebugCarrierPanel->setGeometry(geometry);
}

void DebugPanel::showText(Readout readout, const QString& text) {
    readoutLabel(readout)->setText(text);
}

void DebugPanel::showLnaRegister(int lna, int index, const QString& text) {
    (lna == 1 ? VGLNA1reg : VGLNA2reg).at(std::size_t(index))->setText(text);
}

void DebugPanel::showLnaOverload(bool overload) {
    LNAoverload->setVisible(overload);
}

void DebugPanel::showLowRateReadouts() {
    readoutLabel(Readout::DeltaAfficheTimeTxt)->setVisible(true);
    readoutLabel(Readout::DeviationTrouveeTxt)->setVisible(true);
    ResetTSbtn->setVisible(true);
}

void DebugPanel::showCodecs(const QString& text) {
    Button1->setText(text);
}

void DebugPanel::appendAnalysisLog(const QString& line) {
    Memo2->appendPlainText(line);
}

void DebugPanel::clearAnalysisLog() {
    Memo2->clear();
}

void DebugPanel::appendVlcLog(const QString& line) {
    VLCMemo2->appendPlainText(line);
}

bool DebugPanel::isOn(Switch which) const {
    return switchBox(which)->isChecked();
}

void DebugPanel::showSwitch(Switch which, bool on) {
    const QSignalBlocker quiet(switchBox(which));
    switchBox(which)->setChecked(on);
}

int DebugPanel::choice(Choice which) const {
    return choiceGroup(which)->itemIndex();
}

void DebugPanel::setChoice(Choice which, int item) {
    choiceGroup(which)->setItemIndex(item);
}

void DebugPanel::showErrorTypes(bool dvbs2) {
    choiceGroup(Choice::ErrTypeGroupDVBS)->setVisible(!dvbs2);
    choiceGroup(Choice::ErrTypeGroupDVBS2)->setVisible(dvbs2);
}

void DebugPanel::setErrorCountingEnabled(bool enabled) {
    for (Choice which :
         {Choice::ErrTypeGroupDVBS, Choice::ErrTypeGroupDVBS2, Choice::NbrOfEventGrp}) {
        choiceGroup(which)->setEnabled(enabled);
    }
}

void DebugPanel::arrangeWithinScreen(QWidget& registerPanel) {
    // The debug panel lies under the instrument row: it keeps within a 1080-pixel screen by
    // moving its lowest rows and groups to a column on its right, where a 1920-pixel screen
    // has room.
    constexpr int kHeight = 340;
    constexpr int kColumn = 1598;
    for (QObject* o : children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The read-outs under the AGC row, left of the error groups.
        if (w != nullptr && !w->isWindow() && w->x() < 300 && w->y() >= 338) {
            w->move(w->x() + kColumn - 4, w->y() - 336);
        }
    }
    const auto place = [this](const char* name, int left, int top) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) {
            w->move(left, top);
        }
    };
    place("NbrOfEventGrp", kColumn, 110);
    place("Select2ModRgOld", kColumn + 156, 110);
    place("SRminiTuningRg", kColumn + 156, 178);
    place("TMGCFGtxt", kColumn, 264);
    place("TMGCFG3txt", kColumn + 48, 264);
    place("couleurTxt", kColumn + 96, 264);
    // The register panel's measuring point goes right of its other groups.
    if (auto* point = registerPanel.findChild<QWidget*>(QStringLiteral("RgPointMeasure"))) {
        point->move(502, 4);
    }
    registerPanel.resize(660, kHeight - 4);
    resize(kColumn + 306, kHeight);
}

}  // namespace frontpanel
