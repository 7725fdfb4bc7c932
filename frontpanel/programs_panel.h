#pragma once
// The programs of the stream: the automatic PID detection and its analysis tick, the program
// buttons it fills (or the settings' list does), the PID entries the chosen program sets, and
// the capture's dump on the debug panel. The codecs and the playback graph stay with the
// window: what they must follow comes as a signal.

#include <QObject>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "receiver/settings/config_setup.h"
#include "receiver/ts/pid_detection.h"
#include "stream/psi_analysis.h"

class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace controls {
class PictureButton;
class TzGradBtn;
class TzcMemo;
}  // namespace controls

namespace stream {
class PsiCapture;
struct TsReaderState;
}  // namespace stream

namespace frontpanel {

class DebugPanel;
class PanelHost;

class ProgramsPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads and asks of the rest of the window.
    struct Host {
        // The settings' language and automatic-PID choice.
        std::function<QString()> language;
        std::function<QString()> autoPidSetting;
        std::function<bool()> debugPanelVisible;
        // The codecs the playing graph was built for, if any.
        std::function<std::optional<receiver::CodecIds>()> graphCodecIds;
        // The codecs program `n` of the table would be played with.
        std::function<receiver::CodecIds(int n)> programCodecIds;
        std::function<void()> focusUdpSwitch;
    };
    // The stream state the panel shares: the reader link's counters, the capture it analyses
    // and the stream-present flag, and the settings' program list.
    struct Shared {
        stream::TsReaderState& reader;
        stream::PsiCapture& capture;
        std::atomic<bool>& tsPresent;
        receiver::ProgramList& iniPrograms;
    };

    // The buttons, entries and names go on `decoding`; the dump on the debug panel's logs.
    ProgramsPanel(PanelHost& host, Host callbacks, Shared shared, DebugPanel& debug,
                  QWidget* decoding, QObject* parent);
    // The automatic-PID switch and the settings' PIDs button, built after the window's codec
    // controls so that the tab order stays.
    void buildDetectionButtons();

    // Places for the settings panel's layout.
    void placePidEntries();
    void placeDetectionButtons(int top);
    // Returns the row under the last button.
    int placeProgramButtons(int top);

    const stream::ProgramTable& programsFound() const { return programTable; }
    const stream::PsiAnalysis& analysis() const { return psiAnalysis; }
    bool autoPidArmed() const;
    // The detection switch, where the tuning entries hand the focus on.
    QWidget* detectionButton() const;
    QString programName() const;
    QString providerName() const;
    QString videoPidText() const;
    QString audioPidText() const;

  public slots:
    void BasculeAutoPID();
    void ButtonGetPidSwitched();
    // The switch pressed or released, and the detection switched with it.
    void setAutoPid(bool pressed);
    // Only the switch's face: the detection follows at the next switch.
    void setAutoPidPressed(bool pressed);
    void rearmAutoPid();
    void PidFromIni();
    void TmrAnalyseDVBTimer();
    void ForceAnalyseDVBTimer();
    void SetProgramClick(int program);
    void mskPidChange();
    void mskVideoPidPrepareChange();
    void mskAudioPidPrepareChange();
    void TabloBtnStationCreate();
    void VoirBufferDVBtableBtnClick();
    void DestroyDvbTables();
    void clearSelectedPids();
    void startAnalysis();
    void stopAnalysis();
    void resetAnalysisPasses();
    void requestAnalysisReset(bool request);
    void focusAutoPid();
    void setPidEntries(const QString& video, const QString& audio);
    void showProgramName(const QString& name);
    void showProvider(const QString& provider);
    // No program known: the provider as dashes, no name.
    void clearProgramShown();
    // The first program as a memory names it, its button in `endColour`.
    void setFirstProgram(const stream::ProgramEntry& entry, std::uint32_t endColour);

  signals:
    // The detection was armed: the window's codec text starts over, the picture shows
    // `caption`.
    void detectionArmed(const QString& caption);
    // The analysis found the program already playing: its codec items.
    void codecItemsFound(int video, int audio);
    // A program was chosen: its name titles the payload chart.
    void programTitleChanged(const QString& title);
    // A program was chosen: the codecs follow it.
    void programCodecsChosen(const stream::ProgramSelection& selection);
    // New PIDs are taken: the picture goes grey and the graph plays them.
    void pidsApplied();
    // The PIDs are cleared: the graph's are forgotten first.
    void pidsCleared();

  private:
    void applyPidChange(const stream::PidChange& change);
    void showButtonFaces(
        const std::array<std::optional<stream::ButtonFace>, stream::ProgramSlots>& faces);

    PanelHost& m_host;
    Host m_callbacks;
    Shared m_shared;
    DebugPanel& m_debug;
    QWidget* m_decoding;

    stream::PsiAnalysis psiAnalysis;
    stream::ProgramTable programTable;
    std::array<controls::TzGradBtn*, stream::ProgramSlots> programBtns{};
    QLineEdit* mskVideoPid;
    QLineEdit* mskAudioPid;
    QLabel* ProviderTxt;
    QLabel* ProgramRcvTxt;
    controls::PictureButton* AutoPIDbtn = nullptr;
    controls::TzGradBtn* GetInfoIni = nullptr;
    controls::TzGradBtn* VoirBufferDVBtableBtn = nullptr;
    controls::TzcMemo* MemoBuffer = nullptr;
    QTimer* TmrAnalyseDVB;
};

}  // namespace frontpanel
