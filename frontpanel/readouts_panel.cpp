/*
 * Builds the receiver's readout labels on the instrument, decoding and settings pages: NIM name,
 * FEC, program info, video format and size, bitrates with their scope, and the VBER gauge. It also
 * keeps each value shown in m_readouts so later code can reread it. Each build method must run
 * before the show methods that write to the labels it creates. Some readouts are passed on as
 * well: the standard to the receiver core and the standardShown signal, and the RF level to the
 * external displays and rfLevelFollowed. AfficheMER combines the core's carrier-to-noise tick
 * reading with the FEC display's needed C/N to update the measurement and FEC panels.
 * AfficheDerotCarrierOffsetInit reads derotator registers through the host and shows them on the
 * debug panel.
 */
#include "frontpanel/readouts_panel.h"

#include <QLabel>
#include <QProgressBar>

#include "boardlink/stv09xx_driver.h"
#include "controls/scope.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/external_displays_link.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/fec_display_panel.h"
#include "frontpanel/measurements_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/measurements/signal_logic.h"
#include "receiver/measurements/status_steps.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// Colour both TS bitrate texts take while under the limit. Otherwise they go back to 0xFFFFFF and
// 0xFFFF00, the same colours clearBitrateTexts sets.
constexpr std::uint32_t kUnderLimitColour = 0x7FFF;

QLabel* text(QWidget* parent, const char* name, int left, int top, int width = 110) {
    return panelLabel(parent, name, left, top, width);
}

}  // namespace

ReadoutsPanel::ReadoutsPanel(PanelHost& host, DebugPanel& debug, ExtraSettingsPanel& extra,
                             ExternalDisplaysLink& displays, Elsewhere elsewhere, QObject* owner)
    : QObject(owner),
      m_host(host),
      m_debug(debug),
      m_extra(extra),
      m_displays(displays),
      m_elsewhere(std::move(elsewhere)) {
    setObjectName(QStringLiteral("ReadoutsPanel"));
}

void ReadoutsPanel::buildNimName(QWidget* decoding) {
    NimNameTxt = new QLabel(decoding);
    NimNameTxt->setObjectName(QStringLiteral("NimNameTxt"));
    NimNameTxt->setGeometry(8, 4, 164, 18);
}

void ReadoutsPanel::buildFecText(QWidget* instruments) {
    FecTxt = text(instruments, "FecTxt", 360, 4, 150);
}

void ReadoutsPanel::buildInfoProgram(QWidget* instruments) {
    InfoProgramTxt = text(instruments, "InfoProgramTxt", 360, 40);
}

void ReadoutsPanel::buildVberGauge(QWidget* instruments) {
    GgVber = new QProgressBar(instruments);
    GgVber->setObjectName(QStringLiteral("GgVber"));
    // The gauge runs 0..100 and starts full.
    GgVber->setRange(0, 100);
    GgVber->setValue(100);
    GgVber->setTextVisible(false);
    GgVber->setGeometry(606, 84, 84, 14);
}

void ReadoutsPanel::buildBitrateTexts(QWidget* instruments) {
    BitrateMoyenTxt = text(instruments, "BitrateMoyenTxt", 810, 22, 60);
    BitrateMaxTxt = text(instruments, "BitrateMaxTxt", 874, 22, 60);
    BitrateMinTxt = text(instruments, "BitrateMinTxt", 874, 110, 60);
    zScopeTSbitrate = new controls::TzScope(QStringLiteral("zScopeTSbitrate"), instruments);
    zScopeTSbitrate->setGeometry(810, 42, 126, 66);
    // These scope limits hold only until showModcodBitrateScale sets a range from the average
    // bitrate.
    zScopeTSbitrate->setMax(5000);
    zScopeTSbitrate->setGridYstep(250);
    zScopeTSbitrate->setBeam1Color(controls::kClYellow);
    zScopeTSbitrate->setBeam2Color(controls::kClSilver);
    zScopeTSbitrate->setAutoPush(true);
    TSbitrateTxt = text(instruments, "TSbitrateTxt", 690, 76, 116);
    TS_bitrateTxt = text(instruments, "TS_bitrateTxt", 690, 94, 116);
}

void ReadoutsPanel::buildStreamTexts(QWidget* instruments, QWidget* settings) {
    // The byte-flow and stream texts the tick clears.
    ByteReceivedTxt = text(instruments, "ByteReceivedTxt", 810, 128, 126);
    Input_bitrateTxt = text(instruments, "Input_bitrateTxt", 810, 146, 126);
    FormatTxt = text(settings, "FormatTxt", 790, 90, 40);
    // This must come after FormatTxt is created, because showVideoFormat writes to it.
    showVideoFormat(QStringLiteral("?"));
    largeurTxt = text(settings, "largeurTxt", 830, 90, 50);
    hauteurTxt = text(settings, "hauteurTxt", 830, 110, 50);
}

void ReadoutsPanel::showStandard(int standard, const QString& text) {
    m_readouts.Standard = standard;
    m_readouts.StandardText = text;
    // The core's ticks read the standard shown.
    m_host.receiverCore().setLiveStandard(standard);
    emit standardShown(text);
}

void ReadoutsPanel::showFec(const QString& text) {
    m_readouts.Fec = text;
    FecTxt->setText(text);
}

void ReadoutsPanel::showInfoProgram(const QString& text) {
    m_readouts.InfoProgram = text;
    InfoProgramTxt->setText(text);
}

void ReadoutsPanel::showVideoFormat(const QString& text) {
    m_readouts.VideoFormat = text;
    FormatTxt->setText(text);
}

void ReadoutsPanel::showVideoWidth(const QString& text) {
    m_readouts.VideoWidth = text;
    largeurTxt->setText(text);
}

void ReadoutsPanel::showVideoHeight(const QString& text) {
    m_readouts.VideoHeight = text;
    hauteurTxt->setText(text);
}

void ReadoutsPanel::showTsBitrate(const QString& text) {
    m_readouts.TsBitrateText = text;
    TSbitrateTxt->setText(text);
}

void ReadoutsPanel::showInputBitrate(const QString& text) {
    m_readouts.InputBitrateText = text;
    Input_bitrateTxt->setText(text);
}

void ReadoutsPanel::showNimName(const QString& text) {
    m_readouts.NimName = text;
    NimNameTxt->setText(text);
}

void ReadoutsPanel::showFecUnknown() {
    // Only the label changes, not m_readouts.Fec. That lets showFecKept put the last kept code
    // rate back, and lets AfficheMER still treat it as known.
    FecTxt->setText(receiver::kFecUnknown);
}

void ReadoutsPanel::showFecKept() {
    FecTxt->setText(m_readouts.Fec);
}

void ReadoutsPanel::keepOffsetSubtracted(bool subtracted) {
    m_readouts.OffsetSubtracted = subtracted;
}

void ReadoutsPanel::keepErrorCount(int counter, const QString& shown) {
    // The counter number is 1-based: counter 1 fills ErrorCounts[0].
    m_readouts.ErrorCounts[std::size_t(counter - 1)] = shown;
}

void ReadoutsPanel::showAverageBitrate(double kbps) {
    m_readouts.AverageBitrateKbps = averageBitrateKbpsFor(kbps);
    // The label shows the converted value stored in m_readouts, which showModcodBitrateScale later
    // reads, rather than the raw kbps argument.
    BitrateMoyenTxt->setText(QString::number(m_readouts.AverageBitrateKbps));
}

void ReadoutsPanel::showModcodBitrateScale() {
    const int m = m_readouts.AverageBitrateKbps;
    // The scope's max, min and grid step, and the max/min labels, all come from the average
    // bitrate kept by showAverageBitrate.
    const BitrateScopeRange range = ScopeRangeFor(m);
    zScopeTSbitrate->setShowBeam2(false);
    zScopeTSbitrate->setMax(range.Max);
    zScopeTSbitrate->setMin(range.Min);
    BitrateMaxTxt->setText(QString::number(range.Max));
    BitrateMinTxt->setText(QString::number(range.Min));
    zScopeTSbitrate->setGridYstep(range.GridYstep);
    // Unless the extra settings refresh the MODCOD, the average is written once per pixel column
    // of the scope's width. With auto-push on, this fills the whole trace with that flat value.
    if (!m_extra.refreshModcod()) {
        for (int x = 0; x < zScopeTSbitrate->width(); ++x) {
            zScopeTSbitrate->setChannel1(m);
        }
    }
}

void ReadoutsPanel::showUnderLimit(bool under) {
    setTextColour(TSbitrateTxt, under ? kUnderLimitColour : 0xFFFFFF);
    setTextColour(TS_bitrateTxt, under ? kUnderLimitColour : 0xFFFF00);
}

void ReadoutsPanel::showTsBitrateLow(bool low) {
    setTextColour(TSbitrateTxt, low ? 0xF0CAA6 : 0xFFFFFF);
}

void ReadoutsPanel::clearBitrateTexts() {
    ByteReceivedTxt->setText(QStringLiteral("-----kb/s"));
    showInputBitrate(QStringLiteral("-----kb/s"));
    TS_bitrateTxt->setText(QStringLiteral("-----kb/s"));
    setTextColour(TS_bitrateTxt, 0xFFFF00);
    showTsBitrate(QStringLiteral("- - - - - - - - kb/s"));
    setTextColour(TSbitrateTxt, 0xFFFFFF);
}

int ReadoutsPanel::showVberBar(int percent) {
    GgVber->setValue(percent);
    // QProgressBar ignores values outside 0..100, so this returns what the bar actually holds,
    // which is the previous value in that case.
    return GgVber->value();
}

void ReadoutsPanel::revealVberBar() {
    GgVber->show();
}

void ReadoutsPanel::enableVberBar() {
    GgVber->setEnabled(true);
}

void ReadoutsPanel::showAgc2Read(const receiver::RfLevel& level, std::uint32_t agc2Max,
                                 std::uint32_t agc2Min) {
    // The AGC1 gain and the three raw AGC2 values are formatted only while the debug panel is
    // shown. The AGC2 gain below is written every time.
    if (m_debug.shown()) {
        m_debug.showText(DebugReadout::StGainAGC1,
                         platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc1Db}));
        m_debug.showText(DebugReadout::StAGC2Unit,
                         platform::delphiFormat(QStringLiteral("%d U"), {level.agc2Raw}));
        m_debug.showText(DebugReadout::StmaxAGC2unit,
                         platform::delphiFormat(QStringLiteral("%d U"), {agc2Max}));
        m_debug.showText(DebugReadout::StminiAGC2unit,
                         platform::delphiFormat(QStringLiteral("%d U"), {agc2Min}));
    }
    m_debug.showText(DebugReadout::StGainAGC2,
                     platform::delphiFormat(QStringLiteral("%.1gdB"), {level.agc2Db}));
}

void ReadoutsPanel::followRfLevel(const receiver::RfLevel& level) {
    m_displays.displayLevel(level.levelDbm);
    emit rfLevelFollowed(level);
}

void ReadoutsPanel::AfficheMER() {
    const receiver::TickReadings noise = m_host.tickReading(receiver::TickStep::CarrierToNoise);
    receiver::CnDisplay cn = noise.measured.cn;
    FecDisplayPanel& fecDisplay = m_elsewhere.fecDisplay();
    MeasurementsPanel& measurements = m_elsewhere.measurements();
    // The margin compares with the code rate this tick's status display has just shown: the
    // core's, unless the window's display moved on since.
    const bool s2 = liveStandard() == 2 || m_elsewhere.dvbModeItem() == 1;
    const receiver::CnMarginInput now{
        cn.cnrTenths, s2, {m_readouts.Fec != kFecUnknown, fecDisplay.cnNeededDb()}};
    bool redone = false;
    // decidedFor picks between the tick's own margin and decideCnMargin applied to the current
    // input, and reports through redone. Redone margins are counted only while the host has a
    // shown tick.
    receiver::applyCnMargin(
        cn, receiver::decidedFor(noise.measured.cnMargin, now, &receiver::decideCnMargin, redone));
    if (redone && m_host.shownTick() != nullptr) {
        ++m_cnMarginsRedone;
    }

    // The C/N text, gauge and gauge maximum change only when the tick measured C/N. The margin and
    // VBER handling below run either way.
    if (cn.measured) {
        measurements.keepCnrTenths(cn.cnrTenths);
        m_debug.showText(DebugReadout::NoiseTxt, cn.debugText);
        // A range chosen by hand since the tick was asked for shows through its own result.
        if (m_host.receiverCore().cnRangeCurrent(noise.measured)) {
            measurements.showCnGaugeMax(cn.gaugeMaxDb);
        }
        measurements.showCnText(cn.text);
        measurements.showCnGauge(cn.gaugeDb);
    }
    fecDisplay.showCnMargin(cn.margin, cn.marginText);
    // When the VBER is shown, its text is the percentage the measurements panel last showed.
    // HiddenAndFull hides the text and fills the gauge to 100. Any other state leaves both as they
    // are.
    if (cn.vber == receiver::VberShown::Shown) {
        fecDisplay.showVberText(QString::number(measurements.shown().VberPercent) +
                                QStringLiteral("%"));
    } else if (cn.vber == receiver::VberShown::HiddenAndFull) {
        fecDisplay.hideVberText();
        measurements.showVber(100);
    }
    measurements.showCnLocked(m_host.lockLevels().signalLocked());
    m_displays.displayMer();
}

void ReadoutsPanel::AfficheDerotCarrierOffsetInit() {
    const bool stv0910 = m_host.nimProfile().isStv0910();
    // The NIM profile is read before the call and captured by value. The register read happens in
    // the lambda given the driver, and the labels are written only by the function it returns.
    m_host.coreRead([this, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, r = receiver::readDerotatorInit(d, stv0910)] {
            // Without an initial value nothing is shown. With an initial value but no base, only
            // CFRinitTxt is written, and the base and both kHz offsets keep their old text.
            if (!r.init) {
                return;
            }
            m_debug.showText(DebugReadout::CFRinitTxt,
                             platform::delphiFormat(QStringLiteral("$%x*"), {*r.init}));
            if (!r.base) {
                return;
            }
            m_debug.showText(DebugReadout::CFRIBASEtxt,
                             platform::delphiFormat(QStringLiteral("$%x*"), {*r.base}));
            m_debug.showText(DebugReadout::DecalCFRTxt,
                             QString::number(r.initKhz) + QStringLiteral("kHz"));
            m_debug.showText(DebugReadout::decal2CFRtxt,
                             QString::number(r.baseKhz) + QStringLiteral("kHz"));
        };
    });
}

}  // namespace frontpanel
