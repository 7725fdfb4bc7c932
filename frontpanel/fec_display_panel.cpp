/*
 * Turns each tick's FEC, MODCOD and error readings into the instruments panel's labels, and into
 * signals the window follows for its FEC text, gauge and TS rate read-outs. The constructor builds
 * only the C/N labels, so buildErrorTexts and buildUnderLimitText must run before any slot that
 * touches the other labels. Readings come from the host's tick readings, or from work queued on
 * the chip sequence whose returned closure later runs the display step. The receiver functions
 * take the decisions, and decidedFor takes a decision again when the window's facts have moved on,
 * which lockDecisionRedone reports. CnNeeded, ComputedBitrate, RollOff, the MODCOD fields and
 * TsErrorEventRate carry state from one step or tick to the next.
 */
#include "frontpanel/fec_display_panel.h"

#include <QLabel>
#include <QPalette>
#include <cstdint>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/extra_settings_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_profile.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// Delphi-style format giving a leading space and a "$" before the hexadecimal digits, for the
// debug read-outs.
QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral(" $%x"), {value});
}

// Auto-fill is switched on so that the Window colour actually paints the label's background, not
// just its text.
void setTextColours(QLabel* label, std::uint32_t background, std::uint32_t text) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, platform::winColor(background));
    palette.setColor(QPalette::WindowText, platform::winColor(text));
    label->setAutoFillBackground(true);
    label->setPalette(palette);
}

}  // namespace

// Only the four C/N labels exist after construction; the error, rate and under-limit labels stay
// null until the build steps run.
FecDisplayPanel::FecDisplayPanel(PanelHost& host, QWidget* instruments, FecPanel& fec,
                                 DebugPanel& debug, WindowReads reads, WindowState state,
                                 QObject* parent)
    : QObject(parent),
      m_host(host),
      m_fec(fec),
      m_debug(debug),
      m_reads(std::move(reads)),
      m_state(state),
      m_instruments(instruments) {
    setObjectName(QStringLiteral("FecDisplayPanel"));
    CNmustbeTxt = panelLabel(instruments, "CNmustbeTxt", 360, 58, 80);
    CNmustbeTxt->setText(QStringLiteral("C/N needed:"));
    CNneededTxt = panelLabel(instruments, "CNneededTxt", 440, 58, 70);
    ReportTxt = panelLabel(instruments, "ReportTxt", 360, 76, 60);
    // The margin's report and icon start hidden, and only showCnMargin shows them.
    ReportTxt->hide();
    CNbadIcon = panelLabel(instruments, "CNbadIcon", 420, 96, 20);
    CNbadIcon->setText(QStringLiteral("L"));
    CNbadIcon->hide();
}

void FecDisplayPanel::buildErrorTexts() {
    QWidget* const instruments = m_instruments;
    GvberTxt = panelLabel(instruments, "GvberTxt", 606, 100, 60);
    Error1Text = panelLabel(instruments, "Error1Text", 690, 4, 116);
    NbErr1Txt = panelLabel(instruments, "NbErr1Txt", 690, 22, 90);
    NbErr2Txt = panelLabel(instruments, "NbErr2Txt", 690, 40, 90);
    NbErr3Txt = panelLabel(instruments, "NbErr3Txt", 690, 58, 90);
    ComputedTSBitrateTxt = panelLabel(instruments, "ComputedTSBitrateTxt", 810, 4, 126);
}

void FecDisplayPanel::buildUnderLimitText() {
    UnderLimitTxt = panelLabel(m_instruments, "UnderLimitTxt", 660, 96, 16);
    UnderLimitTxt->setText(QStringLiteral("!"));
    UnderLimitTxt->hide();
}

void FecDisplayPanel::clearComputedBitrate() {
    ComputedTSBitrateTxt->setText(QStringLiteral("- - - - - - - - kb/s"));
}

void FecDisplayPanel::showUnderLimitMark(bool shown) {
    UnderLimitTxt->setVisible(shown);
}

void FecDisplayPanel::showCnNeed(bool shown) {
    CNmustbeTxt->setVisible(shown);
    CNneededTxt->setVisible(shown);
}

void FecDisplayPanel::hideCnCaption() {
    CNmustbeTxt->hide();
}

void FecDisplayPanel::hideMargin() {
    CNbadIcon->hide();
    ReportTxt->hide();
}

// Hidden hides both C/N texts, TooLow shows the icon, and only Enough shows the report with
// marginText; every other case hides the report.
void FecDisplayPanel::showCnMargin(receiver::CnMarginShown margin, const QString& marginText) {
    const bool marginShown = margin != receiver::CnMarginShown::Hidden;
    CNmustbeTxt->setVisible(marginShown);
    CNneededTxt->setVisible(marginShown);
    CNbadIcon->setVisible(margin == receiver::CnMarginShown::TooLow);
    if (margin == receiver::CnMarginShown::Enough) {
        ReportTxt->setText(marginText);
        ReportTxt->show();
    } else {
        ReportTxt->hide();
    }
}

void FecDisplayPanel::showCnNeedUnknown() {
    CNneededTxt->setText(QStringLiteral("????"));
    CNbadIcon->hide();
    ReportTxt->hide();
}

void FecDisplayPanel::setRollOff(double rollOff) {
    RollOff = rollOff;
}

// The text is shown even when it cannot be parsed; CnNeeded then keeps its previous value, the C/N
// texts keep their visibility, and only a log line marks the failure.
void FecDisplayPanel::applyCnNeededText(const QString& cnText) {
    CNneededTxt->setText(cnText);
    if (const auto value = ParseCnNeededText(cnText)) {
        CnNeeded = *value;
        CNmustbeTxt->show();
        CNneededTxt->show();
    } else {
        m_host.Log(QStringLiteral("error CNneeded"));
    }
}

// An empty FEC text for the chosen item hides both C/N texts and returns before anything is
// signalled.
void FecDisplayPanel::showDvbsRateCn() {
    const QString fec = DvbsFecTextForItem(m_fec.dvbsRateItem());
    if (fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
        return;
    }
    emit fecShown(fec);
    applyCnNeededText(*CnrMiniTextFor(m_state.config, fec));
    // The core is told whether a FEC is known from the value the window keeps, which the fecShown
    // emission above has just set.
    m_host.receiverCore().setCodeRateShown({m_host.shownReadouts().Fec != kFecUnknown, CnNeeded});
}

void FecDisplayPanel::fecUnknownSteps() {
    // Unknown is signalled first, then replaced by the chosen DVB-S rate's text when there is one,
    // so the window's kept FEC ends on the latter.
    emit fecShown(kFecUnknown);
    ReportTxt->hide();
    CNbadIcon->hide();
    const FecUnknownShown shown =
        fecUnknownShown(m_fec.dvbModeItem(), m_fec.dvbsRateItem(), m_state.config);
    if (shown.Fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
    } else {
        emit fecShown(shown.Fec);
        applyCnNeededText(shown.CnText);
    }
    // An unknown FEC hides the rate text and sends the gauge to 100.
    GvberTxt->hide();
    emit vberShown(100);
}

void FecDisplayPanel::showComputedBitrate(double kbps) {
    // Kept for showUnderLimit, which compares it with the core's average TS rate.
    ComputedBitrate = kbps;
    // Delphi's %n puts thousands separators in, so the value appears with three decimals, grouped
    // by the locale's separator.
    ComputedTSBitrateTxt->setText(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {kbps}));
    emit computedBitrateShown(kbps);
}

void FecDisplayPanel::showUnderLimit() {
    // Unchanged leaves the mark and the colours alone, so underLimitChanged is signalled only when
    // the state flips.
    switch (receiver::showUnderLimit(ComputedBitrate,
                                     m_host.receiverCore().keptTsStatistics().AverageSinceStart)) {
        case UnderLimit::Unchanged:
            return;
        case UnderLimit::Under:
            UnderLimitTxt->show();
            emit underLimitChanged(true);
            return;
        case UnderLimit::Clear:
            UnderLimitTxt->hide();
            emit underLimitChanged(false);
            return;
    }
}

receiver::FecRequest FecDisplayPanel::fecRequest() const {
    return {m_fec.dvbsRateItem(), cnrMinimumsOf(m_state.config)};
}

void FecDisplayPanel::AfficheFec() {
    const receiver::TickReadings puncture = m_host.tickReading(receiver::TickStep::PunctureRate);
    // A failed puncture-rate read skips the whole FEC display for this tick.
    if (!puncture.ok(receiver::TickStep::PunctureRate)) {
        return;
    }
    const FecDvbsInput now{m_host.lockLevels().FecKnown, puncture.puncture, m_fec.dvbModeItem(),
                           m_fec.dvbsRateItem(), cnrMinimumsOf(m_state.config)};
    bool redone = false;
    // The tick's decision is used as it stands when its inputs match `now`; otherwise it is taken
    // again with receiver::AfficheFec, and `redone` is set.
    const FecShown shown = receiver::decidedFor(
        puncture.fecShown, now, [](const FecDvbsInput& n) { return receiver::AfficheFec(n); },
        redone);
    if (redone) {
        emit lockDecisionRedone();
    }
    if (shown.Unknown) {
        fecUnknownSteps();
    } else {
        emit fecShown(shown.Fec);
        if (shown.CnText) {
            applyCnNeededText(*shown.CnText);
        }
    }
    if (shown.ComputeBitrate) {
        // The FEC passed here is the window's kept one, which the fecShown emissions above have
        // just updated.
        showComputedBitrate(m_state.tsRate.ComputedTSBitrate(m_reads.lockedSymbolRateKs(), 1, false,
                                                             m_host.shownReadouts().Fec, 2, false));
        showUnderLimit();
    }
}

void FecDisplayPanel::AfficheAndOptimiseModCod() {
    if (debugShown()) {
        m_host.Log(QStringLiteral("affichage du FEC, modcod et roll off"));
    }
    // What the read and its display depend on, copied; the core reads and decides in order
    // with the ticks when it has a thread, and the display follows by a queued call.
    const ModCodRequest q{{m_host.lockLevels().FecKnown, m_reads.optimise()},
                          m_state.adjust,
                          m_host.tuningState().SymbolRateSps};
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    // Runs on the core's side with the driver. The returned closure captures the published
    // decision by value, so showModCod later sees exactly what was read and decided, and `this`
    // must outlive the queued call.
    m_host.chipSequence(true, [this, c, q](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, published = c->readAndDecideModCod(d, q)] { showModCod(published); };
    });
}

void FecDisplayPanel::showModCod(const Decided<ModCodInput, ModCodDecision>& published) {
    const ModCodRead& read = published.from.read;
    // Rebuilt from the window's current lock level, adjustments and symbol rate around the same
    // read, so a window change between the read and the display leads decidedFor to decide again.
    const ModCodInput now{read, m_host.lockLevels().FecKnown, m_state.adjust,
                          m_host.tuningState().SymbolRateSps};
    bool redone = false;
    const ModCodDecision decision =
        receiver::decidedFor(std::optional(published), now, &receiver::decideModCod, redone);
    if (redone) {
        emit lockDecisionRedone();
    }
    const ModCodShown& shown = decision.shown;
    // Without KeepModcod, the MODCOD fields, FEC text and PLL bars stay as they were, but the TS
    // rate below is still computed and shown.
    if (shown.KeepModcod) {
        ModcodType = read.modcod;
        FrameType = read.frameType;
        if (shown.Unknown) {
            fecUnknownSteps();
        } else {
            if (shown.RollOff) {
                RollOff = *shown.RollOff;
            }
            emit fecShown(shown.Fec);
            CnNeeded = *shown.CnNeeded;
            CNneededTxt->setText(shown.CnText);
        }

        if (decision.pll) {
            const PllCorrections& pll = *decision.pll;
            using PllCorrection = ExtraSettingsPanel::PllCorrection;
            // Each correction that has a value is moved as a user would move it, so
            // pllCorrectionChanged follows; a correction without a value keeps its position.
            for (const auto& [which, value] : {std::pair{PllCorrection::Qpsk, pll.Qpsk},
                                               std::pair{PllCorrection::Qpsk2, pll.Qpsk2},
                                               std::pair{PllCorrection::Psk8, pll.Psk8},
                                               std::pair{PllCorrection::Apsk16, pll.Apsk16},
                                               std::pair{PllCorrection::Apsk32, pll.Apsk32}}) {
                if (value) {
                    m_state.extra.setPllCorrection(which, *value);
                }
            }
            // The delineator status is refreshed only after the PLL bars have moved.
            m_fec.AfficheDelineatorStatus();
        }
    }

    showComputedBitrate(m_state.tsRate.ComputedTSBitrate(
        m_reads.lockedSymbolRateKs(), m_reads.demodStandard(), shown.ShortFrame, shown.CodeRate,
        shown.Bits, shown.Pilots, [this](const QString& line) {
            if (debugShown()) {
                m_host.Log(line);
            }
        }));
    // Signalled after showComputedBitrate, whose computedBitrateShown handler sets the window's
    // average, so showModcodBitrateScale reads an average that is already current.
    emit modcodBitrateShown();
}

bool FecDisplayPanel::debugShown() const {
    return m_debug.shown();
}

void FecDisplayPanel::showErrorCount(int counter, const QString& text) {
    // The counter is 1 to 3 and indexes the labels from 0; the window's copy is signalled before
    // the label changes.
    emit errorCountShown(counter, text);
    QLabel* const labels[] = {NbErr1Txt, NbErr2Txt, NbErr3Txt};
    labels[counter - 1]->setText(text);
}

void FecDisplayPanel::showErrorCaption(bool shown) {
    Error1Text->setVisible(shown);
}

void FecDisplayPanel::showVberText(const QString& text) {
    GvberTxt->setText(text);
    GvberTxt->show();
}

void FecDisplayPanel::hideVberText() {
    GvberTxt->hide();
}

void FecDisplayPanel::SetErrorTypeControl() {
    const ErrorTypeChoice choice =
        receiver::SetErrorTypeControl(m_fec.dvbModeItem(), m_host.shownReadouts().Standard,
                                      m_debug.choice(DebugChoice::ErrTypeGroupDVBS),
                                      m_debug.choice(DebugChoice::ErrTypeGroupDVBS2));
    if (choice.Caption) {
        // The caption changes even when nothing is written to the chip.
        Error1Text->setText(*choice.Caption);
    }
    if (!choice.write()) {
        return;
    }
    const ErrorCounterParams p{*choice.Type, m_debug.choice(DebugChoice::NbrOfEventGrp),
                               debugShown()};
    // Queued to the core in order with the ticks; the debug panel's read-back follows it.
    m_host.chipSequence(true, [this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        // An empty function means there is nothing to show: the write did not happen or the debug
        // panel is hidden.
        const ErrorCounterResult r = setErrorCounters(d, p);
        if (!r.written || !p.debug) {
            return {};
        }
        // The control values that were written, shown in hexadecimal in the debug panel; either
        // one may be absent.
        return [this, r] {
            if (r.ctrl1) {
                m_debug.showText(DebugReadout::ErrCtrl1txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl1}));
            }
            if (r.ctrl2) {
                m_debug.showText(DebugReadout::ErrCtrl2txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl2}));
            }
        };
    });
}

bool FecDisplayPanel::afficheLdpcErreurs() {
    const receiver::TickReadings ldpc = m_host.tickReading(receiver::TickStep::LdpcErrors);
    const bool read = ldpc.ok(receiver::TickStep::LdpcErrors);
    const std::uint8_t err1 = ldpc.ldpcErr1, err0 = ldpc.ldpcErr0;
    // The count is worked out even after a failed read, but only shown, cleared and turned into a
    // percentage when the read succeeded.
    const LdpcErrorCount count =
        receiver::afficheLdpcErreurs(m_host.nimProfile().isStv0903Family(), err1, err0);
    const std::int64_t errors = count.Errors;
    if (read) {
        showErrorCount(3, QString::number(errors));
        // A failed clear returns false, which makes AfficheErreurs drop the rest of its tick.
        if (count.Clear && !m_host.chipCommand(&clearLdpcErrors)) {
            return false;
        }
    }
    if (debugShown()) {
        if (read) {
            m_debug.showText(DebugReadout::LDPCERRtxt,
                             platform::delphiFormat(QStringLiteral(" $%x-$%x"), {err1, err0}));
        }
        // The BCH count is read only while the debug panel is shown; a failed read leaves its text
        // as it was.
        m_host.coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::optional<std::uint8_t> bch = readBchErrors(d);
            if (!bch) {
                return {};
            }
            return [this, bch] { m_debug.showText(DebugReadout::BCHerrTxt, hex(*bch)); };
        });
    }
    // An unknown FEC overwrites counter 3, even after it was set above, and counter 1 with dashes.
    if (m_host.shownReadouts().Fec == kFecUnknown) {
        showErrorCount(3, QStringLiteral("----"));
        showErrorCount(1, QStringLiteral("----"));
    } else if (read) {
        const int percent = LdpcErrorPercent(errors);
        emit vberShown(percent);
        GvberTxt->setText(QString::number(percent) + QStringLiteral("%"));
        emit vberGaugeShown();
        GvberTxt->show();
        NbErr3Txt->show();
    }
    return true;
}

void FecDisplayPanel::AfficheErreurs() {
    // For a DVB-S2 choice the LDPC count goes first, and its false result stops here.
    if (isDvbs2Choice(m_host.shownReadouts().Standard, m_fec.dvbModeItem()) &&
        !afficheLdpcErreurs()) {
        return;
    }

    // Item 3 of "TS from" is "Demod": counters 1 and 2 are then not shown.
    if (m_reads.tsViewItem() >= 3) {
        return;
    }
    const receiver::TickReadings counters = m_host.tickReading(receiver::TickStep::ErrorCounters);
    if (!counters.ok(receiver::TickStep::ErrorCounters)) {
        return;
    }
    const std::int32_t counter1 = counters.counter1, counter2 = counters.counter2;
    if (debugShown()) {
        m_debug.showText(DebugReadout::CountErr1txt, QString::number(counter1));
        m_debug.showText(DebugReadout::CountErr2Txt, QString::number(counter2));
    }
    if (m_host.shownReadouts().Fec == kFecUnknown) {
        showErrorCount(1, QStringLiteral("----"));
        showErrorCount(2, QStringLiteral("----"));
        return;
    }
    const ErrorCountersShown shown = receiver::AfficheErreurs(
        {counter1, counter2, m_debug.choice(DebugChoice::ErrTypeGroupDVBS),
         m_debug.choice(DebugChoice::ErrTypeGroupDVBS2), m_reads.averageTickPeriodMs(),
         m_reads.lowSymbolRate(), TsErrorEventRate});
    // The event rate is fed back into the next tick's call, so it carries across ticks.
    TsErrorEventRate = shown.EventRate;
    showErrorCount(1, shown.Counter1);
    showErrorCount(2, shown.Counter2);
    if (shown.Counter2Alarm) {
        // The background and text colours change together, and the else branch restores the normal
        // pair.
        setTextColours(NbErr2Txt, 0xFF, 0xFFFFFF);
    } else {
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
}

void FecDisplayPanel::AfficheVber() {
    // The Viterbi count is read only while the FEC is locked.
    std::optional<std::uint8_t> percent;
    if (m_host.lockLevels().FecLock) {
        const receiver::TickReadings viterbi =
            m_host.tickReading(receiver::TickStep::ViterbiErrors);
        if (viterbi.ok(receiver::TickStep::ViterbiErrors)) {
            percent = viterbi.viterbiPercent;
        }
    }
    // Called even without a lock, with no percentage, so the gauge and texts are still decided.
    const receiver::VberGauge shown = receiver::AfficheVber(m_host.lockLevels().FecLock, percent);
    if (shown.Enabled) {
        emit vberGaugeEnabled();
        setTextColours(NbErr1Txt, 0xFFFFFF, 0x000000);
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
    emit vberShown(shown.Gauge);
    if (percent) {
        // A good read re-arms the failure log line.
        m_vberFailureLogged = false;
    }
    // A demodulator left alone fails this read every tick: once is said.
    if (shown.LogLine && !(m_vberFailureLogged && m_reads.demodNotAnswering())) {
        m_host.Log(*shown.LogLine);
        m_vberFailureLogged = true;
    }
    if (shown.Text) {
        GvberTxt->setText(*shown.Text);
        GvberTxt->show();
    } else if (shown.HideText) {
        GvberTxt->hide();
    }
    // Blanking goes through showErrorCount, so the window's copies of all three counters follow.
    if (shown.CountersBlank) {
        for (int counter = 1; counter <= 3; ++counter) {
            showErrorCount(counter, QStringLiteral("----"));
        }
    }
}

void FecDisplayPanel::showErrorDisplay(bool dvbs2) {
    const ErrorDisplay shown = receiver::showErrorDisplay(dvbs2, m_reads.tsViewItem());
    m_debug.showErrorTypes(dvbs2);
    // The debug choices are set before SetErrorTypeControl below, which reads them back to pick
    // the error type to write.
    m_debug.setChoice(dvbs2 ? DebugChoice::ErrTypeGroupDVBS2 : DebugChoice::ErrTypeGroupDVBS,
                      shown.TypeItem);
    m_debug.setChoice(DebugChoice::NbrOfEventGrp, shown.EventItem);
    if (!dvbs2) {
        // The gauge is shown only for DVB-S; for DVB-S2 it is left as it was.
        emit vberGaugeShown();
    }
    emit vberCaptionChosen(shown.VberCaption);
    NbErr3Txt->setVisible(shown.ShowLdpcCount);
    SetErrorTypeControl();
}

}  // namespace frontpanel
