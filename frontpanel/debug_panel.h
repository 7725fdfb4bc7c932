#pragma once
// The debug panel under the instrument row, with the carrier panel right of the decoding column:
// read-outs of single demodulator, tuner, LNA and stream registers, the NIM and TS reset buttons,
// and on the carrier panel the players' debug logs. The panel builds, places and owns them; the
// window shows its readings through it and reads its choices. The window adds the register panel
// and the decoder's loop bars and read-outs, which are built with the reads that fill them; bar()
// and text() find those by name.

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

// The found carrier offset's object name, with its accent: the caption table names it so.
inline constexpr const char* kDeviationTrouvee = "DeviationTrouvéeTxt";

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

    // The carrier panel: the window puts its own logs there, and places it with the layout.
    QWidget* logsArea() const { return DebugCarrierPanel; }
    QRect carrierGeometry() const;
    void setCarrierGeometry(const QRect& geometry);
    // The rows within a 1920 x 1080 screen, with the register panel (a child of this one)
    // beside them; once all the rows are built.
    void arrangeWithinScreen(QWidget& registerPanel);

    // The one-line read-outs, each named as its label.
    enum class Readout {
        // NIM start-up: TS configuration, LNA gain and GPIO.
        MasterAC_GPIOtxt,
        TSCFGMtxt,
        TSCFGLtxt,
        TSCFG4txt,
        TSSYNCtxt,
        TSDIVNtxt,
        TSSTATEMtxt,
        LNAgainTxt,
        GPIOHvalue,
        // Tuning and carrier search.
        DMDCFG2txt,
        MasterClockTxt,
        offsetparametreTxt,
        verifCFRinit1Txt,
        verifCFRinit0Txt,
        // Lock status.
        TimingstatusTxt,
        ViterbiStatusTxt,
        TSstatusTxt,
        DeltaAfficheTimeTxt,
        DSTATUS3txt,
        // Error counters, TS state and the symbol-rate words.
        ErrCtrl1txt,
        ErrCtrl2txt,
        LDPCERRtxt,
        BCHerrTxt,
        CountErr1txt,
        CountErr2Txt,
        TSSTATELtxt,
        TSstatus2Txt,
        TSDEBUGLtxt,
        Compteur_mal_alignTxt,
        Compteur_trop_courtTxt,
        Compteur_trop_trop_courtTxt,
        SRHexatxt,
        SRhexaP2Txt,
        // Signal levels, carrier offset and packet counts.
        NoiseTxt,
        StAGC1Unit,
        StGainAGC1,
        StAGC2Unit,
        StmaxAGC2unit,
        StminiAGC2unit,
        StGainAGC2,
        DeviationTrouveeTxt,
        CFRinitTxt,
        CFRIBASEtxt,
        DecalCFRTxt,
        decal2CFRtxt,
        NullPacketsPourcentTxt,
        VLC_PIDvideoTxt,
        VLC_PIDaudioTxt,
        PacketInAnalyzeBufferTxt,
        NbpacketsWithoutPayloadTxt,
        txtPacketCount,
        // TS rates.
        FIFOtsBitRateTxt,
        TSspeedTxt,
        NullPacketsPourcentCumulTxt,
        // Decoder clocks, the DVB-S2 choice's count and low symbol rate.
        StopClk1txt,
        StopClk2txt,
        PRVITtxt,
        NbSetFECtxt,
        SYNTCTRLtxt,
        DemodTxt,
        // The tuner's registers, on three lines.
        RegTunertxt,
        // Playback graph and libVLC.
        VideoDecoderCodectxt,
        AudioDecoderCodectxt,
        couleurTxt,
        is_playingTxt,
        demux_bitrateTxt,
        NBVLCPlayClickTxt,
    };
    Q_ENUM(Readout)
    static constexpr int kReadoutCount = int(Readout::NBVLCPlayClickTxt) + 1;
    void showText(Readout readout, const QString& text);
    // One of the four registers of LNA 1 or 2.
    void showLnaRegister(int lna, int index, const QString& text);
    // The LNA's "overload" caption.
    void showLnaOverload(bool overload);
    // The offsets' timing and found deviation, and the "reset TS" button, shown with the
    // low-rate read-outs.
    void showLowRateReadouts();
    // The graph's codecs on their button.
    void showCodecs(const QString& text);
    // The program analysis and libVLC's debug log.
    void appendAnalysisLog(const QString& line);
    void clearAnalysisLog();
    void appendVlcLog(const QString& line);

    // The tuner's switches. The paths and the LNAs A and D are the user's; a change of one,
    // from code or by the user, is signalled. SYN and SD follow what the tuner holds.
    enum class Switch { Path1, Path2, LNAAonoff, LNADonOff, SYN1, SD1off, SYN2, SD2off };
    Q_ENUM(Switch)
    bool isOn(Switch which) const;
    // A read-back: shown without counting as a change.
    void showSwitch(Switch which, bool on);

    // The panel's choices. Set from code, a change runs as a user's choice.
    enum class Choice {
        // The error source of each standard, one shown at a time, and the counting.
        ErrTypeGroupDVBS,
        ErrTypeGroupDVBS2,
        NbrOfEventGrp,
        // The STV6120's RF input of each path: 0 LNA A, 1 LNA B.
        RFinputPath1Rg,
        RFinputPath2Rg,
        // The older DVB-S2 choice.
        Select2ModRgOld,
    };
    Q_ENUM(Choice)
    int choice(Choice which) const;
    void setChoice(Choice which, int item);
    // The error source of the standard received is the one shown.
    void showErrorTypes(bool dvbs2);
    // The error source and the counting can be chosen (not while the demodulator counts
    // packets for the rate).
    void setErrorCountingEnabled(bool enabled);

  signals:
    // The buttons the user presses.
    void nimResetRequested();
    void tsResetRequested();
    void tsLedResetRequested();
    void lnaInitRequested();
    void lnaReadRequested();
    void gpioReadRequested();
    void codecsRequested();
    // A path or LNA switch changed.
    void tunerSwitchChanged();
    // The error source or the counting changed.
    void errorCountingChosen();
    void oldModeChosen();

  private:
    QLabel* readoutLabel(Readout readout) const { return m_readouts[std::size_t(readout)]; }
    controls::TzcCheckBox* switchBox(Switch which) const { return m_switches[std::size_t(which)]; }
    controls::RadioGroup* choiceGroup(Choice which) const { return m_choices[std::size_t(which)]; }

    QFrame* DebugCarrierPanel = nullptr;
    std::array<QLabel*, kReadoutCount> m_readouts{};
    std::array<controls::TzcCheckBox*, 8> m_switches{};
    std::array<controls::RadioGroup*, 6> m_choices{};
    std::array<QLabel*, 4> VGLNA1reg{};
    std::array<QLabel*, 4> VGLNA2reg{};
    QLabel* LNAoverload;
    controls::TzGradBtn* ResetNIMbtn;
    controls::TzGradBtn* ResetTSbtn;
    controls::TzGradBtn* VGLNAinitBtn;
    controls::TzGradBtn* ReadLnaBtn;
    controls::TzGradBtn* ResetTSLedbtn;
    controls::TzGradBtn* ReadGPIOHbtn;
    // The TS reader's switch, on from the start.
    controls::TzcLightOnOff* GetTSOnOffButton;
    controls::TzGradBtn* Button1;
    QPlainTextEdit* VLCMemo2;
    // The program analysis.
    controls::TzcMemo* Memo2;
};

// Short names for the window's calls.
using DebugReadout = DebugPanel::Readout;
using DebugSwitch = DebugPanel::Switch;
using DebugChoice = DebugPanel::Choice;

}  // namespace frontpanel
