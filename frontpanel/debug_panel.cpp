#include "debug_panel.h"

#include "fec_logic.h"
#include "panel_widgets.h"

namespace frontpanel {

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

    auto label = [this](const char* name, int left, int top, int width) {
        return panelLabel(this, name, left, top, width);
    };
    // NIM start-up: TS configuration, LNA registers, GPIO and the reset buttons.
    MasterAC_GPIOtxt = new QLabel(this);
    MasterAC_GPIOtxt->setObjectName(QStringLiteral("MasterAC_GPIOtxt"));
    MasterAC_GPIOtxt->setGeometry(8, 8, 80, 20);
    TSCFGMtxt = label("TSCFGMtxt", 100, 8, 60);
    TSCFGLtxt = label("TSCFGLtxt", 160, 8, 60);
    TSCFG4txt = label("TSCFG4txt", 220, 8, 60);
    TSSYNCtxt = label("TSSYNCtxt", 280, 8, 60);
    TSDIVNtxt = label("TSDIVNtxt", 340, 8, 60);
    TSSTATEMtxt = label("TSSTATEMtxt", 400, 8, 60);
    const char* lna1[] = {"VGLNA1reg0", "VGLNA1reg1", "VGLNA1reg2", "VGLNA1reg3"};
    const char* lna2[] = {"VGLNA2reg0", "VGLNA2reg1", "VGLNA2reg2", "VGLNA2reg3"};
    for (int i = 0; i < 4; ++i) {
        VGLNA1reg[i] = label(lna1[i], 8 + 60 * i, 40, 60);
        VGLNA2reg[i] = label(lna2[i], 8 + 60 * i, 60, 60);
    }
    LNAgainTxt = label("LNAgainTxt", 260, 40, 60);
    LNAoverload = label("LNAoverload", 320, 40, 60);
    LNAoverload->setText(QStringLiteral("overload"));
    LNAoverload->hide();
    GPIOHvalue = label("GPIOHvalue", 120, 90, 60);
    ResetNIMbtn = panelButton(this, "ResetNIMbtn", "ResetNIM", 8, 120);
    ResetTSbtn = panelButton(this, "ResetTSbtn", "reset TS", 104, 120);
    VGLNAinitBtn = panelButton(this, "VGLNAinitBtn", "VGLNA init", 200, 120);
    ReadLnaBtn = panelButton(this, "ReadLnaBtn", "read lna", 296, 120);
    ResetTSLedbtn = panelButton(this, "ResetTSLedbtn", "resetTSled", 392, 120);
    ReadGPIOHbtn = panelButton(this, "ReadGPIOHbtn", "Read GPIOH", 8, 86);
    GetTSOnOffButton = panelSwitch(this, "GetTSOnOffButton", "Get TS", 770, 72);
    GetTSOnOffButton->setSwitchOn(true);
    // Tuning and carrier search.
    DMDCFG2txt = label("DMDCFG2txt", 8, 160, 110);
    MasterClockTxt = label("MasterClockTxt", 232, 160, 110);
    offsetparametreTxt = label("offsetparametreTxt", 8, 180, 110);
    verifCFRinit1Txt = label("verifCFRinit1Txt", 120, 180, 110);
    verifCFRinit0Txt = label("verifCFRinit0Txt", 232, 180, 110);
    // Lock status.
    TimingstatusTxt = label("TimingstatusTxt", 8, 200, 150);
    ViterbiStatusTxt = label("ViterbiStatusTxt", 160, 200, 150);
    TSstatusTxt = label("TSstatusTxt", 320, 200, 150);
    DeltaAfficheTimeTxt = label("DeltaAfficheTimeTxt", 480, 200, 150);
    DSTATUS3txt = label("DSTATUS3txt", 640, 200, 150);
    // Error counters, TS state and the symbol-rate words.
    auto group = [this](const char* name, const char* caption, const auto& items, int left,
                        int initial) {
        QStringList list;
        for (const char* item : items) {
            list << QString::fromLatin1(item);
        }
        auto* g = new controls::RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption),
                                           list, this, initial);
        g->setGeometry(left, 230, 140, 330);
        return g;
    };
    ErrTypeGroupDVBS = group("ErrTypeGroupDVBS", "Error type DVB-S", ErrorTypeTextsDvbs, 8, 1);
    ErrTypeGroupDVBS2 =
        group("ErrTypeGroupDVBS2", "Error type DVB-S2", ErrorTypeTextsDvbs2, 152, 2);
    NbrOfEventGrp = group("NbrOfEventGrp", "Events", EventCountItems, 296, 0);
    NbrOfEventGrp->setGeometry(296, 230, 140, 200);
    ErrCtrl1txt = label("ErrCtrl1txt", 440, 230, 70);
    ErrCtrl2txt = label("ErrCtrl2txt", 440, 250, 70);
    LDPCERRtxt = label("LDPCERRtxt", 440, 270, 90);
    BCHerrTxt = label("BCHerrTxt", 440, 290, 70);
    CountErr1txt = label("CountErr1txt", 440, 310, 90);
    CountErr2Txt = label("CountErr2Txt", 440, 330, 90);
    TSSTATELtxt = label("TSSTATELtxt", 440, 350, 70);
    TSstatus2Txt = label("TSstatus2Txt", 440, 370, 70);
    TSDEBUGLtxt = label("TSDEBUGLtxt", 440, 390, 70);
    Compteur_mal_alignTxt = label("Compteur_mal_alignTxt", 440, 410, 70);
    Compteur_trop_courtTxt = label("Compteur_trop_courtTxt", 440, 430, 70);
    Compteur_trop_trop_courtTxt = label("Compteur_trop_trop_courtTxt", 440, 450, 70);
    SRHexatxt = label("SRHexatxt", 8, 180, 150);
    SRhexaP2Txt = label("SRhexaP2Txt", 160, 180, 150);
    // Signal levels, carrier offset and packet counts.
    NoiseTxt = label("NoiseTxt", 8, 160, 200);
    StAGC1Unit = label("StAGC1Unit", 210, 160, 70);
    StGainAGC1 = label("StGainAGC1", 280, 160, 70);
    StAGC2Unit = label("StAGC2Unit", 350, 160, 70);
    StmaxAGC2unit = label("StmaxAGC2unit", 420, 160, 70);
    StminiAGC2unit = label("StminiAGC2unit", 490, 160, 70);
    StGainAGC2 = label("StGainAGC2", 560, 160, 70);
    DeviationTrouveeTxt = label("DeviationTrouveeTxt", 630, 160, 80);
    DeviationTrouveeTxt->setObjectName(QString::fromUtf8("DeviationTrouvéeTxt"));
    CFRinitTxt = label("CFRinitTxt", 710, 160, 70);
    CFRIBASEtxt = label("CFRIBASEtxt", 780, 160, 70);
    DecalCFRTxt = label("DecalCFRTxt", 850, 160, 70);
    decal2CFRtxt = label("decal2CFRtxt", 920, 160, 70);
    NullPacketsPourcentTxt = label("NullPacketsPourcentTxt", 8, 500, 60);
    VLC_PIDvideoTxt = label("VLC_PIDvideoTxt", 8, 520, 60);
    VLC_PIDaudioTxt = label("VLC_PIDaudioTxt", 70, 520, 60);
    PacketInAnalyzeBufferTxt = label("PacketInAnalyzeBufferTxt", 140, 520, 110);
    NbpacketsWithoutPayloadTxt = label("NbpacketsWithoutPayloadTxt", 250, 520, 80);
    txtPacketCount = label("txtPacketCount", 330, 520, 80);
    // TS rates.
    NullPacketsPourcentCumulTxt = label("NullPacketsPourcentCumulTxt", 8, 540, 330);
    FIFOtsBitRateTxt = label("FIFOtsBitRateTxt", 340, 540, 110);
    TSspeedTxt = label("TSspeedTxt", 460, 540, 160);
    // Decoder clocks.
    StopClk1txt = label("StopClk1txt", 8, 560, 60);
    StopClk2txt = label("StopClk2txt", 70, 560, 60);
    PRVITtxt = label("PRVITtxt", 130, 560, 60);
    // DVB-S2 choice.
    NbSetFECtxt = label("NbSetFECtxt", 200, 560, 60);
    Select2ModRgOld =
        new controls::RadioGroup(QStringLiteral("Select2ModRgOld"), QStringLiteral("Mode"),
                                 {"blind", "solo fec", "complet"}, this, 0);
    Select2ModRgOld->setGeometry(600, 560, 100, 60);
    // Low symbol rate.
    SYNTCTRLtxt = label("SYNTCTRLtxt", 260, 560, 60);
    DemodTxt = label("DemodTxt", 320, 560, 60);
    // Tuner paths and registers.
    auto check = [this](const char* name, const char* caption, int left, int top) {
        return panelCheck(this, name, caption, left, top);
    };
    Path1 = check("Path1", "Path1", 480, 8);
    Path2 = check("Path2", "Path2", 480, 28);
    LNAAonoff = check("LNAAonoff", "LNB A", 480, 48);
    LNADonOff = check("LNADonOff", "LNB D", 480, 68);
    SYN1 = check("SYN1", "SYN1", 570, 8);
    SD1off = check("SD1off", "SD1off", 570, 28);
    SYN2 = check("SYN2", "SYN2", 570, 48);
    SD2off = check("SD2off", "SD2off", 570, 68);
    RFinputPath1Rg =
        new controls::RadioGroup(QStringLiteral("RFinputPath1Rg"), QStringLiteral("RFinput path1"),
                                 {QStringLiteral("LNA A"), QStringLiteral("LNA B")}, this, 0);
    RFinputPath1Rg->setGeometry(660, 8, 100, 50);
    RFinputPath2Rg =
        new controls::RadioGroup(QStringLiteral("RFinputPath2Rg"), QStringLiteral("RFinput path2"),
                                 {QStringLiteral("LNA A"), QStringLiteral("LNA B")}, this, 1);
    RFinputPath2Rg->setGeometry(660, 60, 100, 50);
    RegTunertxt = label("RegTunertxt", 8, 200, 700);
    // Playback graph.
    VideoDecoderCodectxt = label("VideoDecoderCodectxt", 180, 440, 160);
    AudioDecoderCodectxt = label("AudioDecoderCodectxt", 340, 440, 160);
    couleurTxt = label("couleurTxt", 520, 440, 80);
    Button1 = panelButton(this, "Button1", "VOIR video+audio codec", 8, 440);
    Button1->setFixedWidth(160);
    // libVLC.
    is_playingTxt = label("is_playingTxt", 940, 8, 120);
    demux_bitrateTxt = label("demux_bitrateTxt", 1070, 8, 120);
    NBVLCPlayClickTxt = label("NBVLCPlayClickTxt", 1200, 8, 60);
    VLCMemo2 = new QPlainTextEdit(this);
    VLCMemo2->setObjectName(QStringLiteral("VLCMemo2"));
    VLCMemo2->setGeometry(940, 30, 490, 200);
    VLCMemo2->setReadOnly(true);
    // The program analysis.
    Memo2 = logMemo(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    Memo2->setGeometry(940, 8, 490, 300);
}

}  // namespace frontpanel
