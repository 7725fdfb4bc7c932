// FEC, MODCOD and error counters: what the demodulator decodes, the C/N that needs, the useful
// TS rate it implies and the error counters.

#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec_decisions.h"
#include "receiver/fec_logic.h"
#include "receiver/fec_steps.h"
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
        *this, PanelReglages, *PanelDebug, [this] { return LowSRcheck->isChecked(); }, this);
    InfoProgramTxt = text(PanelInstruments, "InfoProgramTxt", 360, 40);

    CNmustbeTxt = text(PanelInstruments, "CNmustbeTxt", 360, 58, 80);
    CNmustbeTxt->setText(QStringLiteral("C/N needed:"));
    CNneededTxt = text(PanelInstruments, "CNneededTxt", 440, 58, 70);
    ReportTxt = text(PanelInstruments, "ReportTxt", 360, 76, 60);
    ReportTxt->hide();
    CNbadIcon = text(PanelInstruments, "CNbadIcon", 420, 96, 20);
    CNbadIcon->setText(QStringLiteral("L"));
    CNbadIcon->hide();
    GgVber = new QProgressBar(PanelInstruments);
    GgVber->setObjectName(QStringLiteral("GgVber"));
    GgVber->setRange(0, 100);
    GgVber->setValue(100);
    GgVber->setTextVisible(false);
    GgVber->setGeometry(606, 84, 84, 14);
    fecDisplay = new FecDisplayPanel(
        *this, PanelInstruments, *fecPanel, *PanelDebug,
        {[this] { return TSdisplayModeRg->itemIndex(); },
         [this] { return tickPeriod.AverageTickPeriodMs; },
         [this] { return LowSRcheck->isChecked(); }, [this] { return demodNotAnswering(); }},
        this);
    connect(fecDisplay, &FecDisplayPanel::errorCountShown, this,
            [this](int counter, const QString& shown) {
                readouts.ErrorCounts[std::size_t(counter - 1)] = shown;
            });
    connect(fecDisplay, &FecDisplayPanel::vberShown, this, &TfrmMain::showVber);
    connect(fecDisplay, &FecDisplayPanel::vberGaugeShown, this, [this] { GgVber->show(); });
    connect(fecDisplay, &FecDisplayPanel::vberGaugeEnabled, this,
            [this] { GgVber->setEnabled(true); });
    connect(fecDisplay, &FecDisplayPanel::vberCaptionChosen, this,
            [this](const QString& caption) { StVber->setText(caption); });
    ComputedTSBitrateTxt = text(PanelInstruments, "ComputedTSBitrateTxt", 810, 4, 126);
    BitrateMoyenTxt = text(PanelInstruments, "BitrateMoyenTxt", 810, 22, 60);
    BitrateMaxTxt = text(PanelInstruments, "BitrateMaxTxt", 874, 22, 60);
    BitrateMinTxt = text(PanelInstruments, "BitrateMinTxt", 874, 110, 60);
    zScopeTSbitrate = new controls::TzScope(QStringLiteral("zScopeTSbitrate"), PanelInstruments);
    zScopeTSbitrate->setGeometry(810, 42, 126, 66);
    zScopeTSbitrate->setMax(5000);
    zScopeTSbitrate->setGridYstep(250);
    zScopeTSbitrate->setBeam1Color(controls::kClYellow);
    zScopeTSbitrate->setBeam2Color(controls::kClSilver);
    zScopeTSbitrate->setAutoPush(true);
    TSbitrateTxt = text(PanelInstruments, "TSbitrateTxt", 690, 76, 116);
    TS_bitrateTxt = text(PanelInstruments, "TS_bitrateTxt", 690, 94, 116);
    UnderLimitTxt = text(PanelInstruments, "UnderLimitTxt", 660, 96, 16);
    UnderLimitTxt->setText(QStringLiteral("!"));
    UnderLimitTxt->hide();
    optimizeChk = panelCheck(PanelReglages, "optimizeChk", "optimize", 790, 300);
    optimizeChk->hide();
    TSdisplayModeRg = new RadioGroup(QStringLiteral("TSdisplayModeRg"), QStringLiteral("TS from"),
                                     {"16USB", "8USB", "2USB", "Demod"}, PanelReglages, 0);
    TSdisplayModeRg->setGeometry(790, 330, 90, 100);
    TSdisplayModeRg->onClick = [this] { TSdisplayModeRgClick(); };

    connect(PanelDebug, &DebugPanel::errorCountingChosen, fecDisplay,
            &FecDisplayPanel::SetErrorTypeControl);

    // The loop-coefficient bars the MODCOD optimisation moves (their own handlers come with
    // the carrier-loop settings).

    // Debug read-outs.
    fecPanel->buildDelineatorControls();

    stSRlu = text(PanelReglages, "stSRlu", 700, 8, 90);
    SRtrouveTxt = text(PanelReglages, "SRtrouveTxt", 700, 28, 90);
    CarrierWidthTxt = text(PanelReglages, "CarrierWidthTxt", 700, 48, 90);
    stDeviationSymbolrate = text(PanelReglages, "stDeviationSymbolrate", 790, 8, 90);
}

void TfrmMain::applyCnNeededText(const QString& cnText) {
    CNneededTxt->setText(cnText);
    if (const auto value = ParseCnNeededText(cnText)) {
        CnNeeded = *value;
        CNmustbeTxt->show();
        CNneededTxt->show();
    } else {
        Log(QStringLiteral("error CNneeded"));
    }
}

void TfrmMain::fecUnknownSteps() {
    showFec(kFecUnknown);
    ReportTxt->hide();
    CNbadIcon->hide();
    const FecUnknownShown shown =
        fecUnknownShown(fecPanel->dvbModeItem(), fecPanel->dvbsRateItem(), config);
    if (shown.Fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
    } else {
        showFec(shown.Fec);
        applyCnNeededText(shown.CnText);
    }
    fecDisplay->hideVberText();
    showVber(100);
}

std::uint16_t TfrmMain::lockedSymbolRateKs() const {
    return receiver::lockedSymbolRateKs(SymbolRateFoundSps, SymbolRateOffsetSps);
}

void TfrmMain::showComputedBitrate(double kbps) {
    ComputedBitrate = kbps;
    ComputedTSBitrateTxt->setText(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {kbps}));
    readouts.AverageBitrateKbps = averageBitrateKbpsFor(kbps);
    BitrateMoyenTxt->setText(QString::number(readouts.AverageBitrateKbps));
}

void TfrmMain::showUnderLimit() {
    switch (receiver::showUnderLimit(ComputedBitrate, core->keptTsStatistics().AverageSinceStart)) {
        case UnderLimit::Unchanged:
            return;
        case UnderLimit::Under:
            UnderLimitTxt->show();
            setTextColour(TSbitrateTxt, kUnderLimitColour);
            setTextColour(TS_bitrateTxt, kUnderLimitColour);
            return;
        case UnderLimit::Clear:
            UnderLimitTxt->hide();
            setTextColour(TSbitrateTxt, 0xFFFFFF);
            setTextColour(TS_bitrateTxt, 0xFFFF00);
            return;
    }
}

receiver::FecRequest TfrmMain::fecRequest() const {
    return {fecPanel->dvbsRateItem(), cnrMinimumsOf(config)};
}

void TfrmMain::AfficheFec() {
    const receiver::TickReadings puncture = tickReading(receiver::TickStep::PunctureRate);
    if (!puncture.ok(receiver::TickStep::PunctureRate)) {
        return;
    }
    const FecDvbsInput now{levels.FecKnown, puncture.puncture, fecPanel->dvbModeItem(),
                           fecPanel->dvbsRateItem(), cnrMinimumsOf(config)};
    const FecShown shown = lockDecision(
        puncture.fecShown, now, [](const FecDvbsInput& n) { return receiver::AfficheFec(n); });
    if (shown.Unknown) {
        fecUnknownSteps();
    } else {
        showFec(shown.Fec);
        if (shown.CnText) {
            applyCnNeededText(*shown.CnText);
        }
    }
    if (shown.ComputeBitrate) {
        showComputedBitrate(
            tsRate.ComputedTSBitrate(lockedSymbolRateKs(), 1, false, readouts.Fec, 2, false));
        showUnderLimit();
    }
}

void TfrmMain::AfficheAndOptimiseModCod() {
    if (debugPanelVisible()) {
        Log(QStringLiteral("affichage du FEC, modcod et roll off"));
    }
    // What the read and its display depend on, copied; the core reads and decides in order
    // with the ticks when it has a thread, and the display follows by a queued call.
    const ModCodRequest q{
        {levels.FecKnown, optimizeChk->isChecked()}, adjust, tuning.SymbolRateSps};
    receiver::ReceiverCore* const c = core.get();
    chipSequence(true, [this, c, q](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, published = c->readAndDecideModCod(d, q)] { showModCod(published); };
    });
}

void TfrmMain::showModCod(const Decided<ModCodInput, ModCodDecision>& published) {
    const ModCodRead& read = published.from.read;
    const ModCodInput now{read, levels.FecKnown, adjust, tuning.SymbolRateSps};
    const ModCodDecision decision =
        lockDecision(std::optional(published), now, &receiver::decideModCod);
    const ModCodShown& shown = decision.shown;
    if (shown.KeepModcod) {
        ModcodType = read.modcod;
        FrameType = read.frameType;
        if (shown.Unknown) {
            fecUnknownSteps();
        } else {
            if (shown.RollOff) {
                RollOff = *shown.RollOff;
            }
            showFec(shown.Fec);
            CnNeeded = *shown.CnNeeded;
            CNneededTxt->setText(shown.CnText);
        }

        if (decision.pll) {
            const PllCorrections& pll = *decision.pll;
            using PllCorrection = ExtraSettingsPanel::PllCorrection;
            for (const auto& [which, value] : {std::pair{PllCorrection::Qpsk, pll.Qpsk},
                                               std::pair{PllCorrection::Qpsk2, pll.Qpsk2},
                                               std::pair{PllCorrection::Psk8, pll.Psk8},
                                               std::pair{PllCorrection::Apsk16, pll.Apsk16},
                                               std::pair{PllCorrection::Apsk32, pll.Apsk32}}) {
                if (value) {
                    ExtraPanel->setPllCorrection(which, *value);
                }
            }
            fecPanel->AfficheDelineatorStatus();
        }
    }

    showComputedBitrate(tsRate.ComputedTSBitrate(lockedSymbolRateKs(), DemodStandard.load(),
                                                 shown.ShortFrame, shown.CodeRate, shown.Bits,
                                                 shown.Pilots, [this](const QString& line) {
                                                     if (debugPanelVisible()) {
                                                         Log(line);
                                                     }
                                                 }));
    const int m = readouts.AverageBitrateKbps;
    const BitrateScopeRange range = ScopeRangeFor(m);
    zScopeTSbitrate->setShowBeam2(false);
    zScopeTSbitrate->setMax(range.Max);
    zScopeTSbitrate->setMin(range.Min);
    BitrateMaxTxt->setText(QString::number(range.Max));
    BitrateMinTxt->setText(QString::number(range.Min));
    zScopeTSbitrate->setGridYstep(range.GridYstep);
    if (!ExtraPanel->refreshModcod()) {
        for (int x = 0; x < zScopeTSbitrate->width(); ++x) {
            zScopeTSbitrate->setChannel1(m);
        }
    }
}

}  // namespace frontpanel

namespace frontpanel {

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth() {
    AfficheSymbolrateDeviationAndCarrierWidth(tickReading(receiver::TickStep::SymbolRate));
}

void TfrmMain::AfficheSymbolrateDeviationAndCarrierWidth(const receiver::TickReadings& rate) {
    const bool stv0910 = nim.isStv0910();
    if (!rate.ok(receiver::TickStep::SymbolRate)) {
        return;
    }
    const std::int32_t found = rate.symbolRate, offset = rate.symbolRateOffset;
    const std::uint8_t b3 = rate.sfr[0], b2 = rate.sfr[1], b1 = rate.sfr[2], b0 = rate.sfr[3];
    SymbolRateFoundSps = static_cast<std::uint32_t>(found);
    SymbolRateOffsetSps = offset;
    stSRlu->setText(QString::number(SymbolRateFoundSps) + QStringLiteral("S"));
    SRtrouveTxt->setText(QString::number(lockedSymbolRateKs()) + QStringLiteral(" kS/s"));
    if (debugPanelVisible()) {
        PanelDebug->showText(
            stv0910 ? DebugReadout::SRhexaP2Txt : DebugReadout::SRHexatxt,
            platform::delphiFormat(QStringLiteral("= %xh-%xh-%xh-%xh"), {b3, b2, b1, b0}));
    }
    CarrierWidthTxt->setText(platform::delphiFormat(
        QStringLiteral("%d Khz"), {receiver::carrierWidthKhz(SymbolRateFoundSps, RollOff)}));
    stDeviationSymbolrate->setText(QString::number(SymbolRateOffsetSps) + QStringLiteral("S"));
}

}  // namespace frontpanel
