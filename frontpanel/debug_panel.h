#pragma once
// The debug panel under the instrument row, with the carrier panel right of the decoding column:
// read-outs of single demodulator, tuner, LNA and stream registers, the NIM and TS reset buttons,
// and on the carrier panel the players' debug logs. The panel builds and places them; the
// window's handlers fill them. The window adds the register panel and the decoder's loop bars
// and read-outs, which are built with the reads that fill them; bar() and text() find those by
// name.

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <array>

#include "controls/color_buttons.h"
#include "controls/flat_edit.h"
#include "controls/on_off.h"
#include "controls/radio_group.h"

namespace frontpanel {

class DebugPanel : public QFrame {
    Q_OBJECT

  public:
    explicit DebugPanel(QWidget* parent);

    // One line of read-out text.
    static constexpr int kRowHeight = 16;
    // The decoder's loop bars and read-outs: columns of rows, each a text and maybe its bar.
    static constexpr int kLoopBarsLeft = 458;
    static constexpr int kLoopBarsTop = 4;
    static constexpr int kLoopBarsRows = 15;
    static constexpr int kLoopBarsRowHeight = 15;
    static constexpr int kLoopBarsColumnWidth = 156;
    // The error counters under the loop bars.
    static constexpr int kCountersTop = 236;
    // The logs on the carrier panel, below the extra panel's place.
    static constexpr int kLogsTop = 470;

    // Shown by the user; the window's detailed logging and read-outs follow it.
    bool shown() const { return !isHidden(); }
    // The carrier panel beside the columns shows and hides with this one.
    void setVisible(bool visible) override;
    // A bar or a read-out of the panel by its name, or null.
    QSlider* bar(const QString& name) const { return findChild<QSlider*>(name); }
    QLabel* text(const QString& name) const { return findChild<QLabel*>(name); }
    // The "reset TS" button is shown with the low-rate read-outs.
    void showResetTs();
    // The graph's codecs on their button.
    void showCodecs(const QString& text);

  signals:
    // The buttons the user presses.
    void nimResetRequested();
    void tsResetRequested();
    void tsLedResetRequested();
    void lnaInitRequested();
    void lnaReadRequested();
    void gpioReadRequested();
    void codecsRequested();

  public:
    QFrame* DebugCarrierPanel = nullptr;
    // NIM start-up: TS configuration, LNA registers, GPIO and the reset buttons.
    QLabel* MasterAC_GPIOtxt;
    QLabel* TSCFGMtxt;
    QLabel* TSCFGLtxt;
    QLabel* TSCFG4txt;
    QLabel* TSSYNCtxt;
    QLabel* TSDIVNtxt;
    QLabel* TSSTATEMtxt;
    QLabel* LNAgainTxt;
    QLabel* LNAoverload;
    QLabel* GPIOHvalue;
    std::array<QLabel*, 4> VGLNA1reg{};
    std::array<QLabel*, 4> VGLNA2reg{};
    // Tuning and carrier search.
    QLabel* DMDCFG2txt;
    QLabel* MasterClockTxt;
    QLabel* offsetparametreTxt;
    QLabel* verifCFRinit1Txt;
    QLabel* verifCFRinit0Txt;
    // Lock status.
    QLabel* TimingstatusTxt;
    QLabel* ViterbiStatusTxt;
    QLabel* TSstatusTxt;
    QLabel* DeltaAfficheTimeTxt;
    QLabel* DSTATUS3txt;
    // Error counters, TS state and the symbol-rate words.
    controls::RadioGroup* ErrTypeGroupDVBS;
    controls::RadioGroup* ErrTypeGroupDVBS2;
    controls::RadioGroup* NbrOfEventGrp;
    QLabel* ErrCtrl1txt;
    QLabel* ErrCtrl2txt;
    QLabel* LDPCERRtxt;
    QLabel* BCHerrTxt;
    QLabel* CountErr1txt;
    QLabel* CountErr2Txt;
    QLabel* TSSTATELtxt;
    QLabel* TSstatus2Txt;
    QLabel* TSDEBUGLtxt;
    QLabel* Compteur_mal_alignTxt;
    QLabel* Compteur_trop_courtTxt;
    QLabel* Compteur_trop_trop_courtTxt;
    QLabel* SRHexatxt;
    QLabel* SRhexaP2Txt;
    // Signal levels, carrier offset and packet counts.
    QLabel* NoiseTxt;
    QLabel* StAGC1Unit;
    QLabel* StGainAGC1;
    QLabel* StAGC2Unit;
    QLabel* StmaxAGC2unit;
    QLabel* StminiAGC2unit;
    QLabel* StGainAGC2;
    QLabel* DeviationTrouveeTxt;
    QLabel* CFRinitTxt;
    QLabel* CFRIBASEtxt;
    QLabel* DecalCFRTxt;
    QLabel* decal2CFRtxt;
    QLabel* NullPacketsPourcentTxt;
    QLabel* VLC_PIDvideoTxt;
    QLabel* VLC_PIDaudioTxt;
    QLabel* PacketInAnalyzeBufferTxt;
    QLabel* NbpacketsWithoutPayloadTxt;
    QLabel* txtPacketCount;
    // TS rates.
    QLabel* FIFOtsBitRateTxt;
    QLabel* TSspeedTxt;
    QLabel* NullPacketsPourcentCumulTxt;
    // Decoder clocks.
    QLabel* StopClk1txt;
    QLabel* StopClk2txt;
    QLabel* PRVITtxt;
    // DVB-S2 choice.
    QLabel* NbSetFECtxt;
    controls::RadioGroup* Select2ModRgOld;
    // Low symbol rate.
    QLabel* SYNTCTRLtxt;
    QLabel* DemodTxt;
    // Tuner paths and registers.
    QLabel* RegTunertxt;
    controls::TzcCheckBox* Path1;
    controls::TzcCheckBox* Path2;
    controls::TzcCheckBox* LNAAonoff;
    controls::TzcCheckBox* LNADonOff;
    controls::TzcCheckBox* SYN1;
    controls::TzcCheckBox* SD1off;
    controls::TzcCheckBox* SYN2;
    controls::TzcCheckBox* SD2off;
    controls::RadioGroup* RFinputPath1Rg;
    controls::RadioGroup* RFinputPath2Rg;

    // Playback graph.
    QLabel* VideoDecoderCodectxt;
    QLabel* AudioDecoderCodectxt;
    QLabel* couleurTxt;
    // libVLC.
    QLabel* is_playingTxt;
    QLabel* demux_bitrateTxt;
    QLabel* NBVLCPlayClickTxt;
    QPlainTextEdit* VLCMemo2;
    // The program analysis.
    controls::TzcMemo* Memo2;

  private:
    controls::TzGradBtn* ResetNIMbtn;
    controls::TzGradBtn* ResetTSbtn;
    controls::TzGradBtn* VGLNAinitBtn;
    controls::TzGradBtn* ReadLnaBtn;
    controls::TzGradBtn* ResetTSLedbtn;
    controls::TzGradBtn* ReadGPIOHbtn;
    // The TS reader's switch, on from the start.
    controls::TzcLightOnOff* GetTSOnOffButton;
    controls::TzGradBtn* Button1;
};

}  // namespace frontpanel
