// The FEC controls built on the window and the FEC display wired to it, with the TS rate scope
// a MODCOD shown moves and the symbol rate read back.

#include <QProgressBar>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

constexpr std::uint32_t kUnderLimitColour = 0x7FFF;

}  // namespace

void TfrmMain::buildFecControls() {
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    fecPanel = new FecPanel(
        m_link, frames.PanelReglages, *frames.PanelDebug,
        [this] { return LowSRcheck->isChecked(); }, this);
    InfoProgramTxt = text(frames.PanelInstruments, "InfoProgramTxt", 360, 40);

    fecDisplay = new FecDisplayPanel(
        m_link, frames.PanelInstruments, *fecPanel, *frames.PanelDebug,
        {[this] { return TSdisplayModeRg->itemIndex(); },
         [this] { return m_tick->tickPeriod().AverageTickPeriodMs; },
         [this] { return LowSRcheck->isChecked(); }, [this] { return m_tick->demodNotAnswering(); },
         [this] { return optimizeChk->isChecked(); }, [this] { return m_reader->demodStandard(); },
         [this] { return receiver::lockedSymbolRateKs(SymbolRateFoundSps, SymbolRateOffsetSps); }},
        {config, adjust, tsRate, *frames.ExtraPanel}, this);
    connect(fecDisplay, &FecDisplayPanel::fecShown, this, &TfrmMain::showFec);
    connect(fecDisplay, &FecDisplayPanel::lockDecisionRedone, this,
            [this] { m_tick->countLockDecisionRedone(); });
    connect(fecDisplay, &FecDisplayPanel::computedBitrateShown, this, [this](double kbps) {
        readouts.AverageBitrateKbps = averageBitrateKbpsFor(kbps);
        BitrateMoyenTxt->setText(QString::number(readouts.AverageBitrateKbps));
    });
    connect(fecDisplay, &FecDisplayPanel::modcodBitrateShown, this,
            &TfrmMain::showModcodBitrateScale);
    connect(fecDisplay, &FecDisplayPanel::underLimitChanged, this, [this](bool under) {
        setTextColour(TSbitrateTxt, under ? kUnderLimitColour : 0xFFFFFF);
        setTextColour(TS_bitrateTxt, under ? kUnderLimitColour : 0xFFFF00);
    });
    connect(fecDisplay, &FecDisplayPanel::errorCountShown, this,
            [this](int counter, const QString& shown) {
                readouts.ErrorCounts[std::size_t(counter - 1)] = shown;
            });
    connect(fecDisplay, &FecDisplayPanel::vberShown, this,
            [this](int percent) { m_measurements->showVber(percent); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeShown, this, [this] { GgVber->show(); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeEnabled, this,
            [this] { GgVber->setEnabled(true); });
    connect(fecDisplay, &FecDisplayPanel::vberCaptionChosen, this,
            [this](const QString& caption) { m_lockStatus->showVberCaption(caption); });
    GgVber = new QProgressBar(frames.PanelInstruments);
    GgVber->setObjectName(QStringLiteral("GgVber"));
    GgVber->setRange(0, 100);
    GgVber->setValue(100);
    GgVber->setTextVisible(false);
    GgVber->setGeometry(606, 84, 84, 14);
    fecDisplay->buildErrorTexts();
    BitrateMoyenTxt = text(frames.PanelInstruments, "BitrateMoyenTxt", 810, 22, 60);
    BitrateMaxTxt = text(frames.PanelInstruments, "BitrateMaxTxt", 874, 22, 60);
    BitrateMinTxt = text(frames.PanelInstruments, "BitrateMinTxt", 874, 110, 60);
    zScopeTSbitrate =
        new controls::TzScope(QStringLiteral("zScopeTSbitrate"), frames.PanelInstruments);
    zScopeTSbitrate->setGeometry(810, 42, 126, 66);
    zScopeTSbitrate->setMax(5000);
    zScopeTSbitrate->setGridYstep(250);
    zScopeTSbitrate->setBeam1Color(controls::kClYellow);
    zScopeTSbitrate->setBeam2Color(controls::kClSilver);
    zScopeTSbitrate->setAutoPush(true);
    TSbitrateTxt = text(frames.PanelInstruments, "TSbitrateTxt", 690, 76, 116);
    TS_bitrateTxt = text(frames.PanelInstruments, "TS_bitrateTxt", 690, 94, 116);
    fecDisplay->buildUnderLimitText();
    optimizeChk = panelCheck(frames.PanelReglages, "optimizeChk", "optimize", 790, 300);
    optimizeChk->hide();
    TSdisplayModeRg = new RadioGroup(QStringLiteral("TSdisplayModeRg"), QStringLiteral("TS from"),
                                     {"16USB", "8USB", "2USB", "Demod"}, frames.PanelReglages, 0);
    TSdisplayModeRg->setGeometry(790, 330, 90, 100);
    TSdisplayModeRg->onClick = [this] { m_tsStatistics->TSdisplayModeRgClick(); };

    connect(frames.PanelDebug, &DebugPanel::errorCountingChosen, fecDisplay,
            &FecDisplayPanel::SetErrorTypeControl);

    // The loop-coefficient bars the MODCOD optimisation moves (their own handlers come with
    // the carrier-loop settings).

    // Debug read-outs.
    fecPanel->buildDelineatorControls();

    stSRlu = text(frames.PanelReglages, "stSRlu", 700, 8, 90);
    SRtrouveTxt = text(frames.PanelReglages, "SRtrouveTxt", 700, 28, 90);
    CarrierWidthTxt = text(frames.PanelReglages, "CarrierWidthTxt", 700, 48, 90);
    stDeviationSymbolrate = text(frames.PanelReglages, "stDeviationSymbolrate", 790, 8, 90);
}

void TfrmMain::showModcodBitrateScale() {
    const int m = readouts.AverageBitrateKbps;
    const BitrateScopeRange range = ScopeRangeFor(m);
    zScopeTSbitrate->setShowBeam2(false);
    zScopeTSbitrate->setMax(range.Max);
    zScopeTSbitrate->setMin(range.Min);
    BitrateMaxTxt->setText(QString::number(range.Max));
    BitrateMinTxt->setText(QString::number(range.Min));
    zScopeTSbitrate->setGridYstep(range.GridYstep);
    if (!frames.ExtraPanel->refreshModcod()) {
        for (int x = 0; x < zScopeTSbitrate->width(); ++x) {
            zScopeTSbitrate->setChannel1(m);
        }
    }
}

}  // namespace frontpanel

namespace frontpanel {

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth() {
    AfficheSymbolrateDeviationAndCarrierWidth(m_link.tickReading(receiver::TickStep::SymbolRate));
}

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth(const receiver::TickReadings& rate) {
    const bool stv0910 = m_link.nimProfile().isStv0910();
    if (!rate.ok(receiver::TickStep::SymbolRate)) {
        return;
    }
    const std::int32_t found = rate.symbolRate, offset = rate.symbolRateOffset;
    const std::uint8_t b3 = rate.sfr[0], b2 = rate.sfr[1], b1 = rate.sfr[2], b0 = rate.sfr[3];
    SymbolRateFoundSps = static_cast<std::uint32_t>(found);
    SymbolRateOffsetSps = offset;
    stSRlu->setText(QString::number(SymbolRateFoundSps) + QStringLiteral("S"));
    SRtrouveTxt->setText(
        QString::number(receiver::lockedSymbolRateKs(SymbolRateFoundSps, SymbolRateOffsetSps)) +
        QStringLiteral(" kS/s"));
    if (debugPanelVisible()) {
        frames.PanelDebug->showText(
            stv0910 ? DebugReadout::SRhexaP2Txt : DebugReadout::SRHexatxt,
            platform::delphiFormat(QStringLiteral("= %xh-%xh-%xh-%xh"), {b3, b2, b1, b0}));
    }
    CarrierWidthTxt->setText(platform::delphiFormat(
        QStringLiteral("%d Khz"),
        {receiver::carrierWidthKhz(SymbolRateFoundSps, fecDisplay->rollOff())}));
    stDeviationSymbolrate->setText(QString::number(SymbolRateOffsetSps) + QStringLiteral("S"));
}

}  // namespace frontpanel
