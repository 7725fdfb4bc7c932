// The tuning: the window's side of the frequency and symbol-rate entries.

#include <QChart>
#include <QChartView>
#include <QRegularExpression>
#include <utility>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/search/search_logic.h"
#include "receiver/tuning/tuning_commands.h"
#include "receiver/tuning/tuning_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;

void TfrmMain::buildTuningControls(const CarrierLoopControls& loop) {
    m_tuning = new TuningPanel(
        m_link, frames.PanelCommandesTuner, frames.PanelDecodage, *frames.PanelDebug, config,
        {TuningRangeMinKhz, TuningRangeMaxKhz}, [this] { return m_nim->rfInputItem() != 1; },
        [this] { return m_search->keepOffset(); },
        [this]() -> QWidget* {
            return startup.FormShown && frames.PanelDecodage->isVisible()
                       ? m_programs->detectionButton()
                       : nullptr;
        },
        this);
    connect(m_tuning, &TuningPanel::symbolRateEntered, this, &TfrmMain::mskSymbolRateChange);

    m_search = new SearchPanel(
        m_link, frames.PanelReglages, frames.PanelCommandesTuner, *frames.PanelDebug, loop,
        [this](receiver::SearchRequest& q) {
            q.srScan = static_cast<unsigned>(RgSRfix->itemIndex());
            q.dvbMode = fecPanel->dvbModeItem();
        },
        this);
    connect(m_search, &SearchPanel::searchStarting, this, [this] {
        // Nothing is known of the next lock yet.
        m_lockStatus->showLockTime(QStringLiteral("- - - - ms"));
        fecDisplay->showCnNeedUnknown();
        // The carrier loop's native algorithm for the search.
        registerPanel->chooseLoop2Algorithm(2);
    });
    connect(m_search, &SearchPanel::searchStarted, m_tuning, &TuningPanel::showSearchStarted);
    connect(m_search, &SearchPanel::demodModeRead, this,
            [this](std::uint8_t mode) { m_lockStatus->showDemodMode(mode); });
    connect(m_search, &SearchPanel::registerWritten, this,
            [this](std::uint16_t address, std::uint8_t value) {
                registerPanel->showRegister(address, value);
            });
    connect(m_search, &SearchPanel::loopSettingsWritten, this,
            [this] { m_carrierLoop->AfficheDerotatorConfig(); });
    connect(m_search, &SearchPanel::wideScanClicked, this, &TfrmMain::mskSymbolRateChange);
    connect(m_tuning, &TuningPanel::frequencyChanging, this, [this] {
        m_renderer->VLC_btnStopClick();
        m_playback->ChangeVideoCodec();
        m_search->setWarmShown(false);
        m_search->setSearchItem(kColdStartItem);
        m_programs->clearProgramShown();
        m_tsStatistics->setPayloadTitle(QStringLiteral("New Station"));
        // What the demodulator decodes or the mode chosen now, not what the settings file said.
        if (m_readouts->liveStandard() == 2 || fecPanel->dvbModeItem() >= 1) {
            fecPanel->Activate_modcod_Full();
        }
    });
    connect(m_tuning, &TuningPanel::searchStarts, m_search, &SearchPanel::StartSearchClick);
    connect(m_tuning, &TuningPanel::tuned, this, [this] {
        m_programs->rearmAutoPid();
        readBackTuner();
        // The LNA gain the tuner's frequency gives on the NIMs with a fixed-gain front end.
        if (const auto gain =
                m_link.nimProfile().frontEndGainDb(m_link.tuningState().TunerTargetKhz)) {
            frames.PanelDebug->showText(
                DebugReadout::LNAgainTxt,
                platform::delphiFormat(QStringLiteral("%d dB"), {static_cast<qlonglong>(*gain)}));
        }
        m_displays->displayFrequency();
        m_reader->clearTsErrorCounters();
    });
    connect(m_tuning, &TuningPanel::frequencyPresetApplied, this,
            [this](const FreqPresetChoice& preset) {
                m_search->setDoppler(preset.doppler);
                m_nim->chooseRfInput(preset.fplugItem);
                if (m_lnb->voltageChoiceEnabled()) {
                    m_lnb->setVoltageItem(preset.lnbVoltageItem);
                }
                m_lnb->setToneItem(preset.toneItem);
                if (m_link.nimProfile().known()) {
                    m_tunerAgc->getBandWidth();
                }
            });
    connect(m_tuning, &TuningPanel::offsetSignShown, this,
            [this](bool subtracted) { m_readouts->keepOffsetSubtracted(subtracted); });
    connect(m_tuning, &TuningPanel::carrierStarted, m_search, &SearchPanel::showCarrierStarted);
    RgSRfix = new RadioGroup(QStringLiteral("RgSRfix"), QStringLiteral("SR"), {"fixed", "scan"},
                             frames.PanelReglages, 1);
    RgSRfix->setGeometry(490, 340, 80, 50);

    const auto check = panelCheck;
    LowSRcheck = check(frames.PanelCommandesTuner, "LowSRcheck", "Low SR", 8, 108);

    TBarBandWidth = new QSlider(Qt::Horizontal, frames.PanelCommandesTuner);
    TBarBandWidth->setObjectName(QStringLiteral("TBarBandWidth"));
    TBarBandWidth->setRange(0, 31);
    TBarBandWidth->setGeometry(8, 454, 114, 20);

    m_tuning->buildPresets();
    auto label = [](QWidget* parent, const char* name, int left, int top, int width = 110) {
        return panelLabel(parent, name, left, top, width);
    };
    m_tuning->buildReadOuts();
    SRminiTuningRg =
        new RadioGroup(QStringLiteral("SRminiTuningRg"), QStringLiteral("SR min"),
                       {"mclk/32", "mclk/128", "mclk/512", "mclk/2048"}, frames.PanelDebug);
    SRminiTuningRg->setGeometry(562, 336, 100, 84);
    TMGCFGtxt = label(frames.PanelDebug, "TMGCFGtxt", 666, 338, 44);
    TMGCFG3txt = label(frames.PanelDebug, "TMGCFG3txt", 666, 356, 44);
    m_tuning->buildOffsetControls();
}

void TfrmMain::setEntryColour(QWidget* entry, std::uint32_t bbggrr) {
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Base, platform::winColor(bbggrr));
    entry->setPalette(palette);
}

bool TfrmMain::narrowSignal() const {
    return (m_link.tuningState().TunerTargetKhz < 900'000 &&
            m_link.tuningState().SymbolRateKs <= 4000) ||
           (m_link.tuningState().TunerTargetKhz >= 900'000 &&
            m_link.tuningState().SymbolRateKs <= 2400);
}

bool TfrmMain::tuneTuner(std::uint32_t khz) {
    const TunerParams p{m_link.nimProfile(), m_nim->rfInputItem() != 1, khz};
    TunerResult r;
    m_link.tuningSequence(false,
                          [p, &r](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                  TuningState& t) -> std::function<void()> {
                              r = setTunerFrequency(d, p);
                              if (r.ok) {
                                  t.FreqMise = r.actualKhz;
                              }
                              return {};
                          });
    if (!r.line.isEmpty()) {
        Log(r.line);
    }
    return r.ok;
}

void TfrmMain::readBackTuner() {
    AfficheFrequency();
    if (debugPanelVisible()) {
        m_tunerAgc->AfficheContenuTuner();
        if (m_link.nimProfile().hasStv6120()) {
            m_tunerAgc->AfficheFrequency2();
        }
    }
}

void TfrmMain::applyTunerBandwidth() {
    TBarBandWidth->setValue(bandwidthPosition(m_link.tuningState().SymbolRateKs,
                                              m_link.receiverState().NimType,
                                              TBarBandWidth->maximum()));
    // Written again even when the position stood: the symbol rate may have moved the chip.
    m_tunerAgc->setBandWidth();
}

void TfrmMain::mskSymbolRateChange() {
    if (debugPanelVisible()) {
        Log(QStringLiteral("applel à MskSymbolRateChanged"));
    }
    // The trace panel makes room before the low-symbol-rate box follows the entry, and comes
    // back however the change ends. Only the window changes the hide count and the change flag,
    // so its own copy decides, without waiting for the core; the first lock awaited is sent
    // whatever the window's copy says, as the core may have cleared it.
    bool hideTracePanel = false;
    m_link.changeTuning(
        [expertView = m_views->expertTag() == 1, &hideTracePanel](TuningState& t) {
            const SymbolRateChangeStart start = symbolRateChangeStarts(t, expertView);
            t = start.tuning;
            hideTracePanel = start.hideTracePanel;
        },
        {receiver::TuningField::FirstLockPending, receiver::TuningField::SymbolRateChangeActive});
    frames.TracePanel->setVisible(!hideTracePanel);
    // However the change ends, the layout must not think it is still running, the trace panel
    // comes back, and the band-plan digits a QO-100 rate button disabled are usable again.
    struct EndOfChange {
        TfrmMain* form;
        ~EndOfChange() {
            form->m_link.changeTuning([](TuningState& t) { t.SymbolRateChangeActive = false; });
            form->frames.TracePanel->show();
            form->frames.OscarPanel2->enableQO100FrqBtn();
        }
    } endOfChange{this};
    if (m_renderer->vlcInstanceCount() > 0) {
        m_renderer->VLC_btnStopClick();
        m_renderer->forgetVideoSize();
    }

    const auto rate = entryNumber(m_tuning->symbolRateText());
    if (!rate) {
        return;
    }
    const bool stv0910 = m_link.nimProfile().isStv0910();
    // Each change of the box runs its own handler (which retunes): applied one at a time.
    for (const LowSrStep step :
         lowSymbolRateBoxSteps(*rate * 1000, stv0910, LowSRcheck->isChecked())) {
        switch (step) {
            case LowSrStep::Check:
                LowSRcheck->setChecked(true);
                break;
            case LowSrStep::Uncheck:
                LowSRcheck->setChecked(false);
                break;
            case LowSrStep::Enable:
                LowSRcheck->setEnabled(true);
                break;
            case LowSrStep::Disable:
                LowSRcheck->setEnabled(false);
                break;
            case LowSrStep::NarrowestRange:
                m_search->setMaxRangeItem(2);
                break;
        }
    }
    SymbolRateRequest request;
    request.rateKs = *rate;
    request.symbolRateMin = SymbolRateMin;
    request.stv0910 = stv0910;
    request.lowSrChecked = LowSRcheck->isChecked();
    request.srScan = static_cast<unsigned>(RgSRfix->itemIndex());
    request.debug = debugPanelVisible();
    request.wide = m_search->wideScan();
    // The rate is accepted and written on the core's thread; the window shows what follows when
    // it has been.
    m_link.userTuningSequence([this, request](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                              TuningState& t) -> std::function<void()> {
        const SymbolRateChange change = changeSymbolRate(d, t, request);
        return [this, change, debug = request.debug, stv0910 = request.stv0910] {
            symbolRateChanged(change, debug, stv0910);
        };
    });
}

void TfrmMain::symbolRateChanged(const receiver::SymbolRateChange& change, bool debug,
                                 bool stv0910) {
    if (!change.accepted) {
        m_tuning->markSymbolRate(false);
        return;
    }
    m_search->setMaxRangeItem(change.accepted->rangeItem);
    if (debug) {
        showClockRanges(stv0910);
    }
    if (change.chips.rangesWritten) {
        symbolRateRangesWritten(change.chips);
    }
}

void TfrmMain::symbolRateRangesWritten(const receiver::SymbolRateResult& r) {
    if (r.demodModeConfig) {
        registerPanel->showRegister(r.demodModeConfig->address, r.demodModeConfig->value);
    }
    if (r.demodModeConfigReadBack) {
        registerPanel->showDemodModeConfig(*r.demodModeConfigReadBack);
    }
    if (const auto& ranges = r.clockRanges) {
        if (ranges->tmgcfg3) {
            TMGCFG3txt->setText(
                platform::delphiFormat(QStringLiteral("$%.2x"), {*ranges->tmgcfg3}));
        }
        // No handler: the selector only shows the chip's minimum range here.
        const auto handler = std::exchange(SRminiTuningRg->onClick, nullptr);
        SRminiTuningRg->setItemIndex(ranges->srMinRange);
        SRminiTuningRg->onClick = handler;
        TMGCFGtxt->setText(platform::delphiFormat(QStringLiteral("$%.2x"), {ranges->tmgcfg}));
    }
    if (r.symbolRateWritten) {
        symbolRateWritten(*r.symbolRateWritten);
    }
}

void TfrmMain::symbolRateWritten(bool written) {
    m_tuning->markSymbolRate(written);
    OptimiseParametres();
    // The rate settles before it is read back; with the core on its thread it reads it there.
    const SymbolRateSettleParams p{core->threaded() ? core.get() : nullptr, m_tick->tickRequest()};
    m_link.userChipSequence([this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const SymbolRateSettleResult r = settleSymbolRate(d, p);
        if (!r.waited) {
            return {};
        }
        return [this, rate = r.rate] { symbolRateSettled(rate); };
    });
}

void TfrmMain::symbolRateSettled(const std::optional<receiver::TickReadings>& rate) {
    if (!rate) {
        AfficheSymbolrateDeviationAndCarrierWidth();
    } else if (rate->ok(receiver::TickStep::SymbolRate)) {
        AfficheSymbolrateDeviationAndCarrierWidth(*rate);
    }
    if (debugPanelVisible()) {
        registerPanel->GetSFRInit();
        registerPanel->GetSFRUp();
        registerPanel->GetSFRLow();
    }
    m_link.userTuningSequence(
        [this](ReceiverCore&, boardlink::Stv09xxDriver&, TuningState& t) -> std::function<void()> {
            t.AnalysisLimit = captureLimit(t.SymbolRateKs);
            return [this] { analysisLimitSet(); };
        });
}

void TfrmMain::analysisLimitSet() {
    m_reader->psiCapture().AnalysisLimit = m_link.tuningState().AnalysisLimit;
    m_reader->psiCapture().TableWaitLimit =
        stream::TableWaitLimitFor(m_link.tuningState().SymbolRateKs);
    m_reader->readerSide().SymbolRateKs = m_link.tuningState().SymbolRateKs;
    const TsDisplayMode mode = tsDisplayModeFor(
        m_link.tuningState().SymbolRateKs,
        TSdisplayModeRg->isHidden() ? std::nullopt
                                    : std::optional<int>(TSdisplayModeRg->itemIndex()),
        SavedTsDisplayMode);
    SavedTsDisplayMode = mode.savedItem;
    TSdisplayModeRg->setItemIndex(mode.item);
    TSdisplayModeRg->setVisible(mode.shown);
    applyTunerBandwidth();
    m_tuning->mskFrequencyChange();
    m_search->setScanWidthItem(frequencyScanWidthItem(m_link.tuningState().SymbolRateKs));
    m_carrierLoop->AfficheDerotatorConfig();
    m_displays->displaySymbolRate();
    m_reader->readerSide().FastRead = true;
    m_reader->clearTsErrorCounters();
}

void TfrmMain::showClockRanges(bool stv0910) {
    const std::uint32_t clock = stv0910 ? driver.MasterClockStv0910 : driver.MasterClock;
    frames.PanelDebug->showText(
        DebugReadout::MasterClockTxt,
        platform::delphiFormat(QStringLiteral("%.0n Hz"), {static_cast<double>(clock)}));
    // The STV0910's clock is not a round figure: its ranges are rounded, the others cut.
    const auto share = [clock, stv0910](std::uint32_t divisor) {
        return stv0910 ? static_cast<std::uint32_t>(std::nearbyint(double(clock) / divisor))
                       : clock / divisor;
    };
    const std::uint32_t maxDivisors[] = {2'000'000, 4'000'000, 8'000'000};
    for (int i = 0; i < 3; ++i) {
        m_search->setMaxRangeText(i,
                                  QString::number(share(maxDivisors[i])) + QStringLiteral("MS/s"));
    }
    const std::uint32_t minDivisors[] = {32'000, 128'000, 512'000, 2'048'000};
    for (int i = 0; i < 4; ++i) {
        SRminiTuningRg->setItemText(
            i, QString::number(share(minDivisors[i])) + QStringLiteral("kS/s"));
    }
}

}  // namespace frontpanel
