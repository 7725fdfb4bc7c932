#include <QSignalBlocker>
// FEC, MODCOD and error counters: what the demodulator decodes, the C/N that needs, the useful
// TS rate it implies, the error counters and the debug panel's decoder registers.

#include <QProgressBar>
#include <algorithm>
#include <cmath>
#include <map>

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

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral(" $%x"), {value});
}

void setTextColours(QLabel* label, std::uint32_t background, std::uint32_t text) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, platform::winColor(background));
    palette.setColor(QPalette::WindowText, platform::winColor(text));
    label->setAutoFillBackground(true);
    label->setPalette(palette);
}

}  // namespace

void TfrmMain::buildFecControls() {
    auto text = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    DVBmodeRg = new RadioGroup(QStringLiteral("DVBmodeRg"), QStringLiteral("DVB mode"),
                               {"DVB-S", "DVB-S2", "Auto"}, PanelReglages, 2);
    DVBmodeRg->setGeometry(700, 330, 80, 80);
    DVBmodeRg->onClick = [this] { DVBmodeRgClick(); };
    FecSQPSKrg =
        new RadioGroup(QStringLiteral("FecSQPSKrg"), QStringLiteral("FEC"),
                       {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"}, PanelReglages, 0);
    FecSQPSKrg->setGeometry(700, 412, 80, 150);
    FecSQPSKrg->onClick = [this] { FEC_DVBSRgClick(); };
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
    GvberTxt = text(PanelInstruments, "GvberTxt", 606, 100, 60);
    Error1Text = text(PanelInstruments, "Error1Text", 690, 4, 116);
    NbErr1Txt = text(PanelInstruments, "NbErr1Txt", 690, 22, 90);
    NbErr2Txt = text(PanelInstruments, "NbErr2Txt", 690, 40, 90);
    NbErr3Txt = text(PanelInstruments, "NbErr3Txt", 690, 58, 90);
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
    TSdisplayModeRg->onClick = [this] { m_tsStatistics->TSdisplayModeRgClick(); };

    connect(PanelDebug, &DebugPanel::errorCountingChosen, this, &TfrmMain::SetErrorTypeControl);

    // The loop-coefficient bars the MODCOD optimisation moves (their own handlers come with
    // the carrier-loop settings).

    // Debug read-outs.
    buildDelineatorControls();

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
        fecUnknownShown(DVBmodeRg->itemIndex(), FecSQPSKrg->itemIndex(), config);
    if (shown.Fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
    } else {
        showFec(shown.Fec);
        applyCnNeededText(shown.CnText);
    }
    GvberTxt->hide();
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
    return {FecSQPSKrg->itemIndex(), cnrMinimumsOf(config)};
}

void TfrmMain::AfficheFec() {
    const receiver::TickReadings puncture = tickReading(receiver::TickStep::PunctureRate);
    if (!puncture.ok(receiver::TickStep::PunctureRate)) {
        return;
    }
    const FecDvbsInput now{levels.FecKnown, puncture.puncture, DVBmodeRg->itemIndex(),
                           FecSQPSKrg->itemIndex(), cnrMinimumsOf(config)};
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
            AfficheDelineatorStatus();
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

void TfrmMain::SetErrorTypeControl() {
    const ErrorTypeChoice choice = receiver::SetErrorTypeControl(
        DVBmodeRg->itemIndex(), LiveStandard, PanelDebug->choice(DebugChoice::ErrTypeGroupDVBS),
        PanelDebug->choice(DebugChoice::ErrTypeGroupDVBS2));
    if (choice.Caption) {
        Error1Text->setText(*choice.Caption);
    }
    if (!choice.write()) {
        return;
    }
    const ErrorCounterParams p{*choice.Type, PanelDebug->choice(DebugChoice::NbrOfEventGrp),
                               debugPanelVisible()};
    // Queued to the core in order with the ticks; the debug panel's read-back follows it.
    chipSequence(true, [this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const ErrorCounterResult r = setErrorCounters(d, p);
        if (!r.written || !p.debug) {
            return {};
        }
        return [this, r] {
            if (r.ctrl1) {
                PanelDebug->showText(DebugReadout::ErrCtrl1txt,
                                     platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl1}));
            }
            if (r.ctrl2) {
                PanelDebug->showText(DebugReadout::ErrCtrl2txt,
                                     platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl2}));
            }
        };
    });
}

// The LDPC error count of a DVB-S2 tick. A failed read skips only these texts; false when the
// counter could not be cleared, which ends the tick's error display.
bool TfrmMain::afficheLdpcErreurs() {
    const receiver::TickReadings ldpc = tickReading(receiver::TickStep::LdpcErrors);
    const bool read = ldpc.ok(receiver::TickStep::LdpcErrors);
    const std::uint8_t err1 = ldpc.ldpcErr1, err0 = ldpc.ldpcErr0;
    const LdpcErrorCount count = receiver::afficheLdpcErreurs(nim.isStv0903Family(), err1, err0);
    const std::int64_t errors = count.Errors;
    if (read) {
        showErrorCount(3, QString::number(errors));
        if (count.Clear && !chipCommand(&clearLdpcErrors)) {
            return false;
        }
    }
    if (debugPanelVisible()) {
        if (read) {
            PanelDebug->showText(DebugReadout::LDPCERRtxt,
                                 platform::delphiFormat(QStringLiteral(" $%x-$%x"), {err1, err0}));
        }
        coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::optional<std::uint8_t> bch = readBchErrors(d);
            if (!bch) {
                return {};
            }
            return [this, bch] { PanelDebug->showText(DebugReadout::BCHerrTxt, hex(*bch)); };
        });
    }
    if (readouts.Fec == kFecUnknown) {
        showErrorCount(3, QStringLiteral("----"));
        showErrorCount(1, QStringLiteral("----"));
    } else if (read) {
        const int percent = LdpcErrorPercent(errors);
        showVber(percent);
        GvberTxt->setText(QString::number(percent) + QStringLiteral("%"));
        GgVber->show();
        GvberTxt->show();
        NbErr3Txt->show();
    }
    return true;
}

void TfrmMain::AfficheErreurs() {
    if (isDvbs2Choice(LiveStandard, DVBmodeRg->itemIndex()) && !afficheLdpcErreurs()) {
        return;
    }

    if (TSdisplayModeRg->itemIndex() >= 3) {
        return;
    }
    const receiver::TickReadings counters = tickReading(receiver::TickStep::ErrorCounters);
    if (!counters.ok(receiver::TickStep::ErrorCounters)) {
        return;
    }
    const std::int32_t counter1 = counters.counter1, counter2 = counters.counter2;
    if (debugPanelVisible()) {
        PanelDebug->showText(DebugReadout::CountErr1txt, QString::number(counter1));
        PanelDebug->showText(DebugReadout::CountErr2Txt, QString::number(counter2));
    }
    if (readouts.Fec == kFecUnknown) {
        showErrorCount(1, QStringLiteral("----"));
        showErrorCount(2, QStringLiteral("----"));
        return;
    }
    const ErrorCountersShown shown = receiver::AfficheErreurs(
        {counter1, counter2, PanelDebug->choice(DebugChoice::ErrTypeGroupDVBS),
         PanelDebug->choice(DebugChoice::ErrTypeGroupDVBS2), tickPeriod.AverageTickPeriodMs,
         LowSRcheck->isChecked(), TsErrorEventRate});
    TsErrorEventRate = shown.EventRate;
    showErrorCount(1, shown.Counter1);
    showErrorCount(2, shown.Counter2);
    if (shown.Counter2Alarm) {
        setTextColours(NbErr2Txt, 0xFF, 0xFFFFFF);
    } else {
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
}

void TfrmMain::AfficheVber() {
    // The Viterbi count is read only while the FEC is locked.
    std::optional<std::uint8_t> percent;
    if (levels.FecLock) {
        const receiver::TickReadings viterbi = tickReading(receiver::TickStep::ViterbiErrors);
        if (viterbi.ok(receiver::TickStep::ViterbiErrors)) {
            percent = viterbi.viterbiPercent;
        }
    }
    const receiver::VberGauge shown = receiver::AfficheVber(levels.FecLock, percent);
    if (shown.Enabled) {
        GgVber->setEnabled(true);
        setTextColours(NbErr1Txt, 0xFFFFFF, 0x000000);
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
    showVber(shown.Gauge);
    if (percent) {
        m_vberFailureLogged = false;
    }
    // A demodulator left alone fails this read every tick: once is said.
    if (shown.LogLine && !(m_vberFailureLogged && demodNotAnswering())) {
        Log(*shown.LogLine);
        m_vberFailureLogged = true;
    }
    if (shown.Text) {
        GvberTxt->setText(*shown.Text);
        GvberTxt->show();
    } else if (shown.HideText) {
        GvberTxt->hide();
    }
    if (shown.CountersBlank) {
        for (int counter = 1; counter <= 3; ++counter) {
            showErrorCount(counter, QStringLiteral("----"));
        }
    }
}

// The debug panel's decoder registers: one read-out per register, built once.
void TfrmMain::buildDelineatorControls() {
    int slot = 0;
    // Columns of rows: the value, and the bar beside it when there is one.
    constexpr int kTextWidth = 42;
    auto position = [&slot](QWidget* w, int column) {
        const int left = DebugPanel::kLoopBarsLeft +
                         (slot / DebugPanel::kLoopBarsRows) * DebugPanel::kLoopBarsColumnWidth;
        const int top = DebugPanel::kLoopBarsTop +
                        (slot % DebugPanel::kLoopBarsRows) * DebugPanel::kLoopBarsRowHeight;
        const int barWidth = DebugPanel::kLoopBarsColumnWidth - kTextWidth - 8;
        w->setGeometry(left + column, top, column == 0 ? kTextWidth : barWidth,
                       DebugPanel::kLoopBarsRowHeight);
    };
    auto label = [&](const QString& name) {
        auto* l = new QLabel(PanelDebug);
        l->setObjectName(name);
        position(l, 0);
        return l;
    };
    auto slider = [&](const QString& name, int maximum, int start = 0) {
        auto* s = new QSlider(Qt::Horizontal, PanelDebug);
        s->setObjectName(name);
        s->setRange(0, maximum);
        s->setValue(start);
        position(s, kTextWidth + 2);
        ++slot;
        return s;
    };
    using Show = std::function<void(std::uint8_t)>;

    // Two four-bit settings, each with its bar and text; both start at 6 and 6.
    // The unlock threshold's text is spelt with a capital L, its bar without.
    auto nibbles = [&](const char* name) -> Show {
        const bool delineator = QLatin1String(name) == QLatin1String("HYSTTHRESH");
        QLabel* highText = label(delineator ? QStringLiteral("DelinThreshUnLockTxt")
                                            : QStringLiteral("RTCS2alphaTxt"));
        QSlider* highBar = slider(
            delineator ? QStringLiteral("DelinThreshUnlockbar") : QStringLiteral("RTCS2alphabar"),
            15, 6);
        const QString low =
            delineator ? QStringLiteral("DelinThreshLock") : QStringLiteral("RTCS2beta");
        QLabel* lowText = label(low + QStringLiteral("Txt"));
        QSlider* lowBar = slider(low + QStringLiteral("bar"), 15, 6);
        return [=](std::uint8_t v) {
            const Nibbles n = nibblesOf(v);
            highBar->setValue(n.high);
            highText->setText(QString::number(n.high));
            lowBar->setValue(n.low);
            lowText->setText(QString::number(n.low));
        };
    };

    // Carrier-loop coefficients: mantissa (0-3) and exponent (0-14) with their start
    // positions; the A registers also give the PLL correction.
    using PllCorrection = ExtraSettingsPanel::PllCorrection;
    struct LoopBars {
        const char* prefix;
        std::optional<PllCorrection> pllBar;
        const char* pllText;
        int mantissa, exponent;
    };
    const LoopBars loops[] = {
        {"ACLC2S2Q", PllCorrection::Qpsk2, "PllCorrQPSK2Txt", 1, 8},
        {"BCLC2S2Q", std::nullopt, nullptr, 0, 4},
        {"ACLC2S28", PllCorrection::Psk8, "Pllcorr8PSKTxt", 1, 8},
        {"BCLC2S28", std::nullopt, nullptr, 0, 4},
        {"ACLCS2", std::nullopt, nullptr, 0, 0},
        {"BCLCS2", std::nullopt, nullptr, 0, 0},
        {"ACLC2S216A", PllCorrection::Apsk16, "Pllcorr16APSKTxt", 2, 8},
        {"BCLC2S216A", std::nullopt, nullptr, 1, 6},
        {"ACLC2S232A", PllCorrection::Apsk32, "Pllcorr32APSKTxt", 1, 4},
        {"BCLC2S232A", std::nullopt, nullptr, 1, 6},
    };
    auto loopRow = [&](const char* name) -> Show {
        const auto* entry = std::find_if(std::begin(loops), std::end(loops), [name](const auto& l) {
            return QLatin1String(l.prefix) == QLatin1String(name);
        });
        if (entry == std::end(loops)) {
            return {};
        }
        const QString p = QString::fromLatin1(entry->prefix);
        QLabel* mText = label(p + QStringLiteral("mTxt"));
        QSlider* mBar = slider(p + QStringLiteral("mbar"), 3, entry->mantissa);
        QLabel* eText = label(p + QStringLiteral("eTxt"));
        QSlider* eBar = slider(p + QStringLiteral("ebar"), 14, entry->exponent);
        QLabel* pllText = nullptr;
        if (entry->pllText != nullptr) {
            pllText = label(QString::fromLatin1(entry->pllText));
            ++slot;
        }
        const std::optional<PllCorrection> pllBar = entry->pllBar;
        ExtraSettingsPanel* extra = ExtraPanel;
        return [=](std::uint8_t v) {
            const LoopCoefficient c = loopCoefficientOf(v);
            mBar->setValue(c.mantissa);
            mText->setText(QString::number(c.mantissa));
            eBar->setValue(c.exponent);
            eText->setText(QString::number(c.exponent));
            if (pllBar) {
                extra->showPllCorrection(*pllBar, c.exponent);
                pllText->setText(QString::number(c.exponent));
            }
        };
    };

    // A hex text and a bar at the value; the LDPC settings' bars are named "TBar".
    auto hexBar = [&](const char* name) -> Show {
        const QString stem = QString::fromLatin1(name);
        QLabel* t = label(stem + QStringLiteral("Txt"));
        QSlider* b = slider(stem + (stem == QStringLiteral("CorrelMant") ? QStringLiteral("Bar")
                                                                         : QStringLiteral("TBar")),
                            255);
        return [t, b](std::uint8_t v) {
            t->setText(hex(v));
            b->setValue(v);
        };
    };

    // Rows of the same name share their controls, built where the first of them comes.
    std::map<QString, Show> built;
    m_delineatorReads.clear();
    for (const DecoderReadout& row : kDecoderReadouts) {
        const QString name = QString::fromLatin1(row.name);
        auto it = built.find(name);
        if (it == built.end()) {
            Show show;
            switch (row.kind) {
                case ReadoutKind::Hex: {
                    QLabel* l = label(name);
                    ++slot;
                    show = [l](std::uint8_t v) { l->setText(hex(v)); };
                    break;
                }
                case ReadoutKind::BchErrors:
                    show = [panel = PanelDebug](std::uint8_t v) {
                        panel->showText(DebugReadout::BCHerrTxt, hex(bchErrorCount(v)));
                    };
                    break;
                case ReadoutKind::Nibbles:
                    show = nibbles(row.name);
                    break;
                case ReadoutKind::Loop:
                    show = loopRow(row.name);
                    break;
                case ReadoutKind::HexBar:
                    show = hexBar(row.name);
                    break;
            }
            it = built.emplace(name, std::move(show)).first;
        }
        m_delineatorReads.push_back(it->second);
    }
}

std::vector<std::uint16_t> TfrmMain::delineatorAddresses() const {
    return decoderReadoutAddresses(nim, driver.DemodPathOffset);
}

void TfrmMain::showDelineator(const std::vector<std::optional<std::uint8_t>>& values) {
    const std::vector<receiver::DelineatorValue> shown = receiver::AfficheDelineatorStatus(
        decoderReadoutsFor(nim), values, m_delineatorReads.size());
    // A read-back sets the bars without running their handlers: it never writes.
    std::vector<QSignalBlocker> blockers;
    for (QSlider* bar : PanelDebug->findChildren<QSlider*>()) {
        blockers.emplace_back(bar);
    }
    for (const receiver::DelineatorValue& v : shown) {
        if (m_delineatorReads[v.Readout]) {
            m_delineatorReads[v.Readout](v.Value);
        }
    }
}

void TfrmMain::AfficheDelineatorStatus() {
    if (TickShown && TickShown->has(receiver::TickStep::Delineator)) {
        showDelineator(TickShown->delineator);
        return;
    }
    coreRead([this, addresses = delineatorAddresses()](
                 boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, values = receiver::ReceiverCore::readRegisters(d, addresses)] {
            showDelineator(values);
        };
    });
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
