#pragma once
// The stream's outputs on the decoding column: the UDP output switch and its address, the
// recording switch and its lamp, and the PID statistics switch. The TS reader's sinks are the
// reader link's; this panel switches them.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QRect;

namespace controls {
class PictureButton;
class PictureLed;
class TzcCheckBox;
}  // namespace controls

namespace receiver {
struct ConfigSetup;
}

namespace stream {
class Recorder;
class UdpOutput;
struct TsReaderState;
}  // namespace stream

namespace frontpanel {

class PanelHost;

class StreamOutputsPanel : public QObject {
    Q_OBJECT

  public:
    struct Sinks {
        stream::UdpOutput& udpOutput;
        stream::Recorder& recorder;
        stream::TsReaderState& readerState;
    };
    // Builds its controls on `decodingColumn`. `renderer`: the renderer chosen (libVLC plays
    // what the UDP output sends).
    StreamOutputsPanel(PanelHost& host, receiver::ConfigSetup& config, Sinks sinks,
                       std::function<int()> renderer, QWidget* decodingColumn, QObject* parent);

    // The UDP set-up's report line, and the machine's address count it found.
    const QString& udpStatusText() const { return UdpStatusText; }
    std::uint8_t localAddressCount() const { return LocalAddressCount; }
    bool udpSwitchOn() const;

  public slots:
    void InitTS_UDP();
    void applyUdpSwitchSetting();
    void UDPswitch();
    void RecordOnOffBtnDblClick();
    void imgRecordClick();
    // The record switch as the settings left it; imgRecordClick then arms or disarms.
    void showRecordSwitch(bool pressed);
    void StopPacketsCountChkClick();
    // The record switch and lamp off once the reader has disarmed the recording.
    void followRecording();
    // The station listener's set-up reports on the same line.
    void setUdpStatusText(const QString& text) { UdpStatusText = text; }
    // The machine has no network address any more, as InitTS_UDP would count them now.
    void localAddressesGone() { LocalAddressCount = 0; }
    void focusUdpSwitch();
    // The layout's place for the statistics switch.
    void placeStopStatistics(const QRect& where);
    // The exit: the recording the reader wrote out is shown stopped.
    void showRecordingEnded();
    // The exit: both switches off and the UDP output with them.
    void switchOffForExit();

  signals:
    // The user switched the UDP output off: what plays it stops too.
    void udpSwitchedOff();

  private:
    void showRecordLamp(bool on);

    PanelHost& m_host;
    receiver::ConfigSetup& config;
    stream::UdpOutput& udpOutput;
    stream::Recorder& recorder;
    stream::TsReaderState& tsState;
    std::function<int()> m_renderer;
    QString UdpStatusText;
    std::uint8_t LocalAddressCount = 0;
    controls::PictureButton* UDPOnOff;
    QLabel* TS_IPTxt;
    controls::PictureButton* RecordOnOffBtn;
    controls::PictureLed* LedRecord;
    controls::TzcCheckBox* StopPacketsCountChk;
};

}  // namespace frontpanel
