#pragma once
// What the window shows of the FEC decoded: the C/N it needs and the margin, the useful TS rate
// the MODCOD implies, the counters the demodulator keeps for the standard shown, the Viterbi or
// LDPC rate text and the kind of error counted. The FEC text, the gauge and the TS rate's
// read-outs stay with the window and follow its signals.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "frontpanel/panel_host.h"

class QLabel;
class QWidget;

namespace receiver {
struct Adjustments;
struct ConfigSetup;
struct FecRequest;
struct ModCodInput;
struct ModCodDecision;
class TsRateCalculator;
enum class CnMarginShown;
template <class In, class Out>
struct Decided;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class ExtraSettingsPanel;
class FecPanel;

class FecDisplayPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads of the rest of the window.
    struct WindowReads {
        // The item of the "TS from" choice.
        std::function<int()> tsViewItem;
        std::function<double()> averageTickPeriodMs;
        std::function<bool()> lowSymbolRate;
        std::function<bool()> demodNotAnswering;
        // The "optimize" box of the MODCOD display.
        std::function<bool()> optimise;
        std::function<std::uint8_t()> demodStandard;
        // The symbol rate the demodulator locked on, in kS/s.
        std::function<std::uint16_t()> lockedSymbolRateKs;
    };
    // The window's own state the display is decided with.
    struct WindowState {
        const receiver::ConfigSetup& config;
        const receiver::Adjustments& adjust;
        receiver::TsRateCalculator& tsRate;
        ExtraSettingsPanel& extra;
    };

    // The C/N texts are built on `instruments` at once; the rest by the build steps below, in
    // the window's order of the instruments panel.
    FecDisplayPanel(PanelHost& host, QWidget* instruments, FecPanel& fec, DebugPanel& debug,
                    WindowReads reads, WindowState state, QObject* parent);
    // The rate text, the error captions and counters, and the computed TS rate.
    void buildErrorTexts();
    // The mark of a TS rate under the computed one.
    void buildUnderLimitText();

    // The TS bitrate the MODCOD and symbol rate give, kb/s.
    double computedBitrateKbps() const { return ComputedBitrate; }
    // The C/N the chosen code rate needs, dB.
    double cnNeededDb() const { return CnNeeded; }
    // The MODCOD facts as last shown; the core keeps those it decides.
    std::uint8_t modcodType() const { return ModcodType; }
    std::uint8_t frameType() const { return FrameType; }
    double rollOff() const { return RollOff; }
    // What a tick's FEC display is decided with.
    receiver::FecRequest fecRequest() const;

  public slots:
    void AfficheFec();
    void AfficheAndOptimiseModCod();
    // FecTxt unknown, and the C/N needed by the chosen DVB-S code rate, if any.
    void fecUnknownSteps();
    // FecTxt and the C/N needed of the DVB-S rate chosen, or the C/N texts hidden for "All".
    void showDvbsRateCn();
    void showComputedBitrate(double kbps);
    void showUnderLimit();
    // The computed TS rate unknown: no stream.
    void clearComputedBitrate();
    void showUnderLimitMark(bool shown);
    // The C/N needed and its caption, the margin's report and icon.
    void showCnNeed(bool shown);
    void hideCnCaption();
    void hideMargin();
    void showCnMargin(receiver::CnMarginShown margin, const QString& marginText);
    // The C/N needed unknown until the next lock.
    void showCnNeedUnknown();
    void setRollOff(double rollOff);

    void SetErrorTypeControl();
    void AfficheErreurs();
    // The LDPC error count of a DVB-S2 tick. A failed read skips only these texts; false when
    // the counter could not be cleared, which ends the tick's error display.
    bool afficheLdpcErreurs();
    void AfficheVber();
    // Counter 1, 2 or 3: NbErr1Txt, NbErr2Txt, NbErr3Txt.
    void showErrorCount(int counter, const QString& text);
    // The counters and types of the standard chosen.
    void showErrorDisplay(bool dvbs2);
    // The caption of the first counter: hidden while the TS rate is measured by the demodulator.
    void showErrorCaption(bool shown);
    // The Viterbi or LDPC rate as text.
    void showVberText(const QString& text);
    void hideVberText();

  signals:
    // The core's decision was taken again from the window's state: it had moved on since.
    void lockDecisionRedone();
    // FecTxt and the value the window keeps of it.
    void fecShown(const QString& text);
    // The average of the TS rate follows the one computed.
    void computedBitrateShown(double kbps);
    // A MODCOD was shown: the TS rate's scope follows its average.
    void modcodBitrateShown();
    // The TS rate's texts coloured as under the computed rate or not.
    void underLimitChanged(bool under);
    // The kept text of a counter changed (before its label shows it).
    void errorCountShown(int counter, const QString& text);
    // The gauge's value, and the gauge shown or enabled.
    void vberShown(int percent);
    void vberGaugeShown();
    void vberGaugeEnabled();
    // "Vber" or "LDPC" over the gauge.
    void vberCaptionChosen(const QString& caption);

  private:
    bool debugShown() const;
    void applyCnNeededText(const QString& cnText);
    // The MODCOD display the core decided, shown (decided again when the window's facts moved
    // on since).
    void showModCod(
        const receiver::Decided<receiver::ModCodInput, receiver::ModCodDecision>& published);

    PanelHost& m_host;
    FecPanel& m_fec;
    DebugPanel& m_debug;
    WindowReads m_reads;
    WindowState m_state;
    QWidget* m_instruments;

    QLabel* CNmustbeTxt;
    QLabel* CNneededTxt;
    QLabel* ReportTxt;
    QLabel* CNbadIcon;
    QLabel* ComputedTSBitrateTxt = nullptr;
    QLabel* UnderLimitTxt = nullptr;
    QLabel* GvberTxt = nullptr;
    QLabel* Error1Text = nullptr;
    QLabel* NbErr1Txt = nullptr;
    QLabel* NbErr2Txt = nullptr;
    QLabel* NbErr3Txt = nullptr;

    double CnNeeded = 0;
    double ComputedBitrate = 0;
    std::uint8_t ModcodType = 0;
    std::uint8_t FrameType = 0;
    double RollOff = 0.35;
    double TsErrorEventRate = 0;
    // "vber mal lu" was logged since the Viterbi count was last read.
    bool m_vberFailureLogged = false;
};

}  // namespace frontpanel
