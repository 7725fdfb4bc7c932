// Signal level, C/N (MER), noise, carrier offset and equaliser displays, and the MER tone.

#include <QFont>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;

// Builds the measurement panel and the settings-panel controls it reads from. The first callback
// sets the VBER bar and returns the value the bar holds afterwards, so the kept percentage always
// matches the bar. The second reads AGC2RefBar when called, not when passed in, so it must not run
// before the slider is created further down.
void TfrmMain::buildSignalControls() {
    m_measurements = new MeasurementsPanel(*this, PanelInstruments, PanelReglages,
                                           {[this](int percent) {
                                                GgVber->setValue(percent);
                                                return GgVber->value();
                                            },
                                            [this] { return AGC2RefBar->value(); }},
                                           this);
    // Routes the panel's signals to the widgets it does not own: the debug read-outs, the extra
    // settings panel and the tuner AGC text.
    connect(m_measurements, &MeasurementsPanel::agc1RawShown, this, [this](std::uint16_t raw) {
        PanelDebug->showText(DebugReadout::StAGC1Unit, QString::number(raw));
    });
    connect(m_measurements, &MeasurementsPanel::noiseFrameShown, ExtraPanel,
            &ExtraSettingsPanel::showFrameNoise);
    connect(m_measurements, &MeasurementsPanel::basebandGainShown, this,
            [this](int db) { m_tunerAgc->showBasebandGainText(db); });
    connect(m_measurements, &MeasurementsPanel::equalizerTapsRead, ExtraPanel,
            &ExtraSettingsPanel::showEqualizerTaps);
    connect(m_measurements, &MeasurementsPanel::agc2Read, this, &TfrmMain::showAgc2Read);
    connect(m_measurements, &MeasurementsPanel::rfLevelShown, this, &TfrmMain::followRfLevel);
    connect(m_measurements, &MeasurementsPanel::carrierDeviationRead, this,
            [this](std::optional<std::int32_t> khz) {
                if (!khz) {
                    PanelDebug->showText(DebugReadout::DeviationTrouveeTxt, QStringLiteral("????"));
                } else if (debugPanelVisible()) {
                    PanelDebug->showText(DebugReadout::DeviationTrouveeTxt,
                                         QString::number(*khz) + QStringLiteral(" kHz"));
                }
            });
    // Redraws the deviation limit and derotator settings only while they can be seen.
    connect(m_measurements, &MeasurementsPanel::carrierDeviationShown, this, [this] {
        if (debugPanelVisible()) {
            m_carrierLoop->AfficheCarrierDeviationLimit();
            m_carrierLoop->AfficheDerotatorConfig();
        }
    });
    connect(m_measurements, &MeasurementsPanel::timingLockRead, this, [this](std::int32_t value) {
        if (debugPanelVisible()) {
            registerPanel->showTimingLock(value);
        }
    });
    // Labels get a width of 110 unless a call gives another.
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    CboxBBgain = panelCheck(PanelReglages, "CboxBBgain", "Auto", 790, 48);
    AGC2RefBar = new QSlider(Qt::Horizontal, PanelReglages);
    AGC2RefBar->setObjectName(QStringLiteral("AGC2RefBar"));
    // The AGC2 reference runs from 0 to 255 and starts at 87.
    AGC2RefBar->setRange(0, 255);
    AGC2RefBar->setValue(87);
    AGC2RefBar->setGeometry(790, 70, 90, 16);
    StopNoiseChk = panelCheck(PanelInstruments, "StopNoiseChk", "Stop Noise", 606, 120);
    StopNoiseChk->setFixedWidth(84);
    // The byte-flow and stream texts the tick clears.
    ByteReceivedTxt = text(PanelInstruments, "ByteReceivedTxt", 810, 128, 126);
    Input_bitrateTxt = text(PanelInstruments, "Input_bitrateTxt", 810, 146, 126);
    FormatTxt = text(PanelReglages, "FormatTxt", 790, 90, 40);
    // Goes through showVideoFormat rather than setText, so the kept readout holds "?" too. It must
    // come after FormatTxt exists.
    showVideoFormat(QStringLiteral("?"));
    largeurTxt = text(PanelReglages, "largeurTxt", 830, 90, 50);
    hauteurTxt = text(PanelReglages, "hauteurTxt", 830, 110, 50);
    ClickPhoto = panelButton(PanelInstruments, "ClickPhoto", "Photo", 690, 116);
    // Stays disabled until other code enables it.
    ClickPhoto->setEnabled(false);
    m_measurements->setWavePlayer(platform::createAlsaWavePlayer());
}

// The AGC1 gain, raw AGC2 and AGC2 min/max are formatted only while the debug panel is visible.
// The AGC2 gain is written every time.
void TfrmMain::showAgc2Read(const receiver::RfLevel& level, std::uint32_t agc2Max,
                            std::uint32_t agc2Min) {
    if (debugPanelVisible()) {
        PanelDebug->showText(DebugReadout::StGainAGC1,
                             platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc1Db}));
        PanelDebug->showText(DebugReadout::StAGC2Unit,
                             platform::delphiFormat(QStringLiteral("%d U"), {level.agc2Raw}));
        PanelDebug->showText(DebugReadout::StmaxAGC2unit,
                             platform::delphiFormat(QStringLiteral("%d U"), {agc2Max}));
        PanelDebug->showText(DebugReadout::StminiAGC2unit,
                             platform::delphiFormat(QStringLiteral("%d U"), {agc2Min}));
    }
    PanelDebug->showText(DebugReadout::StGainAGC2,
                         platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc2Db}));
}

// With CboxBBgain ticked, each level reading moves the baseband gain slider one decision from its
// current value, using the NIM type, both AGC readings and the symbol-rate thresholds.
void TfrmMain::followRfLevel(const receiver::RfLevel& level) {
    m_displays->displayLevel(level.levelDbm);
    if (CboxBBgain->isChecked()) {
        TbarBaseBandGain->setValue(NextBasebandGain(state.NimType, level.agc1Raw, level.agc2Raw,
                                                    TbarBaseBandGain->value(),
                                                    m_symbolRate->basebandGainThresholds()));
    }
}

// Shows the C/N from this tick's carrier-to-noise step, then the margin, the VBER and the lock
// state.
void TfrmMain::AfficheMER() {
    const receiver::TickReadings noise = tickReading(receiver::TickStep::CarrierToNoise);
    receiver::CnDisplay cn = noise.measured.cn;
    // The margin compares with the code rate this tick's status display has just shown: the
    // core's, unless the window's display moved on since.
    const bool s2 = LiveStandard == 2 || fecPanel->dvbModeItem() == 1;
    // The code rate counts as known only when the shown FEC differs from kFecUnknown.
    const receiver::CnMarginInput now{
        cn.cnrTenths, s2, {readouts.Fec != kFecUnknown, fecDisplay->cnNeededDb()}};
    // decidedFor sets redone when the margin is worked out again here instead of taken from the
    // tick. Only redos on a shown tick are counted.
    bool redone = false;
    receiver::applyCnMargin(
        cn, receiver::decidedFor(noise.measured.cnMargin, now, &receiver::decideCnMargin, redone));
    if (redone && TickShown) {
        ++CnMarginsRedone;
    }

    // An unmeasured C/N leaves the text, gauge and debug text as they were. The margin below is
    // still shown.
    if (cn.measured) {
        m_measurements->keepCnrTenths(cn.cnrTenths);
        PanelDebug->showText(DebugReadout::NoiseTxt, cn.debugText);
        // A range chosen by hand since the tick was asked for shows through its own result.
        if (core->cnRangeCurrent(noise.measured)) {
            m_measurements->showCnGaugeMax(cn.gaugeMaxDb);
        }
        m_measurements->showCnText(cn.text);
        m_measurements->showCnGauge(cn.gaugeDb);
    }
    fecDisplay->showCnMargin(cn.margin, cn.marginText);
    // Shown repeats the kept VBER percentage. HiddenAndFull hides the text and sets the bar to
    // 100. Any other state leaves both alone.
    if (cn.vber == receiver::VberShown::Shown) {
        fecDisplay->showVberText(QString::number(m_measurements->shown().VberPercent) +
                                 QStringLiteral("%"));
    } else if (cn.vber == receiver::VberShown::HiddenAndFull) {
        fecDisplay->hideVberText();
        m_measurements->showVber(100);
    }
    m_measurements->showCnLocked(levels.signalLocked());
    m_displays->displayMer();
}

// Reads the derotator's init and base values through the core, then returns a closure that writes
// them to the debug panel. stv0910 is taken beforehand so the read does not touch nim.
void TfrmMain::AfficheDerotCarrierOffsetInit() {
    const bool stv0910 = nim.isStv0910();
    coreRead([this, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, r = receiver::readDerotatorInit(d, stv0910)] {
            // No init value means nothing is shown. With an init but no base, only CFRinitTxt
            // changes and the three others keep their old text.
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

}  // namespace frontpanel
