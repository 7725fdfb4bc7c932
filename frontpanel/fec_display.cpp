#include <QSignalBlocker>
// FEC, MODCOD and error counters: what the demodulator decodes, the C/N that needs, the useful
// TS rate it implies, the error counters and the debug panel's decoder registers.

#include <QProgressBar>
#include <cmath>

#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec_logic.h"
#include "receiver/receiver_core.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;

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
    TSdisplayModeRg->onClick = [this] { TSdisplayModeRgClick(); };

    for (RadioGroup* g :
         {PanelDebug->ErrTypeGroupDVBS, PanelDebug->ErrTypeGroupDVBS2, PanelDebug->NbrOfEventGrp}) {
        g->onClick = [this] { SetErrorTypeControl(); };
    }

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
    const QString fec = DvbsFecTextForItem(FecSQPSKrg->itemIndex());
    if (DVBmodeRg->itemIndex() != 0 || fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
    } else {
        showFec(fec);
        applyCnNeededText(*CnrMiniTextFor(config, fec));
    }
    GvberTxt->hide();
    GgVber->setValue(100);
}

std::uint16_t TfrmMain::lockedSymbolRateKs() const {
    return static_cast<std::uint16_t>(
        std::lround(std::nearbyint((double(SymbolRateFoundSps) + SymbolRateOffsetSps) / 1000)));
}

void TfrmMain::showComputedBitrate(double kbps) {
    ComputedBitrate = kbps;
    ComputedTSBitrateTxt->setText(platform::delphiFormat(QStringLiteral("%.3nkb/s"), {kbps}));
    readouts.AverageBitrateKbps =
        static_cast<std::uint16_t>(static_cast<int>(std::nearbyint(kbps / 10)) * 10);
    BitrateMoyenTxt->setText(QString::number(readouts.AverageBitrateKbps));
}

void TfrmMain::showUnderLimit() {
    if (ComputedBitrate >= 110) {
        return;
    }
    if (1.02 * ComputedBitrate < AverageBitrateSinceStart) {
        UnderLimitTxt->show();
        setTextColour(TSbitrateTxt, kUnderLimitColour);
        setTextColour(TS_bitrateTxt, kUnderLimitColour);
    } else {
        UnderLimitTxt->hide();
        setTextColour(TSbitrateTxt, 0xFFFFFF);
        setTextColour(TS_bitrateTxt, 0xFFFF00);
    }
}

void TfrmMain::AfficheFec() {
    const receiver::TickReadings puncture = tickReading(receiver::TickStep::PunctureRate);
    if (!puncture.ok(receiver::TickStep::PunctureRate)) {
        return;
    }
    const std::uint8_t rate = puncture.puncture;
    if (ledFEC->isOn()) {
        if (rate == 0) {
            showFec(QStringLiteral("    ERR"));
        } else {
            showFec(platform::delphiFormat(QStringLiteral("%x/%x"), {rate >> 4, rate & 0x0F}));
            if (const QString* cn = CnrMiniTextFor(config, readouts.Fec)) {
                applyCnNeededText(*cn);
            }
        }
    } else {
        fecUnknownSteps();
    }
    if (readouts.Fec.size() == 3) {
        showComputedBitrate(
            tsRate.ComputedTSBitrate(lockedSymbolRateKs(), 1, false, readouts.Fec, 2, false));
        showUnderLimit();
    }
}

void TfrmMain::AfficheAndOptimiseModCod() {
    if (debugPanelVisible()) {
        Log(QStringLiteral("affichage du FEC, modcod et roll off"));
    }
    // What the chip reads depend on, copied; the core reads them in order with the ticks when
    // it has a thread, and the display follows by a queued call.
    const bool fecShown = ledFEC->isOn();
    const bool optimize = optimizeChk->isChecked();
    chipSequence(
        true, [this, fecShown, optimize](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::uint16_t offset = d.DemodPathOffset;
            std::string modulation, codeRate;
            std::uint8_t modcod = 0, frameType = 0;
            std::optional<std::uint8_t> tmgobs, aclc;
            const bool decoded =
                boardlink::DecodeModcod(d, modulation, codeRate, modcod, frameType, offset);
            if (decoded && fecShown) {
                std::uint8_t value = 0;
                if (d.Read_register(d.DemodAddress,
                                    static_cast<std::uint16_t>(reg::TMGOBS - offset), value)) {
                    tmgobs = value;
                }
            }
            if (decoded && optimize) {
                std::uint8_t value = 0;
                if (d.Read_register(d.DemodAddress, static_cast<std::uint16_t>(reg::ACLC - offset),
                                    value)) {
                    aclc = value;
                }
            }
            return [this, decoded, modulation, codeRate, modcod, frameType, tmgobs, aclc] {
                showModCod(decoded, modulation, codeRate, modcod, frameType, tmgobs, aclc);
            };
        });
}

void TfrmMain::showModCod(bool decoded, const std::string& modulation, const std::string& codeRate,
                          std::uint8_t modcod, std::uint8_t frameType,
                          std::optional<std::uint8_t> tmgobs, std::optional<std::uint8_t> aclc) {
    QString fec;
    bool shortFrame = false, pilots = false;
    std::uint8_t bits = 0;
    if (decoded) {
        ModcodType = modcod;
        FrameType = frameType;
        fec = QString::fromStdString(codeRate);
        if (ledFEC->isOn()) {
            shortFrame = frameType >= 2;
            pilots = (frameType & 1) != 0;
            QString rollOff;
            if (tmgobs) {
                const RollOffRead r = RollOffFromTmgobs(*tmgobs);
                rollOff = r.Text;
                if (r.RollOff) {
                    RollOff = *r.RollOff;
                }
            }
            showFec(QString::fromStdString(modulation) + QStringLiteral(" ") + fec +
                    FrameSuffix(frameType) + rollOff);
            bits = static_cast<std::uint8_t>(BitsPerSymbolOfModcod(modcod));
            CnNeeded = CnNeededDvbs2(modcod, adjust);
            CNneededTxt->setText(platform::delphiFormat(QStringLiteral("%.1f dB"), {CnNeeded}));
        } else {
            fecUnknownSteps();
        }

        if (aclc && FrameType < 2) {
            const int v = *aclc & 0x0F;
            const std::uint32_t sr = tuning.SymbolRateSps;
            ExtraPanel->TBarPllcorrQPSK->setValue(v);
            if (modcod < 12) {
                ExtraPanel->TBarPllcorrQPSK2->setValue(v);
            } else if (modcod < 18) {
                ExtraPanel->TBarPllcorrQPSK2->setValue(sr > 1'000'000 ? 10 : 12);
                ExtraPanel->TBarPllcorr8PSK->setValue(sr > 4'000'000 ? v : sr > 100'000 ? 8 : 11);
            } else if (modcod < 24) {
                ExtraPanel->TBarPllcorr8PSK->setValue(sr > 1'000'000 ? 10 : 12);
                ExtraPanel->TBarPllcorr16APSK->setValue(sr > 4'000'000 ? v : 10);
            } else {
                ExtraPanel->TBarPllcorr16APSK->setValue(sr > 1'000'000 ? 10 : 12);
                ExtraPanel->TBarPllcorr32APSK->setValue(sr > 4'000'000 ? v : 10);
            }
            AfficheDelineatorStatus();
        }
    }

    showComputedBitrate(tsRate.ComputedTSBitrate(lockedSymbolRateKs(), DemodStandard.load(),
                                                 shortFrame, fec, bits, pilots,
                                                 [this](const QString& line) {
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
    if (!ExtraPanel->refreshModcodChk->isChecked()) {
        for (int x = 0; x < zScopeTSbitrate->width(); ++x) {
            zScopeTSbitrate->setChannel1(m);
        }
    }
}

void TfrmMain::SetErrorTypeControl() {
    std::optional<int> type;
    if (DVBmodeRg->itemIndex() == 0 || LiveStandard == 1) {
        type = PanelDebug->ErrTypeGroupDVBS->itemIndex();
        if (*type >= 0) {
            Error1Text->setText(QString::fromLatin1(ErrorTypeTextsDvbs[std::size_t(*type)]));
        }
    }
    if (DVBmodeRg->itemIndex() == 1 || LiveStandard == 2) {
        type = PanelDebug->ErrTypeGroupDVBS2->itemIndex();
        if (*type >= 0) {
            Error1Text->setText(QString::fromLatin1(ErrorTypeTextsDvbs2[std::size_t(*type)]));
        }
    }
    // "Auto" before the standard is known picks no group: the counters are left as they are.
    if (!type || *type < 0) {
        return;
    }
    const auto errCtrl1 =
        static_cast<std::uint8_t>(*type * 16 + std::max(0, PanelDebug->NbrOfEventGrp->itemIndex()));
    const std::uint16_t offset = driver.DemodPathOffset;
    const bool debug = debugPanelVisible();
    // Queued to the core in order with the ticks; the debug panel's read-back follows it.
    chipSequence(
        true,
        [this, errCtrl1, offset, debug](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            if (!boardlink::WriteErrorCounterControl(d, errCtrl1, 0xC0, offset) || !debug) {
                return {};
            }
            std::optional<std::uint8_t> ctrl1, ctrl2;
            std::uint8_t value = 0;
            if (d.Read_register(d.DemodAddress, static_cast<std::uint16_t>(reg::ERRCTRL1 - offset),
                                value)) {
                ctrl1 = value;
            }
            if (d.Read_register(d.DemodAddress, static_cast<std::uint16_t>(reg::ERRCTRL2 - offset),
                                value)) {
                ctrl2 = value;
            }
            return [this, ctrl1, ctrl2] {
                if (ctrl1) {
                    PanelDebug->ErrCtrl1txt->setText(
                        platform::delphiFormat(QStringLiteral("$%x"), {*ctrl1}));
                }
                if (ctrl2) {
                    PanelDebug->ErrCtrl2txt->setText(
                        platform::delphiFormat(QStringLiteral("$%x"), {*ctrl2}));
                }
            };
        });
}

// The LDPC error count of a DVB-S2 tick. A failed read skips only these texts; false when the
// counter could not be cleared, which ends the tick's error display.
bool TfrmMain::afficheLdpcErreurs() {
    const std::uint8_t address = driver.DemodAddress;
    const receiver::TickReadings ldpc = tickReading(receiver::TickStep::LdpcErrors);
    const bool read = ldpc.ok(receiver::TickStep::LdpcErrors);
    const std::uint8_t err1 = ldpc.ldpcErr1, err0 = ldpc.ldpcErr0;
    std::int64_t errors = 0;
    if (read) {
        if (state.NimType >= 1 && state.NimType <= 4) {
            errors = std::int64_t{err0} * 20;
            showErrorCount(3, QString::number(errors));
            if (!chipCommand([address](boardlink::Stv09xxDriver& d) {
                    return d.Write_register(address, reg::LDPCERR1, 0) &&
                           d.Write_register(address, reg::LDPCERR0, 0);
                })) {
                return false;
            }
        } else {
            errors = std::int64_t{err1} * 256 + err0;
            showErrorCount(3, QString::number(errors));
        }
    }
    if (debugPanelVisible()) {
        if (read) {
            PanelDebug->LDPCERRtxt->setText(
                platform::delphiFormat(QStringLiteral(" $%x-$%x"), {err1, err0}));
        }
        coreRead([this, address](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            std::uint8_t bch = 0;
            if (!d.Read_register(address, reg::BCHERR, bch)) {
                return {};
            }
            return [this, bch] { PanelDebug->BCHerrTxt->setText(hex(bch & 0x1F)); };
        });
    }
    if (readouts.Fec == kFecUnknown) {
        showErrorCount(3, QStringLiteral("----"));
        showErrorCount(1, QStringLiteral("----"));
    } else if (read) {
        const int percent = LdpcErrorPercent(errors);
        GgVber->setValue(percent);
        GvberTxt->setText(QString::number(percent) + QStringLiteral("%"));
        GgVber->show();
        GvberTxt->show();
        NbErr3Txt->show();
    }
    return true;
}

void TfrmMain::AfficheErreurs() {
    if ((LiveStandard == 2 || DVBmodeRg->itemIndex() == 1) && !afficheLdpcErreurs()) {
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
        PanelDebug->CountErr1txt->setText(QString::number(counter1));
        PanelDebug->CountErr2Txt->setText(QString::number(counter2));
    }
    if (readouts.Fec == kFecUnknown) {
        showErrorCount(1, QStringLiteral("----"));
        showErrorCount(2, QStringLiteral("----"));
        return;
    }
    if (PanelDebug->ErrTypeGroupDVBS->itemIndex() == 15 ||
        PanelDebug->ErrTypeGroupDVBS2->itemIndex() == 15) {
        if (tickPeriod.AverageTickPeriodMs > 100) {
            TsErrorEventRate = frontpanel::TsErrorEventRate(
                counter1, tickPeriod.AverageTickPeriodMs, LowSRcheck->isChecked());
        }
        showErrorCount(1, platform::delphiFormat(QStringLiteral("%.0n"), {TsErrorEventRate}));
    } else {
        showErrorCount(1, QString::number(counter1));
    }
    showErrorCount(2, QString::number(counter2));
    if (counter2 != 0) {
        setTextColours(NbErr2Txt, 0xFF, 0xFFFFFF);
    } else {
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
}

void TfrmMain::AfficheVber() {
    if (LedViterbiOuLDPC->isOn()) {
        GgVber->setEnabled(true);
        setTextColours(NbErr1Txt, 0xFFFFFF, 0x000000);
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
        const receiver::TickReadings viterbi = tickReading(receiver::TickStep::ViterbiErrors);
        if (viterbi.ok(receiver::TickStep::ViterbiErrors)) {
            const std::uint8_t percent = viterbi.viterbiPercent;
            GgVber->setValue(percent);
            GvberTxt->setText(QString::number(percent) + QStringLiteral("%"));
            GvberTxt->show();
        } else {
            GgVber->setValue(100);
            Log(QStringLiteral("vber mal lu"));
            GvberTxt->hide();
        }
    } else {
        GgVber->setValue(100);
        showErrorCount(1, QStringLiteral("----"));
        showErrorCount(2, QStringLiteral("----"));
        showErrorCount(3, QStringLiteral("----"));
    }
}

// The debug panel's decoder registers: one read-out per register, built once.
void TfrmMain::buildDelineatorControls() {
    enum class Nims { All, Before5, From5 };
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
    // A read of one register, shown when it succeeds; path registers move with the path.
    auto add = [this](std::uint16_t reg, bool pathRelative, Nims nims,
                      std::function<void(std::uint8_t)> show) {
        m_delineatorReads.push_back({reg, pathRelative, static_cast<int>(nims), std::move(show)});
    };
    constexpr bool kPath = true, kFixed = false;

    auto hexRow = [&](std::uint16_t reg, bool path, Nims nims, QLabel* l, std::uint8_t mask) {
        add(reg, path, nims, [l, mask](std::uint8_t v) { l->setText(hex(v & mask)); });
    };
    for (const auto& [reg, name] :
         {std::pair{reg::PDELSTATUS1, "PdelStatus1Txt"},
          std::pair{reg::PDELSTATUS2, "PdelStatus2Txt"},
          std::pair{reg::DMDPLHSTAT, "DMDPlhStatTxt"}, std::pair{reg::PLHMODCOD, "PLHMODCODtxt"},
          std::pair{reg::DMDMODCOD, "DMDmodcodTxt"}, std::pair{reg::TMGOBS, "TMGOBStxt"}}) {
        QLabel* l = label(QString::fromLatin1(name));
        ++slot;
        hexRow(static_cast<std::uint16_t>(reg), kPath, Nims::All, l, 0xFF);
    }
    hexRow(reg::BCHERR, kFixed, Nims::All, PanelDebug->BCHerrTxt, 0x1F);

    // Two four-bit fields, each with its bar and text; both loops start at 6 and 6.
    // The unlock threshold's text is spelt with a capital L, its bar without.
    for (const auto& [reg, highTextName, highBarName, low] :
         {std::tuple{reg::HYSTTHRESH, "DelinThreshUnLockTxt", "DelinThreshUnlockbar",
                     "DelinThreshLock"},
          std::tuple{reg::RTCS2, "RTCS2alphaTxt", "RTCS2alphabar", "RTCS2beta"}}) {
        QLabel* highText = label(QString::fromLatin1(highTextName));
        QSlider* highBar = slider(QString::fromLatin1(highBarName), 15, 6);
        QLabel* lowText = label(QString::fromLatin1(low) + QStringLiteral("Txt"));
        QSlider* lowBar = slider(QString::fromLatin1(low) + QStringLiteral("bar"), 15, 6);
        add(static_cast<std::uint16_t>(reg), kPath, Nims::All, [=](std::uint8_t v) {
            highBar->setValue(v >> 4);
            highText->setText(QString::number(v >> 4));
            lowBar->setValue(v & 0x0F);
            lowText->setText(QString::number(v & 0x0F));
        });
    }

    // Carrier-loop coefficients: mantissa (0-3) and exponent (0-14) with their start
    // positions; the A registers also give the PLL correction. The STV0910 keeps them at other
    // addresses and has more of them.
    struct Loop {
        std::uint16_t before5;  // 0: the STV0910 only
        std::uint16_t from5;
        const char* prefix;
        QSlider* pllBar;
        const char* pllText;
        int mantissa, exponent;
    };
    const Loop loops[] = {
        {reg::ACLC2S2Q, stv0910::P2_ACLC2S2Q, "ACLC2S2Q", ExtraPanel->TBarPllcorrQPSK2,
         "PllCorrQPSK2Txt", 1, 8},
        {reg::BCLC2S2Q, stv0910::P2_BCLC2S2Q, "BCLC2S2Q", nullptr, nullptr, 0, 4},
        {reg::ACLC2S28, stv0910::P2_ACLC2S28, "ACLC2S28", ExtraPanel->TBarPllcorr8PSK,
         "Pllcorr8PSKTxt", 1, 8},
        {reg::BCLC2S28, stv0910::P2_BCLC2S28, "BCLC2S28", nullptr, nullptr, 0, 4},
        {0, stv0910::P2_ACLCS2, "ACLCS2", nullptr, nullptr, 0, 0},
        {0, stv0910::P2_BCLCS2, "BCLCS2", nullptr, nullptr, 0, 0},
        {0, stv0910::P2_ACLC2S216A, "ACLC2S216A", ExtraPanel->TBarPllcorr16APSK, "Pllcorr16APSKTxt",
         2, 8},
        {0, stv0910::P2_BCLC2S216A, "BCLC2S216A", nullptr, nullptr, 1, 6},
        {0, stv0910::P2_ACLC2S232A, "ACLC2S232A", ExtraPanel->TBarPllcorr32APSK, "Pllcorr32APSKTxt",
         1, 4},
        {0, stv0910::P2_BCLC2S232A, "BCLC2S232A", nullptr, nullptr, 1, 6},
    };
    for (const Loop& entry : loops) {
        const QString p = QString::fromLatin1(entry.prefix);
        QLabel* mText = label(p + QStringLiteral("mTxt"));
        QSlider* mBar = slider(p + QStringLiteral("mbar"), 3, entry.mantissa);
        QLabel* eText = label(p + QStringLiteral("eTxt"));
        QSlider* eBar = slider(p + QStringLiteral("ebar"), 14, entry.exponent);
        QLabel* pllText = nullptr;
        if (entry.pllText != nullptr) {
            pllText = label(QString::fromLatin1(entry.pllText));
            ++slot;
        }
        QSlider* pllBar = entry.pllBar;
        const auto show = [=](std::uint8_t v) {
            mBar->setValue((v >> 4) & 0x03);
            mText->setText(QString::number((v >> 4) & 0x03));
            eBar->setValue(v & 0x0F);
            eText->setText(QString::number(v & 0x0F));
            if (pllBar != nullptr) {
                pllBar->setValue(v & 0x0F);
                pllText->setText(QString::number(v & 0x0F));
            }
        };
        if (entry.before5 != 0) {
            add(entry.before5, kFixed, Nims::Before5, show);
        }
        add(entry.from5, kFixed, Nims::From5, show);
    }

    QLabel* dstatus4 = label(QStringLiteral("DSTATUS4txt"));
    ++slot;
    hexRow(stv0910::P2_DSTATUS4, kFixed, Nims::From5, dstatus4, 0xFF);

    // A hex text and a bar at the value.
    auto hexBar = [&](const QString& text, const QString& barName) {
        QLabel* t = label(text);
        QSlider* b = slider(barName, 255);
        return [t, b](std::uint8_t v) {
            t->setText(hex(v));
            b->setValue(v);
        };
    };
    add(reg::CORRELMANT, kPath, Nims::All,
        hexBar(QStringLiteral("CorrelMantTxt"), QStringLiteral("CorrelMantBar")));
    QLabel* gencfg = label(QStringLiteral("GENCFGtxt"));
    ++slot;
    hexRow(reg::GENCFG, kFixed, Nims::All, gencfg, 0xFF);
    // Iteration counts and LLR gains; the older NIMs have QPSK and 8PSK 5/6 only, the
    // iteration counts at other addresses.
    struct Ldpc {
        std::uint16_t before5;  // 0: the STV0910 only
        std::uint16_t from5;
        const char* name;
    };
    const Ldpc ldpc[] = {
        {reg::NBITER_NF9, stv0910::P2_NBITER_NF9, "NBITER_NF_QPSK_56"},
        {reg::GAINLLR_NF9, reg::GAINLLR_NF9, "GAINLLR_NF_QPSK_56"},
        {reg::NBITER_NF15, stv0910::P2_NBITER_NF15, "NBITER_NF_8PSK_56"},
        {reg::GAINLLR_NF15, reg::GAINLLR_NF15, "GAINLLR_NF_8PSK_56"},
        {0, stv0910::P2_NBITER_NF21, "NBITER_NF_16APSK_56"},
        {0, stv0910::GAINLLR_NF21, "GAINLLR_NF_16APSK_56"},
        {0, stv0910::P2_NBITER_NF19, "NBITER_NF_16APSK_34"},
        {0, stv0910::GAINLLR_NF19, "GAINLLR_NF_16APSK_34"},
    };
    for (const Ldpc& row : ldpc) {
        const QString name = QString::fromLatin1(row.name);
        const auto show = hexBar(name + QStringLiteral("Txt"), name + QStringLiteral("TBar"));
        if (row.before5 != 0) {
            add(row.before5, kFixed, Nims::Before5, show);
        }
        add(row.from5, kFixed, Nims::From5, show);
    }
}

std::vector<const TfrmMain::DelineatorRow*> TfrmMain::delineatorRows() const {
    // Nims: 0 all, 1 before the STV0910 (types below 5), 2 from type 5.
    std::vector<const DelineatorRow*> rows;
    for (const DelineatorRow& row : m_delineatorReads) {
        if (row.nims == 0 || (row.nims == 1) == (state.NimType < 5)) {
            rows.push_back(&row);
        }
    }
    return rows;
}

std::vector<std::uint16_t> TfrmMain::delineatorAddresses() const {
    std::vector<std::uint16_t> addresses;
    for (const DelineatorRow* row : delineatorRows()) {
        addresses.push_back(static_cast<std::uint16_t>(
            row->pathRelative ? row->reg - driver.DemodPathOffset : row->reg));
    }
    return addresses;
}

void TfrmMain::showDelineator(const std::vector<std::optional<std::uint8_t>>& values) {
    const std::vector<const DelineatorRow*> rows = delineatorRows();
    if (rows.size() != values.size()) {
        return;  // read for another NIM
    }
    // A read-back sets the bars without running their handlers: it never writes.
    std::vector<QSignalBlocker> blockers;
    for (QSlider* bar : PanelDebug->findChildren<QSlider*>()) {
        blockers.emplace_back(bar);
    }
    for (QSlider* bar : {ExtraPanel->TBarPllcorrQPSK2, ExtraPanel->TBarPllcorr8PSK,
                         ExtraPanel->TBarPllcorr16APSK, ExtraPanel->TBarPllcorr32APSK}) {
        blockers.emplace_back(bar);
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (values[k]) {
            rows[k]->show(*values[k]);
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
        (stv0910 ? PanelDebug->SRhexaP2Txt : PanelDebug->SRHexatxt)
            ->setText(
                platform::delphiFormat(QStringLiteral("= %xh-%xh-%xh-%xh"), {b3, b2, b1, b0}));
    }
    const double ks = std::nearbyint(SymbolRateFoundSps / 1000.0);
    CarrierWidthTxt->setText(platform::delphiFormat(
        QStringLiteral("%d Khz"), {static_cast<int>(std::nearbyint(ks * (1 + RollOff)))}));
    stDeviationSymbolrate->setText(QString::number(SymbolRateOffsetSps) + QStringLiteral("S"));
}

}  // namespace frontpanel
