#include "frontpanel/debug_panel.h"

#include "frontpanel/panel_widgets.h"
#include "receiver/fec_logic.h"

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
    // NIM start-up: TS configuration, LNA registers, GPIO and the reset buttons.
    MasterAC_GPIOtxt = label("MasterAC_GPIOtxt", 4, 4, 36);
    TSCFGMtxt = label("TSCFGMtxt", 44, 4, 36);
    TSCFGLtxt = label("TSCFGLtxt", 84, 4, 36);
    TSCFG4txt = label("TSCFG4txt", 124, 4, 36);
    TSSYNCtxt = label("TSSYNCtxt", 164, 4, 36);
    TSDIVNtxt = label("TSDIVNtxt", 204, 4, 36);
    TSSTATEMtxt = label("TSSTATEMtxt", 244, 4, 36);
    const char* lna1[] = {"VGLNA1reg0", "VGLNA1reg1", "VGLNA1reg2", "VGLNA1reg3"};
    const char* lna2[] = {"VGLNA2reg0", "VGLNA2reg1", "VGLNA2reg2", "VGLNA2reg3"};
    for (int i = 0; i < 4; ++i) {
        VGLNA1reg[i] = label(lna1[i], 4 + 40 * i, 22, 36);
        VGLNA2reg[i] = label(lna2[i], 4 + 40 * i, 40, 36);
    }
    LNAgainTxt = label("LNAgainTxt", 164, 22, 60);
    LNAoverload = label("LNAoverload", 228, 22, 60);
    LNAoverload->setText(QStringLiteral("overload"));
    LNAoverload->hide();
    GPIOHvalue = label("GPIOHvalue", 164, 40, 36);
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
    auto check = [this](const char* name, const char* caption, int left, int top) {
        controls::TzcCheckBox* box = panelCheck(this, name, caption, left, top);
        box->resize(66, 18);
        return box;
    };
    Path1 = check("Path1", "Path1", 4, 108);
    Path2 = check("Path2", "Path2", 4, 126);
    LNAAonoff = check("LNAAonoff", "LNB A", 4, 144);
    LNADonOff = check("LNADonOff", "LNB D", 4, 162);
    SYN1 = check("SYN1", "SYN1", 72, 108);
    SD1off = check("SD1off", "SD1off", 72, 126);
    SYN2 = check("SYN2", "SYN2", 72, 144);
    SD2off = check("SD2off", "SD2off", 72, 162);
    RFinputPath1Rg =
        new controls::RadioGroup(QStringLiteral("RFinputPath1Rg"), QStringLiteral("RFinput path1"),
                                 {QStringLiteral("LNA A"), QStringLiteral("LNA B")}, this, 0);
    RFinputPath1Rg->setGeometry(140, 104, 96, 56);
    RFinputPath2Rg =
        new controls::RadioGroup(QStringLiteral("RFinputPath2Rg"), QStringLiteral("RFinput path2"),
                                 {QStringLiteral("LNA A"), QStringLiteral("LNA B")}, this, 1);
    RFinputPath2Rg->setGeometry(140, 162, 96, 56);
    GetTSOnOffButton = panelSwitch(this, "GetTSOnOffButton", "Get TS", 240, 108);
    GetTSOnOffButton->setSwitchOn(true);
    // The tuner's registers run to three lines.
    RegTunertxt = label("RegTunertxt", 4, 222, 296);
    RegTunertxt->setWordWrap(true);
    RegTunertxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RegTunertxt->resize(296, 3 * kRowHeight);

    // Read-outs under the tuner, a row of related values each.
    int row = 272;
    auto nextRow = [&row] { return row += kRowHeight + 1; };
    // Tuning and carrier search.
    DMDCFG2txt = label("DMDCFG2txt", 4, row, 40);
    offsetparametreTxt = label("offsetparametreTxt", 48, row, 60);
    MasterClockTxt = label("MasterClockTxt", 112, row, 100);
    verifCFRinit1Txt = label("verifCFRinit1Txt", 216, row, 40);
    verifCFRinit0Txt = label("verifCFRinit0Txt", 260, row, 40);
    SRHexatxt = label("SRHexatxt", 4, nextRow(), 146);
    SRhexaP2Txt = label("SRhexaP2Txt", 154, row, 146);
    // Lock status.
    TimingstatusTxt = label("TimingstatusTxt", 4, nextRow(), 100);
    ViterbiStatusTxt = label("ViterbiStatusTxt", 108, row, 40);
    TSstatusTxt = label("TSstatusTxt", 152, row, 40);
    DeltaAfficheTimeTxt = label("DeltaAfficheTimeTxt", 196, row, 56);
    DSTATUS3txt = label("DSTATUS3txt", 256, row, 44);
    // Signal levels and carrier offset; the AGC gains get their captions on their left.
    NoiseTxt = label("NoiseTxt", 4, nextRow(), 130);
    StAGC1Unit = label("StAGC1Unit", 138, row, 44);
    DeviationTrouveeTxt = label("DeviationTrouveeTxt", 186, row, 66);
    DeviationTrouveeTxt->setObjectName(QString::fromUtf8("DeviationTrouvéeTxt"));
    CFRinitTxt = label("CFRinitTxt", 256, row, 44);
    StGainAGC1 = label("StGainAGC1", 56, nextRow(), 64);
    StGainAGC2 = label("StGainAGC2", 178, row, 64);
    CFRIBASEtxt = label("CFRIBASEtxt", 252, row, 48);
    StAGC2Unit = label("StAGC2Unit", 4, nextRow(), 52);
    StmaxAGC2unit = label("StmaxAGC2unit", 60, row, 56);
    StminiAGC2unit = label("StminiAGC2unit", 120, row, 56);
    DecalCFRTxt = label("DecalCFRTxt", 180, row, 58);
    decal2CFRtxt = label("decal2CFRtxt", 242, row, 58);
    // Packet counts and TS rates.
    NullPacketsPourcentTxt = label("NullPacketsPourcentTxt", 4, nextRow(), 44);
    VLC_PIDvideoTxt = label("VLC_PIDvideoTxt", 52, row, 44);
    VLC_PIDaudioTxt = label("VLC_PIDaudioTxt", 100, row, 44);
    PacketInAnalyzeBufferTxt = label("PacketInAnalyzeBufferTxt", 148, row, 96);
    NbpacketsWithoutPayloadTxt = label("NbpacketsWithoutPayloadTxt", 248, row, 52);
    NullPacketsPourcentCumulTxt = label("NullPacketsPourcentCumulTxt", 4, nextRow(), 296);
    FIFOtsBitRateTxt = label("FIFOtsBitRateTxt", 4, nextRow(), 120);
    TSspeedTxt = label("TSspeedTxt", 128, row, 172);
    // Decoder clocks, the DVB-S2 choice's count, low symbol rate and the packet count.
    StopClk1txt = label("StopClk1txt", 4, nextRow(), 36);
    StopClk2txt = label("StopClk2txt", 44, row, 36);
    PRVITtxt = label("PRVITtxt", 84, row, 36);
    NbSetFECtxt = label("NbSetFECtxt", 124, row, 30);
    SYNTCTRLtxt = label("SYNTCTRLtxt", 158, row, 36);
    DemodTxt = label("DemodTxt", 198, row, 36);
    txtPacketCount = label("txtPacketCount", 238, row, 62);

    // Error counters: the source of the standard being received (one group at a time, in one
    // place; DVB-S until the status says otherwise), and the counting.
    auto group = [this](const char* name, const char* caption, const auto& items, int initial) {
        QStringList list;
        for (const char* item : items) {
            list << QString::fromLatin1(item);
        }
        return new controls::RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption),
                                        list, this, initial);
    };
    ErrTypeGroupDVBS = group("ErrTypeGroupDVBS", "Error type DVB-S", ErrorTypeTextsDvbs, 1);
    ErrTypeGroupDVBS->setGeometry(304, 4, 152, 284);
    ErrTypeGroupDVBS2 = group("ErrTypeGroupDVBS2", "Error type DVB-S2", ErrorTypeTextsDvbs2, 2);
    ErrTypeGroupDVBS2->setGeometry(304, 4, 152, 284);
    ErrTypeGroupDVBS2->hide();
    NbrOfEventGrp = group("NbrOfEventGrp", "Events", EventCountItems, 0);
    NbrOfEventGrp->setGeometry(304, 292, 152, 150);
    // Under the decoder's loop bars.
    row = kCountersTop;
    ErrCtrl1txt = label("ErrCtrl1txt", 458, row, 66);
    CountErr1txt = label("CountErr1txt", 528, row, 66);
    TSDEBUGLtxt = label("TSDEBUGLtxt", 598, row, 66);
    ErrCtrl2txt = label("ErrCtrl2txt", 458, nextRow(), 66);
    CountErr2Txt = label("CountErr2Txt", 528, row, 66);
    Compteur_mal_alignTxt = label("Compteur_mal_alignTxt", 598, row, 66);
    LDPCERRtxt = label("LDPCERRtxt", 458, nextRow(), 66);
    TSSTATELtxt = label("TSSTATELtxt", 528, row, 66);
    Compteur_trop_courtTxt = label("Compteur_trop_courtTxt", 598, row, 66);
    BCHerrTxt = label("BCHerrTxt", 458, nextRow(), 66);
    TSstatus2Txt = label("TSstatus2Txt", 528, row, 66);
    Compteur_trop_trop_courtTxt = label("Compteur_trop_trop_courtTxt", 598, row, 66);

    // Playback graph.
    Button1 = panelButton(this, "Button1", "VOIR video+audio codec", 458, 308);
    Button1->resize(160, 22);
    connect(Button1, &QPushButton::clicked, this, &DebugPanel::codecsRequested);
    VideoDecoderCodectxt = label("VideoDecoderCodectxt", 622, 310, 140);
    AudioDecoderCodectxt = label("AudioDecoderCodectxt", 766, 310, 120);
    couleurTxt = label("couleurTxt", 714, 338, 70);
    // The older DVB-S2 choice.
    Select2ModRgOld =
        new controls::RadioGroup(QStringLiteral("Select2ModRgOld"), QStringLiteral("Mode"),
                                 {"blind", "solo fec", "complet"}, this, 0);
    Select2ModRgOld->setGeometry(458, 336, 100, 64);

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
    Memo2->setGeometry(4, kLogsTop, 230, 208);
    // libVLC.
    is_playingTxt = logLabel("is_playingTxt", 462, 70);
    demux_bitrateTxt = logLabel("demux_bitrateTxt", 536, 80);
    NBVLCPlayClickTxt = logLabel("NBVLCPlayClickTxt", 620, 56);
    VLCMemo2 = new QPlainTextEdit(logs);
    VLCMemo2->setObjectName(QStringLiteral("VLCMemo2"));
    VLCMemo2->setGeometry(462, kLogsTop + 18, 214, 217);
    VLCMemo2->setReadOnly(true);
}

void DebugPanel::showResetTs() {
    ResetTSbtn->setVisible(true);
}

void DebugPanel::showCodecs(const QString& text) {
    Button1->setText(text);
}

}  // namespace frontpanel
