/*
 * Builds the signal gauges, texts and buttons, and keeps every value it shows in m_shown. Because
 * showUnknown never touches m_shown, showKept can put those values back later. Each Affiche method
 * asks the host for one tick step's reading. Most of them show or emit it only when that step
 * succeeded. The level step shows the level every time. merToneStep plays the MER tone through
 * PlaySound, based on the kept C/N. The C/N range button goes through the receiver core, which
 * calls back to set the gauge's maximum.
 */
#include "frontpanel/measurements_panel.h"

#include <QFont>
#include <QLabel>
#include <cmath>

#include "controls/angular_gauge.h"
#include "controls/picture_button.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/register_panel.h"
#include "platform/delphi_format.h"
#include "platform/sound/wave_player.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using namespace ::receiver;

MeasurementsPanel::MeasurementsPanel(PanelHost& host, QWidget* instruments, QWidget* settings,
                                     Elsewhere elsewhere, QObject* owner)
    : QObject(owner), m_host(host), m_elsewhere(std::move(elsewhere)) {
    setObjectName(QStringLiteral("MeasurementsPanel"));
    using controls::AngularGauge;
    MeterNoise = new AngularGauge(QStringLiteral("MeterNoise"), QStringLiteral("C/N MER"),
                                  kCnGaugeMinDb, kCnGaugeMaxDb, instruments);
    MeterNoise->setGeometry(8, 26, 90, 90);
    MeterLevel1 = new AngularGauge(QStringLiteral("MeterLevel1"), QStringLiteral("RF Power"),
                                   kRfGaugeMinDbm, kRfGaugeMaxDbm, instruments);
    MeterLevel1->setGeometry(102, 26, 90, 90);
    PanelCarrierLock = new AngularGauge(QStringLiteral("PanelCarrierLock"),
                                        QStringLiteral("Carrier Lock"), 0, 100, instruments);
    PanelCarrierLock->setGeometry(196, 26, 90, 90);
    // Labels are 110 pixels wide unless a width is given.
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    StNoise = text(instruments, "StNoise", 92, 121, 80);
    StNiveaudBm = text(instruments, "StNiveaudBm", 176, 121, 80);
    StFreqReal = text(settings, "StFreqReal", 790, 28, 90);
    BtnSound = new controls::PictureButton(QStringLiteral("BtnSound"),
                                           controls::PictureButton::Pictures::Orange,
                                           QStringLiteral("Sound"), instruments);
    BtnSound->setGeometry(8, 120, 50, 20);
    connect(BtnSound, &controls::PictureButton::clicked, this, &MeasurementsPanel::btnSoundClick);
    CNchange = new controls::PictureButton(QStringLiteral("CNchange"),
                                           controls::PictureButton::Pictures::OrangeCyan,
                                           QStringLiteral("v"), instruments);
    CNchange->setGeometry(62, 120, 24, 20);
    connect(CNchange, &controls::PictureButton::clicked, this, &MeasurementsPanel::CNchangeClick);
}

// Defined out of line because the header only declares WavePlayer, and the unique_ptr needs the
// complete type to delete it.
MeasurementsPanel::~MeasurementsPanel() = default;

void MeasurementsPanel::buildTimingLockGauge(QWidget* settings) {
    TimingLock = new controls::AngularGauge(QStringLiteral("TimingLock"), QStringLiteral("Timing"),
                                            0, 100, settings);
    TimingLock->setGeometry(8, 2, 100, 74);
}

// Replaces any earlier player. With no player set, PlaySound stays silent.
void MeasurementsPanel::setWavePlayer(std::unique_ptr<platform::WavePlayer> player) {
    m_wavePlayer = std::move(player);
}

void MeasurementsPanel::showAgc1Raw(std::uint16_t raw) {
    m_shown.Agc1Raw = raw;
    emit agc1RawShown(raw);
}

void MeasurementsPanel::showRfLevel(int levelDbm) {
    m_shown.RfLevelDbm = levelDbm;
    StNiveaudBm->setText(platform::delphiFormat(QStringLiteral("%ddBm"), {levelDbm}));
    MeterLevel1->setValue(levelDbm);
}

void MeasurementsPanel::showCarrierLockGauge(double value) {
    m_shown.CarrierLockGauge = value;
    PanelCarrierLock->setValue(value);
}

void MeasurementsPanel::showCnText(const QString& text) {
    m_shown.CnText = text;
    StNoise->setText(text);
}

void MeasurementsPanel::showCnGauge(double db) {
    m_shown.CnGaugeDb = db;
    MeterNoise->setValue(db);
}

void MeasurementsPanel::showCnGaugeMax(double maxDb) {
    m_shown.CnGaugeMaxDb = maxDb;
    MeterNoise->setMaximum(maxDb);
}

void MeasurementsPanel::keepCnrTenths(std::int32_t tenths) {
    m_shown.CnrTenths = tenths;
}

void MeasurementsPanel::showVber(int percent) {
    // The bar keeps its value when given one outside its range; so does the kept one.
    m_shown.VberPercent = m_elsewhere.vberBar(percent);
}

void MeasurementsPanel::showNoiseFrame(std::uint16_t value) {
    m_shown.NoiseFrame = value;
    emit noiseFrameShown(value);
}

void MeasurementsPanel::showRealFrequency(std::int64_t khz) {
    m_shown.RealFrequencyKhz = khz;
    StFreqReal->setText(QString::number(khz) + QStringLiteral(" kHz"));
}

void MeasurementsPanel::showBasebandGain(int db) {
    m_shown.BasebandGainDb = db;
    emit basebandGainShown(db);
}

void MeasurementsPanel::showCnLocked(bool locked) {
    // The font is read from the label, so the strike-out set by showCnCalibrated survives. Locked
    // gives bold without italics, unlocked gives italics without bold.
    QFont font = StNoise->font();
    font.setBold(locked);
    font.setItalic(!locked);
    StNoise->setFont(font);
}

void MeasurementsPanel::showCnCalibrated(bool calibrated) {
    // A C/N read at a reference it is not calibrated for is struck out.
    QFont font = StNoise->font();
    font.setStrikeOut(!calibrated);
    StNoise->setFont(font);
}

void MeasurementsPanel::showUnknown() {
    StNoise->setText(QStringLiteral("- - dB"));
    StNiveaudBm->setText(QStringLiteral("- - dBm"));
    StFreqReal->setText(QStringLiteral("- - - - kHz"));
    for (controls::AngularGauge* gauge : {MeterNoise, MeterLevel1, PanelCarrierLock}) {
        // Each gauge drops to its own minimum. m_shown keeps the real values for showKept.
        gauge->setValue(gauge->minimum());
    }
}

void MeasurementsPanel::showKept() {
    // Only the five values that showUnknown blanked are shown again. Each setter writes the same
    // value back into m_shown.
    showCnText(m_shown.CnText);
    showCnGauge(m_shown.CnGaugeDb);
    showRfLevel(m_shown.RfLevelDbm);
    showCarrierLockGauge(m_shown.CarrierLockGauge);
    showRealFrequency(m_shown.RealFrequencyKhz);
}

void MeasurementsPanel::AfficheRFlevelSTV0903() {
    const receiver::TickReadings rf = m_host.tickReading(receiver::TickStep::RfLevel);
    const receiver::RfLevel& level = rf.measured.rfLevel;
    // The raw AGC1 value is passed on only when its read worked. The level itself is shown and
    // emitted every time.
    if (rf.agc1Ok) {
        showAgc1Raw(level.agc1Raw);
    }
    if (rf.agc2Ok) {
        emit agc2Read(level, rf.agc2Max, rf.agc2Min);
    }
    showRfLevel(level.levelDbm);
    emit rfLevelShown(level);
}

void MeasurementsPanel::AfficheCarrierLockSTV0903() {
    const receiver::TickReadings lock = m_host.tickReading(receiver::TickStep::CarrierLock);
    if (lock.ok(receiver::TickStep::CarrierLock)) {
        showCarrierLockGauge(lock.measured.carrierLockGauge);
    }
}

void MeasurementsPanel::AfficheNoise() {
    const receiver::TickReadings frame = m_host.tickReading(receiver::TickStep::NoiseFrame);
    if (frame.ok(receiver::TickStep::NoiseFrame)) {
        showNoiseFrame(frame.measured.noiseFrame);
    }
}

void MeasurementsPanel::AfficheEqualizer() {
    // When the host does not offer this step, nothing is read at all.
    if (!m_host.panelStepOffered(receiver::TickStep::EqualizerTaps)) {
        return;
    }
    const receiver::TickReadings r = m_host.tickReading(receiver::TickStep::EqualizerTaps);
    if (!r.ok(receiver::TickStep::EqualizerTaps)) {
        return;
    }
    emit equalizerTapsRead(r.equalizerTaps);
}

void MeasurementsPanel::AfficheTimingLock() {
    const receiver::TickReadings timing = m_host.tickReading(receiver::TickStep::TimingLock);
    if (!timing.ok(receiver::TickStep::TimingLock)) {
        return;
    }
    const std::int32_t value = timing.timingLock;
    // The gauge shows a percentage worked out from TMGLOCK and the AGC2 reference as the bar
    // stands now. The signal carries the raw value.
    TimingLock->setValue(TimingLockPercent(value, m_elsewhere.agc2Ref()));
    emit timingLockRead(value);
}

void MeasurementsPanel::AfficheCarrierDeviation() {
    const receiver::TickReadings carrier = m_host.tickReading(receiver::TickStep::CarrierOffset);
    if (carrier.ok(receiver::TickStep::CarrierOffset)) {
        const receiver::CarrierDeviation& c = carrier.measured.deviation;
        // The host stores the deviation in the tuning state, so every later reader of the state
        // sees it.
        m_host.changeTuning(
            [khz = c.deviationKhz](receiver::TuningState& t) { t.DeviationKhz = khz; });
        emit carrierDeviationRead(c.deviationKhz);
        showRealFrequency(c.realFrequencyKhz);
    } else {
        // On a failed read the real frequency keeps its last text. carrierDeviationShown follows
        // in both cases.
        emit carrierDeviationRead(std::nullopt);
    }
    emit carrierDeviationShown();
}

void MeasurementsPanel::PlaySound(std::int32_t merValue) {
    // An 80 ms tone of amplitude 80, played before the tick goes on.
    if (const auto hz = MerTonePitchHz(merValue); hz && m_wavePlayer) {
        m_wavePlayer->playSync(MerToneImage(*hz, 80, 80));
    }
}

void MeasurementsPanel::merToneStep() {
    if (BtnSound->Tag == 1) {
        // The counter goes 0 to 1 to 2, and on the next tick it resets and the tone may play, so
        // one tick in three can sound.
        if (MerToneTickCount < 2) {
            ++MerToneTickCount;
        } else {
            MerToneTickCount = 0;
            // The C/N is passed in tenths of a dB, rounded. For example, 7.46 dB becomes 74.6 and
            // then 75. Below 2.0 dB the slot passes in silence.
            if (m_shown.CnGaugeDb >= 2.0) {
                PlaySound(static_cast<std::int32_t>(std::nearbyint(m_shown.CnGaugeDb * 10)));
            }
        }
    }
}

void MeasurementsPanel::btnSoundClick() {
    // The button is pressed when its Tag was 0 and released otherwise.
    BtnSound->setPressed(BtnSound->Tag == 0);
}

void MeasurementsPanel::CNchangeClick() {
    // The receiver works out the new range and the button's state from the current Tag.
    const receiver::CnRange range = receiver::CNchangeClick(CNchange->Tag);
    CNchange->setPressed(range.pressed);
    // The core's readings carry the range on from here.
    m_host.receiverCore().chooseCnRange(range.maxDb,
                                        [this, maxDb = range.maxDb] { showCnGaugeMax(maxDb); });
}

}  // namespace frontpanel
