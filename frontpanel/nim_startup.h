#pragma once
// The NIM's detection and start-up road: which demodulator answers, its start-up, the tuners and
// LNAs behind it and the transport-stream output, at the start-up and at a NIM reset; and the
// controls that go with them (the RF input choice, the TS error bit, the scope's scale).

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QWidget;

namespace boardlink {
class Stv09xxDriver;
}

namespace controls {
class RadioGroup;
class TzcCheckBox;
}  // namespace controls

namespace receiver {
enum class NimRoadStep : std::uint8_t;
struct NimProfile;
struct TickRequest;
struct TuningState;
}  // namespace receiver

namespace frontpanel {

class DebugPanel;
class PanelHost;

class NimStartup : public QObject {
    Q_OBJECT

  public:
    // What the road and the reset need of the window that is not a panel's.
    struct Window {
        // Runs the steps while the board starts: input held off, a close kept for afterwards.
        std::function<void(const std::function<void()>&)> withBoardStarting;
        // Stops the TS reader if there is one; false when there was none.
        std::function<bool()> stopTsReader;
        // The request of a tick read outside the tick.
        std::function<receiver::TickRequest()> tickRequest;
    };
    // The boxes and the tuner choice that the tuner and AGC panel drives.
    struct TunerControls {
        controls::TzcCheckBox* pushPull;
        controls::TzcCheckBox* lnaA;
        controls::TzcCheckBox* lnaB;
        controls::RadioGroup* tunerChoice;
    };

    // Builds the RF input choice and its two LNA boxes on the tuner column; the settings
    // controls follow with the two build calls below, in the window's order.
    NimStartup(PanelHost& host, boardlink::Stv09xxDriver& driver, DebugPanel& debug,
               const Window& window, QWidget* tunerColumn, QObject* parent);
    void buildPushPull(QWidget* settings);
    void buildSettingsControls(QWidget* settings);

    TunerControls tunerControls() const;
    // The RF input chosen: item 1 is input B.
    int rfInputItem() const;
    // Setting the item runs its handler when the item changes.
    void chooseRfInput(int item);
    void setRfInputChoiceVisible(bool visible);
    // The RF input choice and its boxes from `top`, `height` high, in the tuner column.
    void placeRfInputChoice(int top, int height);
    int tsErrorBitItems() const;
    // The item set, then its handler run.
    void chooseTsErrorBit(int item);

    // The start-up's steps: the demodulator found or not, then the rest of the road. The road
    // stops at a step when an exit signal is pending.
    bool DetectDemodulateur();
    void NimRoad();

  public slots:
    void InitDemod();
    void detectsynthetiseur();
    void detectLNA();
    void InitSTV0903TS();
    void ResetSTV0903Hardware();
    void InitLed();
    void RgTSerrorBitClick();
    void FplugChoiceRgClick();
    void ReadLNAregisters();
    void VGLNAinitBtnClick();
    void ReadGPIOHbtnClick();
    void ResetNIMClick();
    // The I/Q scope's scale: 128 with a grid every 13 when checked, else 256 and 25.
    void setOscilloScale();

  signals:
    // The demodulator found, with its NIM's profile; the profile changed by the LNAs found.
    void nimDetected(const receiver::NimProfile& nim);
    void nimProfileChanged(const receiver::NimProfile& nim);
    void nimNamed(const QString& name);
    void demodInitialised();
    // A step of the road that another panel takes.
    void roadStepDue(receiver::NimRoadStep step);
    // The tuner set-up's presets for the bars of the tuner and AGC panel.
    void bandwidthBarMaximumSet(int maximum);
    void basebandGainBarPreset(int minimum, int maximum, int position);
    void agc1ReferencePreset(int value);
    void oscilloScaleChosen(bool small);
    void ledsReset();
    // The RF input chosen: the LNB choices of its output, when the board has two.
    void rfOutputShown(const QString& lnbTitle, std::optional<int> lnbItem,
                       const QString& toneTitle, int toneItem);
    void rfInputChosen();
    // The STV6120's RF input and LNA paths are to be written for the input chosen.
    void stv6120PathsDue();
    // The NIM reset's steps on the rest of the window, in order.
    void nimResetBegun();
    void tickResumeDue();
    void resetSettingsDue();
    void resetViewDue();
    void nimResetEnded();

  private:
    void tunerSetUp(bool atStartUp);
    void runNimRoadStep(receiver::NimRoadStep step, bool atStartUp);
    void ResetNimSteps();
    // A change of the NIM reset's to the core's tuning, decided there at once.
    void resetNimTuning(void (*change)(receiver::TuningState&));
    bool debugPanelVisible() const;

    PanelHost& m_host;
    boardlink::Stv09xxDriver& m_driver;
    DebugPanel& m_debug;
    Window m_window;
    // The bandwidth bar's maximum for the NIM detected.
    int BandwidthBarMaximum = 31;
    controls::RadioGroup* FplugChoiceRg;
    controls::TzcCheckBox* LnaAchk;
    controls::TzcCheckBox* LnaBchk;
    controls::TzcCheckBox* PushPull = nullptr;
    controls::TzcCheckBox* CBoxOscilloScale = nullptr;
    controls::RadioGroup* RgTSerrorBit = nullptr;
    QLabel* TSCFGHtxt = nullptr;
};

}  // namespace frontpanel
