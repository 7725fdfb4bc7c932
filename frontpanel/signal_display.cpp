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
    MeterNoise = new AngularGauge(QStringLiteral("MeterNoise"), QStringLiteral("C/N MER"), -5, 45,
                                  PanelInstruments);
    MeterNoise->setGeometry(8, 26, 90, 90);
    MeterLevel1 = new AngularGauge(QStringLiteral("MeterLevel1"), QStringLiteral("RF Power"), -100,
                                   0, PanelInstruments);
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
    std::uint16_t agc1Raw = 0;
    double agc1 = 0;
    if (rf.agc1Ok) {
        agc1Raw = rf.agc1Raw;
        PanelDebug->StAGC1Unit->setText(QString::number(agc1Raw));
        agc1 = Agc1LevelDb(rf.agc1Gain, state.NimType);
    }
    std::uint16_t agc2Raw = 0;
    double agc2 = 0;
    if (rf.agc2Ok) {
        agc2Raw = rf.agc2Raw;
        const std::uint32_t min2 = rf.agc2Min, max2 = rf.agc2Max;
        agc2 = std::nearbyint(rf.agc2Gain / 10.0);
        if (debugPanelVisible()) {
            PanelDebug->StGainAGC1->setText(
                platform::delphiFormat(QStringLiteral("%.1gdB"), {agc1}));
            PanelDebug->StAGC2Unit->setText(
                platform::delphiFormat(QStringLiteral("%d U"), {agc2Raw}));
            PanelDebug->StmaxAGC2unit->setText(
                platform::delphiFormat(QStringLiteral("%d U"), {max2}));
            PanelDebug->StminiAGC2unit->setText(
                platform::delphiFormat(QStringLiteral("%d U"), {min2}));
        }
        PanelDebug->StGainAGC2->setText(platform::delphiFormat(QStringLiteral("%.1gdB"), {agc2}));
    }
    const int level = RfLevelDbm(agc1Raw, agc1, agc2);
    StNiveaudBm->setText(platform::delphiFormat(QStringLiteral("%ddBm"), {level}));
    MeterLevel1->setValue(level);
    displayLevel(level);
    if (CboxBBgain->isChecked()) {
        TbarBaseBandGain->setValue(NextBasebandGain(state.NimType, agc1Raw, agc2Raw,
                                                    TbarBaseBandGain->value(), bbGainThresholds));
    }
}

void TfrmMain::AfficheCarrierLockSTV0903() {
    const receiver::TickReadings lock = tickReading(receiver::TickStep::CarrierLock);
    if (lock.ok(receiver::TickStep::CarrierLock)) {
        PanelCarrierLock->setValue(CarrierLockGauge(lock.ldi));
    }
}

void TfrmMain::AfficheMER() {
    const bool stv0910 = nim.isStv0910();
    const bool s2 = LiveStandard == 2 || DVBmodeRg->itemIndex() == 1;
    const bool fecKnown = readouts.Fec != kFecUnknown;
    std::uint16_t raw = 0;
    std::int32_t cnr = 0;
    auto noiseText = [&](const char* suffix) {
        PanelDebug->NoiseTxt->setText(platform::delphiFormat(
            QStringLiteral("%d U,CNR= %d dB") + QString::fromLatin1(suffix), {raw, cnr / 10}));
    };
    const receiver::TickReadings noise = tickReading(receiver::TickStep::CarrierToNoise);
    const bool measured = noise.ok(receiver::TickStep::CarrierToNoise);
    if (measured) {
        raw = noise.cnRaw;
        cnr = noise.cn;
    }
    if (s2) {
        if (stv0910) {
            if (measured) {
                CnrTenths = cnr;
                noiseText(" S2");
                MeterNoise->setMaximum(NoiseGaugeMax(cnr, MeterNoise->maximum()));
                StNoise->setText(NoiseTextS2Stv0910(cnr));
                MeterNoise->setValue(cnr / 10.0);
            }
        } else if (measured) {
            if (AGC2RefBar->value() == 87) {
                cnr = CorrectS2CnrRef87(cnr, ModcodType, tuning.SymbolRateSps);
            }
            CnrTenths = cnr;
            noiseText(" S2");
            StNoise->setText(NoiseTextS2(cnr));
            MeterNoise->setValue(cnr / 10.0);
        }
        if (fecKnown) {
            if (CnrTenths / 10.0 >= CnNeeded) {
                CNbadIcon->hide();
                ReportTxt->setText(MarginText(CnrTenths, CnNeeded));
                ReportTxt->show();
            } else {
                ReportTxt->hide();
                CNbadIcon->show();
            }
            CNmustbeTxt->show();
            CNneededTxt->show();
            GvberTxt->setText(QString::number(GgVber->value()) + QStringLiteral("%"));
            GvberTxt->show();
        } else {
            CNmustbeTxt->hide();
            CNneededTxt->hide();
            ReportTxt->hide();
            CNbadIcon->hide();
            GvberTxt->hide();
            GgVber->setValue(100);
        }
    } else {
        if (measured) {
            CnrTenths = cnr;
            noiseText("");
            StNoise->setText(stv0910 ? NoiseTextDvbsStv0910(cnr) : NoiseTextDvbs(cnr));
            MeterNoise->setValue(std::nearbyint(cnr / 10.0));
            MeterNoise->setMaximum(NoiseGaugeMax(cnr, MeterNoise->maximum()));
        }
        if (fecKnown) {
            if (CnrTenths / 10.0 < CnNeeded) {
                ReportTxt->hide();
                CNbadIcon->show();
                GvberTxt->setText(QString::number(GgVber->value()) + QStringLiteral("%"));
                GvberTxt->show();
            } else {
                CNbadIcon->hide();
                ReportTxt->setText(MarginText(CnrTenths, CnNeeded));
                ReportTxt->show();
            }
            CNmustbeTxt->show();
            CNneededTxt->show();
        } else {
            CNmustbeTxt->hide();
            CNneededTxt->hide();
            ReportTxt->hide();
            CNbadIcon->hide();
        }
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
        ExtraPanel->showFrameNoise(
            static_cast<std::uint16_t>(frame.noiseLow + 4 * frame.noiseHigh));
    }
}

void TfrmMain::AfficheCarrierDeviation() {
    const receiver::TickReadings carrier = tickReading(receiver::TickStep::CarrierOffset);
    if (carrier.ok(receiver::TickStep::CarrierOffset)) {
        std::int32_t khz = carrier.carrierOffsetKhz;
        khz = static_cast<std::int32_t>(demodulatorSenseKhz(state.NimType, khz));
        tuning.DeviationKhz = khz;
        if (debugPanelVisible()) {
            PanelDebug->DeviationTrouveeTxt->setText(QString::number(khz) + QStringLiteral(" kHz"));
        }
        const std::int64_t f =
            RealFrequencyKhz(khz, tuning.TunerFrequencyKhz, tuning.IfDemandedKhz,
                             state.PpmCalibration, tuning.LnbOffsetKhz, readouts.OffsetSubtracted);
        StFreqReal->setText(QString::number(f) + QStringLiteral(" kHz"));
    } else {
        PanelDebug->DeviationTrouveeTxt->setText(QStringLiteral("????"));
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
            PanelDebug->CFRinitTxt->setText(
                platform::delphiFormat(QStringLiteral("$%x*"), {*r.init}));
            if (!r.base) {
                return;
            }
            PanelDebug->CFRIBASEtxt->setText(
                platform::delphiFormat(QStringLiteral("$%x*"), {*r.base}));
            PanelDebug->DecalCFRTxt->setText(QString::number(r.initKhz) + QStringLiteral("kHz"));
            PanelDebug->decal2CFRtxt->setText(QString::number(r.baseKhz) + QStringLiteral("kHz"));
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
    if (CNchange->Tag == 1) {
        CNchange->setPressed(false);
        MeterNoise->setMaximum(45);
    } else {
        CNchange->setPressed(true);
        MeterNoise->setMaximum(15);
    }
}

}  // namespace frontpanel
