#pragma once
// The error display of the FEC: the counters the demodulator keeps for the standard shown, the
// Viterbi or LDPC rate text, and the kind of error counted. The gauge and the captions it
// moves stay with the window and follow its signals.

#include <QObject>
#include <QString>
#include <functional>

#include "frontpanel/panel_host.h"

class QLabel;
class QWidget;

namespace frontpanel {

class DebugPanel;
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
    };

    // The texts are built on `instruments` at once.
    FecDisplayPanel(PanelHost& host, QWidget* instruments, FecPanel& fec, DebugPanel& debug,
                    WindowReads reads, QObject* parent);

  public slots:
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

    PanelHost& m_host;
    FecPanel& m_fec;
    DebugPanel& m_debug;
    WindowReads m_reads;

    QLabel* GvberTxt;
    QLabel* Error1Text;
    QLabel* NbErr1Txt;
    QLabel* NbErr2Txt;
    QLabel* NbErr3Txt;

    double TsErrorEventRate = 0;
    // "vber mal lu" was logged since the Viterbi count was last read.
    bool m_vberFailureLogged = false;
};

}  // namespace frontpanel
