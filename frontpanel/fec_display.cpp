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

// Builds the FEC side of the window. fecPanel comes first because the display holds a reference to
// it. The lambdas read widgets such as TSdisplayModeRg, optimizeChk and GgVber, which are created
// further down; they only read them when called or signalled, so every one must exist before a
// display slot runs.
void TfrmMain::buildFecControls() {
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    fecPanel = new FecPanel(
        *this, PanelReglages, *PanelDebug, [this] { return m_symbolRate->lowSymbolRateChecked(); },
        this);
    InfoProgramTxt = text(PanelInstruments, "InfoProgramTxt", 360, 40);

    fecDisplay = new FecDisplayPanel(
        *this, PanelInstruments, *fecPanel, *PanelDebug,
        {[this] { return TSdisplayModeRg->itemIndex(); },
         [this] { return tickPeriod.AverageTickPeriodMs; },
         [this] { return m_symbolRate->lowSymbolRateChecked(); },
         [this] { return demodNotAnswering(); }, [this] { return optimizeChk->isChecked(); },
         [this] { return DemodStandard.load(); },
         [this] {
             // The symbol rate found and its offset are combined into the locked rate in kS/s.
             return receiver::lockedSymbolRateKs(m_symbolRate->symbolRateFoundSps(),
                                                 m_symbolRate->symbolRateOffsetSps());
         }},
        {config, adjust, tsRate, *ExtraPanel}, this);
    connect(fecDisplay, &FecDisplayPanel::fecShown, this, &TfrmMain::showFec);
    connect(fecDisplay, &FecDisplayPanel::lockDecisionRedone, this, [this] {
        // Redone decisions are counted only while the tick is being shown.
        if (TickShown) {
            ++LockDecisionsRedone;
        }
    });
    connect(fecDisplay, &FecDisplayPanel::computedBitrateShown, this, [this](double kbps) {
        // Stored first, because showModcodBitrateScale reads this average when modcodBitrateShown
        // follows.
        readouts.AverageBitrateKbps = averageBitrateKbpsFor(kbps);
        BitrateMoyenTxt->setText(QString::number(readouts.AverageBitrateKbps));
    });
    connect(fecDisplay, &FecDisplayPanel::modcodBitrateShown, this,
            &TfrmMain::showModcodBitrateScale);
    connect(fecDisplay, &FecDisplayPanel::underLimitChanged, this, [this](bool under) {
        // Under the limit, both TS rate texts share one colour; otherwise each goes back to its
        // own colour.
        setTextColour(TSbitrateTxt, under ? kUnderLimitColour : 0xFFFFFF);
        setTextColour(TS_bitrateTxt, under ? kUnderLimitColour : 0xFFFF00);
    });
    connect(fecDisplay, &FecDisplayPanel::errorCountShown, this,
            [this](int counter, const QString& shown) {
                // Counters 1 to 3 map to indexes 0 to 2.
                readouts.ErrorCounts[std::size_t(counter - 1)] = shown;
            });
    connect(fecDisplay, &FecDisplayPanel::vberShown, this,
            [this](int percent) { m_measurements->showVber(percent); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeShown, this, [this] { GgVber->show(); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeEnabled, this,
            [this] { GgVber->setEnabled(true); });
    connect(fecDisplay, &FecDisplayPanel::vberCaptionChosen, this,
            [this](const QString& caption) { m_lockStatus->showVberCaption(caption); });
    GgVber = new QProgressBar(PanelInstruments);
    GgVber->setObjectName(QStringLiteral("GgVber"));
    GgVber->setRange(0, 100);
    GgVber->setValue(100);
    GgVber->setTextVisible(false);
    GgVber->setGeometry(606, 84, 84, 14);
    fecDisplay->buildErrorTexts();
    BitrateMoyenTxt = text(PanelInstruments, "BitrateMoyenTxt", 810, 22, 60);
    BitrateMaxTxt = text(PanelInstruments, "BitrateMaxTxt", 874, 22, 60);
    BitrateMinTxt = text(PanelInstruments, "BitrateMinTxt", 874, 110, 60);
    zScopeTSbitrate = new controls::TzScope(QStringLiteral("zScopeTSbitrate"), PanelInstruments);
    zScopeTSbitrate->setGeometry(810, 42, 126, 66);
    // The scope's range before any MODCOD is shown; showModcodBitrateScale replaces it from the
    // average.
    zScopeTSbitrate->setMax(5000);
    zScopeTSbitrate->setGridYstep(250);
    zScopeTSbitrate->setBeam1Color(controls::kClYellow);
    zScopeTSbitrate->setBeam2Color(controls::kClSilver);
    zScopeTSbitrate->setAutoPush(true);
    TSbitrateTxt = text(PanelInstruments, "TSbitrateTxt", 690, 76, 116);
    TS_bitrateTxt = text(PanelInstruments, "TS_bitrateTxt", 690, 94, 116);
    fecDisplay->buildUnderLimitText();
    optimizeChk = panelCheck(PanelReglages, "optimizeChk", "optimize", 790, 300);
    // Hidden, yet still read through the display's optimise read.
    optimizeChk->hide();
    TSdisplayModeRg = new RadioGroup(QStringLiteral("TSdisplayModeRg"), QStringLiteral("TS from"),
                                     {"16USB", "8USB", "2USB", "Demod"}, PanelReglages, 0);
    TSdisplayModeRg->setGeometry(790, 330, 90, 100);
    TSdisplayModeRg->onClick = [this] { m_tsStatistics->TSdisplayModeRgClick(); };

    // A change of error counting in the debug panel writes the counter type to the chip again.
    connect(PanelDebug, &DebugPanel::errorCountingChosen, fecDisplay,
            &FecDisplayPanel::SetErrorTypeControl);

    // The loop-coefficient bars the MODCOD optimisation moves (their own handlers come with
    // the carrier-loop settings).

    // Debug read-outs.
    fecPanel->buildDelineatorControls();

    // Built last, after the display's build steps.
    m_symbolRate->buildReadBack();
}

void TfrmMain::showModcodBitrateScale() {
    const int m = readouts.AverageBitrateKbps;
    // The scope's range and grid follow the average TS rate the window keeps.
    const BitrateScopeRange range = ScopeRangeFor(m);
    zScopeTSbitrate->setShowBeam2(false);
    zScopeTSbitrate->setMax(range.Max);
    zScopeTSbitrate->setMin(range.Min);
    BitrateMaxTxt->setText(QString::number(range.Max));
    BitrateMinTxt->setText(QString::number(range.Min));
    zScopeTSbitrate->setGridYstep(range.GridYstep);
    // When the MODCOD is not refreshed at each statistics refresh, channel 1 is set to the average
    // as many times as the scope is wide in pixels, so the trace starts level at the new average.
    if (!ExtraPanel->refreshModcod()) {
        for (int x = 0; x < zScopeTSbitrate->width(); ++x) {
            zScopeTSbitrate->setChannel1(m);
        }
    }
}

}  // namespace frontpanel
