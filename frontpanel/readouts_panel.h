#pragma once
// What the window shows of the signal and the stream: the standard, the code rate, the info
// line, the NIM's name, the picture's format and size, the bitrates and their scope, the VBER
// bar; and the C/N, AGC and derotator read-outs of the tick. Each setter keeps the value and
// shows it, so that the value the logic reads and the label the user sees never differ.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "receiver/measurements/measurements.h"
#include "receiver/receiver_state.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace controls {
class TzScope;
}

namespace frontpanel {

class DebugPanel;
class ExternalDisplaysLink;
class ExtraSettingsPanel;
class FecDisplayPanel;
class MeasurementsPanel;
class PanelHost;

class ReadoutsPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel reads and drives on panels built after it.
    struct Elsewhere {
        // The DVB mode chosen on the FEC panel.
        std::function<int()> dvbModeItem;
        std::function<FecDisplayPanel&()> fecDisplay;
        std::function<MeasurementsPanel&()> measurements;
    };

    // Builds nothing: its widgets come with the build steps below, each where the window
    // builds it among the others.
    ReadoutsPanel(PanelHost& host, DebugPanel& debug, ExtraSettingsPanel& extra,
                  ExternalDisplaysLink& displays, Elsewhere elsewhere, QObject* owner);

    void buildNimName(QWidget* decoding);
    void buildFecText(QWidget* instruments);
    void buildInfoProgram(QWidget* instruments);
    void buildVberGauge(QWidget* instruments);
    // The bitrate texts and the TS rate's scope.
    void buildBitrateTexts(QWidget* instruments);
    // The byte-flow and input bitrate texts, and the picture's format and size.
    void buildStreamTexts(QWidget* instruments, QWidget* settings);

    const receiver::Readouts& shown() const { return m_readouts; }
    // The standard the status display shows: 0 none, 1 DVB-S, 2 DVB-S2.
    int liveStandard() const { return m_readouts.Standard; }
    // C/N margins decided again, the code rate shown having moved on from the core's.
    std::uint64_t cnMarginsRedone() const { return m_cnMarginsRedone; }

    // The widgets the TS statistics write to.
    controls::TzScope* tsBitrateScope() const { return zScopeTSbitrate; }
    QLabel* tsBitrateText() const { return TSbitrateTxt; }
    QLabel* tsAverageBitrateText() const { return TS_bitrateTxt; }
    QLabel* bytesReceivedText() const { return ByteReceivedTxt; }

  public slots:
    void showStandard(int standard, const QString& text);
    void showFec(const QString& text);
    void showInfoProgram(const QString& text);
    void showVideoFormat(const QString& text);
    void showVideoWidth(const QString& text);
    void showVideoHeight(const QString& text);
    void showTsBitrate(const QString& text);
    void showInputBitrate(const QString& text);
    void showNimName(const QString& text);
    // The code rate's text while the demodulator does not answer, and again once it does.
    void showFecUnknown();
    void showFecKept();
    void keepOffsetSubtracted(bool subtracted);
    void keepErrorCount(int counter, const QString& shown);
    // The computed bitrate's average, and the TS rate's scope following it.
    void showAverageBitrate(double kbps);
    void showModcodBitrateScale();
    // The TS bitrates coloured while the computed bitrate is under the limit.
    void showUnderLimit(bool under);
    // The TS bitrate pale while the byte flow starts under the limit.
    void showTsBitrateLow(bool low);
    // The texts a stopped reader or byte flow leaves behind.
    void clearBitrateTexts();
    // The VBER bar: set (returns what it kept), shown, enabled.
    int showVberBar(int percent);
    void revealVberBar();
    void enableVberBar();

    // C/N, the derotator's initial offset, the AGC2 read-outs and the level on the displays.
    void AfficheMER();
    void AfficheDerotCarrierOffsetInit();
    void showAgc2Read(const receiver::RfLevel& level, std::uint32_t agc2Max, std::uint32_t agc2Min);
    void followRfLevel(const receiver::RfLevel& level);

  signals:
    // The demodulator's state text follows the standard shown.
    void standardShown(const QString& text);
    // The level went to the board's displays; the automatic baseband gain follows it.
    void rfLevelFollowed(const receiver::RfLevel& level);

  private:
    PanelHost& m_host;
    DebugPanel& m_debug;
    ExtraSettingsPanel& m_extra;
    ExternalDisplaysLink& m_displays;
    Elsewhere m_elsewhere;
    receiver::Readouts m_readouts;
    std::uint64_t m_cnMarginsRedone = 0;
    QLabel* NimNameTxt = nullptr;
    QLabel* FecTxt = nullptr;
    QLabel* InfoProgramTxt = nullptr;
    QProgressBar* GgVber = nullptr;
    QLabel* BitrateMoyenTxt = nullptr;
    QLabel* BitrateMaxTxt = nullptr;
    QLabel* BitrateMinTxt = nullptr;
    controls::TzScope* zScopeTSbitrate = nullptr;
    QLabel* TSbitrateTxt = nullptr;
    QLabel* TS_bitrateTxt = nullptr;
    QLabel* ByteReceivedTxt = nullptr;
    QLabel* Input_bitrateTxt = nullptr;
    QLabel* FormatTxt = nullptr;
    QLabel* largeurTxt = nullptr;
    QLabel* hauteurTxt = nullptr;
};

}  // namespace frontpanel
