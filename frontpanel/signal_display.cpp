// Signal level, C/N (MER), noise, carrier offset and equaliser displays, and the MER tone.

#include <QFont>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/signal_logic.h"
#include "receiver/status_steps.h"
#include "receiver/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;

void TfrmMain::buildSignalControls() {
    using controls::AngularGauge;
    MeterNoise = new AngularGauge(QStringLiteral("MeterNoise"), QStringLiteral("C/N MER"),
                                  kCnGaugeMinDb, kCnGaugeMaxDb, PanelInstruments);
    MeterNoise->setGeometry(8, 26, 90, 90);
    MeterLevel1 = new AngularGauge(QStringLiteral("MeterLevel1"), QStringLiteral("RF Power"),
                                   kRfGaugeMinDbm, kRfGaugeMaxDbm, PanelInstruments);
    MeterLevel1->setGeometry(102, 26, 90, 90);
    PanelCarrierLock = new AngularGauge(QStringLiteral("PanelCarrierLock"),
                                        QStringLiteral("Carrier Lock"), 0, 100, PanelInstruments);
    PanelCarrierLock->setGeometry(196, 26, 90, 90);
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    StNoise = text(PanelInstruments, "StNoise", 92, 121, 80);
    StNiveaudBm = text(PanelInstruments, "StNiveaudBm", 176, 121, 80);
    StFreqReal = text(PanelReglages, "StFreqReal", 790, 28, 90);
    BtnSound = new controls::PictureButton(QStringLiteral("BtnSound"),
                                           controls::PictureButton::Pictures::Orange,
                                           QStringLiteral("Sound"), PanelInstruments);
    BtnSound->setGeometry(8, 120, 50, 20);
    connect(BtnSound, &controls::PictureButton::clicked, this, &TfrmMain::btnSoundClick);
    CNchange = new controls::PictureButton(QStringLiteral("CNchange"),
                                           controls::PictureButton::Pictures::OrangeCyan,
                                           QStringLiteral("v"), PanelInstruments);
    CNchange->setGeometry(62, 120, 24, 20);
    connect(CNchange, &controls::PictureButton::clicked, this, &TfrmMain::CNchangeClick);
    CboxBBgain = panelCheck(PanelReglages, "CboxBBgain", "Auto", 790, 48);
    AGC2RefBar = new QSlider(Qt::Horizontal, PanelReglages);
    AGC2RefBar->setObjectName(QStringLiteral("AGC2RefBar"));
    AGC2RefBar->setRange(0, 255);
    AGC2RefBar->setValue(87);
    AGC2RefBar->setGeometry(790, 70, 90, 16);
    StopNoiseChk = panelCheck(PanelInstruments, "StopNoiseChk", "Stop Noise", 606, 120);
    StopNoiseChk->setFixedWidth(84);
    // The byte-flow and stream texts the tick clears.
    ByteReceivedTxt = text(PanelInstruments, "ByteReceivedTxt", 810, 128, 126);
    Input_bitrateTxt = text(PanelInstruments, "Input_bitrateTxt", 810, 146, 126);
    NullPacketsPourcentMoyenTxt = text(PanelDecodage, "NullPacketsPourcentMoyenTxt", 8, 530, 36);
    VideoPacketsPourcentMoyenTxt = text(PanelDecodage, "VideoPacketsPourcentMoyenTxt", 46, 530, 36);
    AudioPacketsPourcentMoyenTxt = text(PanelDecodage, "AudioPacketsPourcentMoyenTxt", 84, 530, 36);
    VideoPacketsBitrateTxt = text(PanelDecodage, "VideoPacketsBitrateTxt", 8, 548, 80);
    AudioPacketsBitrateTxt = text(PanelDecodage, "AudioPacketsBitrateTxt", 92, 548, 80);
    FormatTxt = text(PanelReglages, "FormatTxt", 790, 90, 40);
    showVideoFormat(QStringLiteral("?"));
    largeurTxt = text(PanelReglages, "largeurTxt", 830, 90, 50);
    hauteurTxt = text(PanelReglages, "hauteurTxt", 830, 110, 50);
    ClickPhoto = panelButton(PanelInstruments, "ClickPhoto", "Photo", 690, 116);
    ClickPhoto->setEnabled(false);
    m_wavePlayer = platform::createAlsaWavePlayer();
}

void TfrmMain::setWavePlayer(std::unique_ptr<platform::WavePlayer> player) {
    m_wavePlayer = std::move(player);
}

void TfrmMain::AfficheRFlevelSTV0903() {
    const receiver::TickReadings rf = tickReading(receiver::TickStep::RfLevel);
    const receiver::RfLevel& level = rf.measured.rfLevel;
    if (rf.agc1Ok) {
        showAgc1Raw(level.agc1Raw);
    }
    if (rf.agc2Ok) {
        if (debugPanelVisible()) {
            PanelDebug->showText(DebugReadout::StGainAGC1,
                                 platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc1Db}));
            PanelDebug->showText(DebugReadout::StAGC2Unit,
                                 platform::delphiFormat(QStringLiteral("%d U"), {level.agc2Raw}));
            PanelDebug->showText(DebugReadout::StmaxAGC2unit,
                                 platform::delphiFormat(QStringLiteral("%d U"), {rf.agc2Max}));
            PanelDebug->showText(DebugReadout::StminiAGC2unit,
                                 platform::delphiFormat(QStringLiteral("%d U"), {rf.agc2Min}));
        }
        PanelDebug->showText(DebugReadout::StGainAGC2,
                             platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc2Db}));
    }
    showRfLevel(level.levelDbm);
    displayLevel(level.levelDbm);
    if (CboxBBgain->isChecked()) {
        TbarBaseBandGain->setValue(NextBasebandGain(state.NimType, level.agc1Raw, level.agc2Raw,
                                                    TbarBaseBandGain->value(), bbGainThresholds));
    }
}

void TfrmMain::AfficheCarrierLockSTV0903() {
    const receiver::TickReadings lock = tickReading(receiver::TickStep::CarrierLock);
    if (lock.ok(receiver::TickStep::CarrierLock)) {
        showCarrierLockGauge(lock.measured.carrierLockGauge);
    }
}

void TfrmMain::AfficheMER() {
    const receiver::TickReadings noise = tickReading(receiver::TickStep::CarrierToNoise);
    receiver::CnDisplay cn = noise.measured.cn;
    // The margin compares with the code rate this tick's status display has just shown: the
    // core's, unless the window's display moved on since.
    const bool s2 = LiveStandard == 2 || fecPanel->dvbModeItem() == 1;
    const receiver::CnMarginInput now{
        cn.cnrTenths, s2, {readouts.Fec != kFecUnknown, fecDisplay->cnNeededDb()}};
    bool redone = false;
    receiver::applyCnMargin(
        cn, receiver::decidedFor(noise.measured.cnMargin, now, &receiver::decideCnMargin, redone));
    if (redone && TickShown) {
        ++CnMarginsRedone;
    }

    if (cn.measured) {
        measurements.CnrTenths = cn.cnrTenths;
        PanelDebug->showText(DebugReadout::NoiseTxt, cn.debugText);
        // A range chosen by hand since the tick was asked for shows through its own result.
        if (core->cnRangeCurrent(noise.measured)) {
            showCnGaugeMax(cn.gaugeMaxDb);
        }
        showCnText(cn.text);
        showCnGauge(cn.gaugeDb);
    }
    fecDisplay->showCnMargin(cn.margin, cn.marginText);
    if (cn.vber == receiver::VberShown::Shown) {
        fecDisplay->showVberText(QString::number(measurements.VberPercent) + QStringLiteral("%"));
    } else if (cn.vber == receiver::VberShown::HiddenAndFull) {
        fecDisplay->hideVberText();
        showVber(100);
    }
    QFont font = StNoise->font();
    const bool locked = levels.signalLocked();
    font.setBold(locked);
    font.setItalic(!locked);
    StNoise->setFont(font);
    displayMer();
}

void TfrmMain::AfficheNoise() {
    const receiver::TickReadings frame = tickReading(receiver::TickStep::NoiseFrame);
    if (frame.ok(receiver::TickStep::NoiseFrame)) {
        showNoiseFrame(frame.measured.noiseFrame);
    }
}

void TfrmMain::AfficheCarrierDeviation() {
    const receiver::TickReadings carrier = tickReading(receiver::TickStep::CarrierOffset);
    if (carrier.ok(receiver::TickStep::CarrierOffset)) {
        const receiver::CarrierDeviation& c = carrier.measured.deviation;
        changeTuning([khz = c.deviationKhz](TuningState& t) { t.DeviationKhz = khz; });
        if (debugPanelVisible()) {
            PanelDebug->showText(DebugReadout::DeviationTrouveeTxt,
                                 QString::number(c.deviationKhz) + QStringLiteral(" kHz"));
        }
        showRealFrequency(c.realFrequencyKhz);
    } else {
        PanelDebug->showText(DebugReadout::DeviationTrouveeTxt, QStringLiteral("????"));
    }
    if (debugPanelVisible()) {
        AfficheCarrierDeviationLimit();
        AfficheDerotatorConfig();
    }
}

void TfrmMain::AfficheDerotCarrierOffsetInit() {
    const bool stv0910 = nim.isStv0910();
    coreRead([this, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, r = receiver::readDerotatorInit(d, stv0910)] {
            if (!r.init) {
                return;
            }
            PanelDebug->showText(DebugReadout::CFRinitTxt,
                                 platform::delphiFormat(QStringLiteral("$%x*"), {*r.init}));
            if (!r.base) {
                return;
            }
            PanelDebug->showText(DebugReadout::CFRIBASEtxt,
                                 platform::delphiFormat(QStringLiteral("$%x*"), {*r.base}));
            PanelDebug->showText(DebugReadout::DecalCFRTxt,
                                 QString::number(r.initKhz) + QStringLiteral("kHz"));
            PanelDebug->showText(DebugReadout::decal2CFRtxt,
                                 QString::number(r.baseKhz) + QStringLiteral("kHz"));
        };
    });
}

void TfrmMain::AfficheEqualizer() {
    if (!panelStepOffered(receiver::TickStep::EqualizerTaps)) {
        return;
    }
    const receiver::TickReadings r = tickReading(receiver::TickStep::EqualizerTaps);
    if (!r.ok(receiver::TickStep::EqualizerTaps)) {
        return;
    }
    ExtraPanel->showEqualizerTaps(r.equalizerTaps);
}

void TfrmMain::PlaySound(std::int32_t merValue) {
    // An 80 ms tone of amplitude 80, played before the tick goes on.
    if (const auto hz = MerTonePitchHz(merValue); hz && m_wavePlayer) {
        m_wavePlayer->playSync(MerToneImage(*hz, 80, 80));
    }
}

void TfrmMain::btnSoundClick() {
    BtnSound->setPressed(BtnSound->Tag == 0);
}

void TfrmMain::CNchangeClick() {
    const receiver::CnRange range = receiver::CNchangeClick(CNchange->Tag);
    CNchange->setPressed(range.pressed);
    // The core's readings carry the range on from here.
    core->chooseCnRange(range.maxDb, [this, maxDb = range.maxDb] { showCnGaugeMax(maxDb); });
}

}  // namespace frontpanel
