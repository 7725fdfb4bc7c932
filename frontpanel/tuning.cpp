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

// Creates the tuning, search and symbol-rate panels and connects their signals to the window's
// other panels. The callbacks read m_nim, m_search and m_programs when they run, not now; m_search
// is assigned just below the tuning panel.
void TfrmMain::buildTuningControls(const CarrierLoopControls& loop) {
    // The tuning panel counts input A as any RF input item other than 1.
    m_tuning = new TuningPanel(
        m_link, frames.PanelCommandesTuner, frames.PanelDecodage, *frames.PanelDebug, config,
        {TuningRangeMinKhz, TuningRangeMaxKhz}, [this] { return m_nim->rfInputItem() != 1; },
        [this] { return m_search->keepOffset(); },
        [this]() -> QWidget* {
            // The detection button is given only after the form has been shown and while the
            // decoding frame is visible; otherwise null.
            return startup.FormShown && frames.PanelDecodage->isVisible()
                       ? m_programs->detectionButton()
                       : nullptr;
        },
        this);

    m_search = new SearchPanel(
        m_link, frames.PanelReglages, frames.PanelCommandesTuner, *frames.PanelDebug, loop,
        [this](receiver::SearchRequest& q) {
            q.srScan = static_cast<unsigned>(m_symbolRate->rateScanItem());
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
    // A new frequency stops playback, changes the codec and resets the search to a cold start. It
    // also clears the shown program and retitles the payload chart.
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
    // After tuning, the auto PID is re-armed and the tuner read back. The LNA gain is shown only
    // when the profile gives one for the target frequency. Then the frequency is displayed and the
    // TS error counters are cleared.
    connect(m_tuning, &TuningPanel::tuned, this, [this] {
        m_programs->rearmAutoPid();
        m_symbolRate->readBackTuner();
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
    // The LNB voltage follows the preset only while its choice is enabled, and the bandwidth is
    // read back only for a known NIM profile.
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
    // Built after the tuning and search panels because it takes both by reference.
    m_symbolRate = new SymbolRatePanel(m_link, frames.PanelCommandesTuner, frames.PanelReglages,
                                       *frames.TracePanel, *frames.PanelDebug, *m_tuning, *m_search,
                                       *m_lnb, *frames.OscarPanel2, *frames.ExtraPanel,
                                       {.expertView = [this] { return m_views->expertTag() == 1; },
                                        .inputA = [this] { return m_nim->rfInputItem() != 1; },
                                        .tickRequest = [this] { return m_tick->tickRequest(); },
                                        .dvbModeItem = [this] { return fecPanel->dvbModeItem(); },
                                        .rollOff = [this] { return fecDisplay->rollOff(); }},
                                       this);
    // A typed symbol rate and the search's wide-scan button both go through mskSymbolRateChange.
    connect(m_tuning, &TuningPanel::symbolRateEntered, m_symbolRate,
            &SymbolRatePanel::mskSymbolRateChange);
    connect(m_search, &SearchPanel::wideScanClicked, m_symbolRate,
            &SymbolRatePanel::mskSymbolRateChange);
    connect(m_symbolRate, &SymbolRatePanel::playbackStopNeeded, this, [this] {
        // Stops only when a VLC instance exists, so the video size is forgotten only with it.
        if (m_renderer->vlcInstanceCount() > 0) {
            m_renderer->VLC_btnStopClick();
            m_renderer->forgetVideoSize();
        }
    });
    connect(m_symbolRate, &SymbolRatePanel::registerWritten, this,
            [this](quint16 address, quint8 value) { registerPanel->showRegister(address, value); });
    connect(m_symbolRate, &SymbolRatePanel::demodModeConfigRead, this,
            [this](quint8 value) { registerPanel->showDemodModeConfig(value); });
    connect(m_symbolRate, &SymbolRatePanel::symbolRateRegistersDue, this, [this] {
        // The three symbol-rate registers are re-read in this order.
        registerPanel->GetSFRInit();
        registerPanel->GetSFRUp();
        registerPanel->GetSFRLow();
    });
    // The capture limits and the reader's symbol rate follow the tuning state. tsDisplayModeFor
    // gets the current item only while the radio group is shown, and nullopt otherwise. The saved
    // item it returns is kept for the next call.
    connect(m_symbolRate, &SymbolRatePanel::captureLimitSet, this, [this] {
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
    });
    connect(m_symbolRate, &SymbolRatePanel::bandwidthDue, this,
            [this] { m_tunerAgc->setBandWidth(); });
    connect(m_symbolRate, &SymbolRatePanel::symbolRateApplied, this, [this] {
        m_carrierLoop->AfficheDerotatorConfig();
        m_displays->displaySymbolRate();
        // After a new symbol rate the reader switches to fast reads and its TS error counters
        // start from zero.
        m_reader->readerSide().FastRead = true;
        m_reader->clearTsErrorCounters();
    });
    connect(m_symbolRate, &SymbolRatePanel::tunerContentsDue, this, [this] {
        m_tunerAgc->AfficheContenuTuner();
        // The second synthesizer's frequency is read only on NIMs with an STV6120.
        if (m_link.nimProfile().hasStv6120()) {
            m_tunerAgc->AfficheFrequency2();
        }
    });
    // A clock change clears the stream texts, the computed bitrate and the renderer's input
    // bitrate.
    connect(m_symbolRate, &SymbolRatePanel::clockChanging, this, [this] {
        clearStreamTexts();
        fecDisplay->clearComputedBitrate();
        m_renderer->forgetInputBitrate();
    });
    connect(m_symbolRate, &SymbolRatePanel::agc2ReferenceChosen, this,
            [this](int reference) { AGC2RefBar->setValue(reference); });
    connect(m_symbolRate, &SymbolRatePanel::carrierTargetCaptionShown, this, [this] {
        // The caption is found by object name; if none exists, nothing happens.
        if (auto* caption = findChild<QLabel*>(QStringLiteral("Label14"))) {
            caption->setVisible(true);
        }
    });

    // The builds run only after every connection above is in place, so any signal they emit
    // reaches its handler.
    m_tuning->buildPresets();
    m_tuning->buildReadOuts();
    m_symbolRate->buildClockRangeControls();
    m_tuning->buildOffsetControls();
}

}  // namespace frontpanel
