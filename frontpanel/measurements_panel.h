#pragma once
// The signal's measurements: the C/N, RF level and carrier-lock gauges with their texts, the
// real frequency, and the MER tone. Each setter keeps the value and shows it, so that what the
// report and the external displays take and what the user sees never differ.

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "receiver/measurements/measurements.h"

class QLabel;
class QWidget;

namespace controls {
class AngularGauge;
class PictureButton;
}  // namespace controls

namespace platform {
class WavePlayer;
}

namespace frontpanel {

class PanelHost;

class MeasurementsPanel : public QObject {
    Q_OBJECT

  public:
    // What the panel shows or reads on other panels' controls.
    struct Elsewhere {
        // Shows a VBER on the bit-error bar and gives what the bar kept.
        std::function<int(int)> vberBar;
        // The demodulator's AGC2 reference as its bar stands.
        std::function<int()> agc2Ref;
    };

    // Builds the gauges, texts and buttons on `instruments` and the real frequency on
    // `settings`.
    MeasurementsPanel(PanelHost& host, QWidget* instruments, QWidget* settings, Elsewhere elsewhere,
                      QObject* owner);
    // The timing-lock gauge, built with the register controls it lies among.
    void buildTimingLockGauge(QWidget* settings);
    ~MeasurementsPanel() override;

    const receiver::Measurements& shown() const { return m_shown; }
    // The sound output of the MER tone (ALSA unless a test gives another).
    void setWavePlayer(std::unique_ptr<platform::WavePlayer> player);

  public slots:
    void showAgc1Raw(std::uint16_t raw);
    void showRfLevel(int levelDbm);
    void showCarrierLockGauge(double value);
    void showCnText(const QString& text);
    void showCnGauge(double db);
    void showCnGaugeMax(double maxDb);
    // The last C/N in 0.1 dB, kept for the reports.
    void keepCnrTenths(std::int32_t tenths);
    // The bit-error gauge and the value the report and the C/N display take from it.
    void showVber(int percent);
    void showNoiseFrame(std::uint16_t value);
    void showRealFrequency(std::int64_t khz);
    void showBasebandGain(int db);
    // The C/N text bold while locked, struck out where it is not calibrated.
    void showCnLocked(bool locked);
    void showCnCalibrated(bool calibrated);
    // Nothing known while the demodulator does not answer; the kept values once it does.
    void showUnknown();
    void showKept();

    // The tick's read-outs of the level, the carrier lock, the noise and the equaliser.
    void AfficheRFlevelSTV0903();
    void AfficheCarrierLockSTV0903();
    void AfficheNoise();
    void AfficheEqualizer();
    void AfficheTimingLock();
    void AfficheCarrierDeviation();

    void PlaySound(std::int32_t merValue);
    // The tone on every third tick while the Sound button is down, from 2.0 dB up.
    void merToneStep();
    void btnSoundClick();
    void CNchangeClick();

  signals:
    // Shown where other panels show them.
    void agc1RawShown(std::uint16_t raw);
    void noiseFrameShown(std::uint16_t value);
    void basebandGainShown(int db);
    void equalizerTapsRead(const std::array<std::int32_t, 8>& taps);
    // The level step read the demodulator's AGC2 (its debug texts follow), then showed the
    // level.
    void agc2Read(const receiver::RfLevel& level, std::uint32_t agc2Max, std::uint32_t agc2Min);
    void rfLevelShown(const receiver::RfLevel& level);
    // The carrier's offset in kHz as the tick read it, or none when the read failed; then
    // the offset step is done.
    void carrierDeviationRead(std::optional<std::int32_t> khz);
    void carrierDeviationShown();
    // TMGLOCK as the tick read it.
    void timingLockRead(std::int32_t tmglock);

  private:
    PanelHost& m_host;
    Elsewhere m_elsewhere;
    receiver::Measurements m_shown;
    std::uint8_t MerToneTickCount = 0;
    std::unique_ptr<platform::WavePlayer> m_wavePlayer;
    controls::AngularGauge* MeterNoise;
    controls::AngularGauge* MeterLevel1;
    controls::AngularGauge* PanelCarrierLock;
    QLabel* StNoise;
    QLabel* StNiveaudBm;
    QLabel* StFreqReal;
    controls::PictureButton* BtnSound;
    controls::PictureButton* CNchange;
    controls::AngularGauge* TimingLock = nullptr;
};

}  // namespace frontpanel
