// The NIM's start-up road wired to the window: what its steps and the NIM reset change on the
// other panels.

#include <utility>

#include "frontpanel/nim_startup.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

// Wires the NIM start-up object into the window. It builds NimStartup with three window callbacks
// and creates the LNB panel and two sliders on the tuner and settings panels, interleaved with
// NimStartup's own build calls. It connects the debug panel's buttons to NimStartup's slots, and
// every NimStartup signal to the panel that acts on it. Road steps that NimStartup does not take
// itself arrive through roadStepDue and are sent to one panel call each by the switch below. The
// reset's signals come in the order nimResetBegun, tickResumeDue, resetSettingsDue, resetViewDue,
// nimResetEnded, and each handler relies on the ones before it having run.
void TfrmMain::wireNimStartup() {
    m_nim = new NimStartup(
        m_link, driver, *frames.PanelDebug,
        {.withBoardStarting =
             [this](const std::function<void()>& steps) { withBoardStarting(steps); },
         .stopTsReader =
             [this] {
                 // With no TS reader this returns false, so ResetNimSteps skips its long wait on
                 // the board.
                 if (!m_reader->tsReader()) {
                     return false;
                 }
                 m_reader->stopTsReader();
                 return true;
             },
         .tickRequest = [this] { return m_tick->tickRequest(); }},
        frames.PanelCommandesTuner, this);
    m_lnb = new LnbPanel(m_link, frames.PanelCommandesTuner, this);
    TbarBaseBandGain = new QSlider(Qt::Horizontal, frames.PanelCommandesTuner);
    TbarBaseBandGain->setObjectName(QStringLiteral("TbarBaseBandGain"));
    TbarBaseBandGain->setGeometry(8, 476, 114, 20);

    // The settings panel's controls are created in this interleaved order: PushPull, then the AGC1
    // slider, then the scale box and the TS error bit group. PushPull and CBoxOscilloScale must
    // exist before any tunerSetUp runs, because it dereferences them.
    m_nim->buildPushPull(frames.PanelReglages);
    AGC1RefBar = new QSlider(Qt::Horizontal, frames.PanelReglages);
    AGC1RefBar->setObjectName(QStringLiteral("AGC1RefBar"));
    // agc1ReferencePreset feeds setValue, and QSlider clamps values outside 0..255.
    AGC1RefBar->setRange(0, 255);
    AGC1RefBar->setGeometry(8, 364, 150, 24);
    m_nim->buildSettingsControls(frames.PanelReglages);

    // Most debug buttons go to NimStartup's slots; only the TS LED reset stays with the window.
    connect(frames.PanelDebug, &DebugPanel::nimResetRequested, m_nim, &NimStartup::ResetNIMClick);
    connect(frames.PanelDebug, &DebugPanel::tsResetRequested, m_nim,
            &NimStartup::ResetSTV0903Hardware);
    connect(frames.PanelDebug, &DebugPanel::tsLedResetRequested, this,
            &TfrmMain::ResetTSLedbtnClick);
    connect(frames.PanelDebug, &DebugPanel::lnaInitRequested, m_nim,
            &NimStartup::VGLNAinitBtnClick);
    connect(frames.PanelDebug, &DebugPanel::lnaReadRequested, m_nim, &NimStartup::ReadLNAregisters);
    connect(frames.PanelDebug, &DebugPanel::gpioReadRequested, m_nim,
            &NimStartup::ReadGPIOHbtnClick);

    // The profile is stored first, then the receiver state's NimType, the tuning range in kHz and
    // the minimum symbol rate are copied from it.
    connect(m_nim, &NimStartup::nimDetected, this, [this](const NimProfile& detected) {
        m_link.setNimProfile(detected);
        m_link.changeReceiverState([n = detected.NimType](ReceiverState& s) { s.NimType = n; });
        TuningRangeMinKhz = detected.TuningRangeMinKhz;
        TuningRangeMaxKhz = detected.TuningRangeMaxKhz;
        m_symbolRate->setSymbolRateMin(detected.SymbolRateMin);
    });
    // NimType is read back from m_link after setNimProfile, so the receiver state takes whatever
    // profile the link now holds.
    connect(m_nim, &NimStartup::nimProfileChanged, this, [this](const NimProfile& changed) {
        m_link.setNimProfile(changed);
        m_link.changeReceiverState(
            [n = m_link.nimProfile().NimType](ReceiverState& s) { s.NimType = n; });
    });
    connect(m_nim, &NimStartup::nimNamed, m_readouts, &ReadoutsPanel::showNimName);
    connect(m_nim, &NimStartup::demodInitialised, this,
            [this] { m_carrierLoop->restoreDvbs2Loops(); });
    connect(m_nim, &NimStartup::bandwidthBarMaximumSet, this,
            [this](int maximum) { m_symbolRate->bandwidthBar()->setMaximum(maximum); });
    connect(m_nim, &NimStartup::basebandGainBarPreset, this,
            [this](int minimum, int maximum, int position) {
                // The range is set before the value so the position is not clamped against the
                // previous range.
                TbarBaseBandGain->setRange(minimum, maximum);
                TbarBaseBandGain->setValue(position);
            });
    connect(m_nim, &NimStartup::agc1ReferencePreset, AGC1RefBar, &QSlider::setValue);
    // A checked scale box gives a scope maximum of 128 with a grid step of 13; unchecked gives 256
    // and 25.
    connect(m_nim, &NimStartup::oscilloScaleChosen, this, [this](bool small) {
        zScope1->setMax(small ? 128 : 256);
        zScope1->setGridYstep(small ? 13 : 25);
    });
    connect(m_nim, &NimStartup::ledsReset, this, [this] { m_lockStatus->forgetLockLevels(); });
    connect(m_nim, &NimStartup::rfOutputShown, this,
            [this](const QString& lnbTitle, std::optional<int> lnbItem, const QString& toneTitle,
                   int toneItem) { m_lnb->showOutput(lnbTitle, lnbItem, toneTitle, toneItem); });
    connect(m_nim, &NimStartup::rfInputChosen, this, [this] { m_displays->displayTuner(); });
    connect(m_nim, &NimStartup::stv6120PathsDue, this, [this] {
        m_tunerAgc->setSTV6120RFinputPath();
        m_tunerAgc->setSTV6120LNAandBandPath();
    });

    // Only steps that runNimRoadStep sends to its default branch arrive here; any step not listed
    // falls to default and does nothing.
    connect(m_nim, &NimStartup::roadStepDue, this, [this](receiver::NimRoadStep step) {
        using Step = receiver::NimRoadStep;
        switch (step) {
            case Step::LnbOff:
                // Item 0 is selected first, then applied by the click handler.
                m_lnb->setVoltageItem(0);
                m_lnb->setVoltageLNBClick();
                break;
            case Step::LowSymbolRate:
                m_symbolRate->LowSRonoff();
                break;
            case Step::SearchAlgorithm:
                // The search algorithm item is set to 2 before ChangeAlgoRecherche reads it.
                m_search->setSearchItem(2);
                m_search->ChangeAlgoRecherche();
                break;
            case Step::BasebandGain:
                m_tunerAgc->setBaseBandGain();
                break;
            case Step::Bandwidth:
                m_tunerAgc->setBandWidth();
                break;
            case Step::Agc1PushPull:
                m_tunerAgc->setSTV0903AGC1PushPull();
                break;
            case Step::FecValues:
                fecPanel->getSTV0903FECvalues();
                break;
            case Step::Agc1Reference:
                m_tunerAgc->setSTV0903AGC1REf();
                break;
            case Step::Agc2Reference:
                m_tunerAgc->setSTV0903AGC2Ref();
                break;
            case Step::Agc2CoefficientReadBack:
                m_tunerAgc->getSTV0903AGC2Coef();
                break;
            case Step::Agc1BetaAndPwmReadBack:
                m_tunerAgc->getSTV0903AGC1betaAndPWM();
                break;
            case Step::SearchRangesReadBack:
                // The four search-range registers are read back in this order.
                registerPanel->GetSFRInit();
                registerPanel->GetSFRUp();
                registerPanel->GetSFRLow();
                registerPanel->GetCFRInc();
                break;
            case Step::DisplaysRearm:
                m_displays->rearmDisplays();
                break;
            case Step::ErrorTypeControl:
                fecDisplay->SetErrorTypeControl();
                break;
            case Step::IqCompensationState:
                m_carrierLoop->getIQCompensationState();
                break;
            case Step::EqualiserConfig:
                registerPanel->SetEqualCfg();
                break;
            case Step::ConstellModeAndPointOfMeasure:
                registerPanel->SetConstellModeAndPointOfMeasure();
                break;
            case Step::ConstellSpeedWritten:
                registerPanel->SetConstellSpeed();
                break;
            case Step::ConstellSpeedShown:
                registerPanel->AfficheConstellSpeed();
                break;
            default:
                // The NIM's own steps.
                break;
        }
    });

    connect(m_nim, &NimStartup::nimResetBegun, this, [this] {
        // The drawer is stopped and drawing held until resetViewDue restarts it.
        m_constellation->setConstellDrawerRunning(false);
        m_constellation->holdDrawing();
    });
    // Fires only after the TS reader wait succeeded, or when there was no reader.
    connect(m_nim, &NimStartup::tickResumeDue, this, [this] { tmrUpdate->start(); });
    // Runs between the symbol-rate and preset tuning changes. Symbol rate and frequency are
    // configured with item 3, then symbol rate with item 1; frequency gets item 1 later, in
    // resetViewDue.
    connect(m_nim, &NimStartup::resetSettingsDue, this, [this] {
        m_lockStatus->AfficheDemodMode();
        FullInitialisation();
        m_tuning->btnConfigureSRClick(3);
        m_tuning->btnConfigureFreqClick(3);
        m_tuning->btnConfigureSRClick(1);
    });
    connect(m_nim, &NimStartup::resetViewDue, this, [this] {
        m_tuning->btnConfigureFreqClick(1);
        // The drawer restarts only if the constellation is switched on, so a view that was off
        // stays off.
        if (m_constellation->switchedOn()) {
            m_constellation->setConstellDrawerRunning(true);
        }
        m_renderer->AppVolumeChange();
        tmrUpdate->start();
        m_views->chooseView(1, m_views->zoomState());
        m_views->SetAffichage();
    });
    // Closed while the NIM started again: the window closes now.
    connect(m_nim, &NimStartup::nimResetEnded, this, [this] {
        // std::exchange clears the flag and returns its old value, so a close held during the
        // start-up runs once.
        if (std::exchange(m_closeWhileStarting, false)) {
            close();
        }
    });
}

}  // namespace frontpanel
