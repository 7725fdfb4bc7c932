// The FEC panel's wiring to the rest of the window, and what the window shows of its choice:
// the C/N a DVB-S rate needs and the error display of the standard chosen.

#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/fec/fec_commands.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/tuning/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// FecTxt as the modulation choice tests it (not the "unknown" text of the status display).
const QString kModulationRateUnknown = QStringLiteral("        ????      ");

}  // namespace

// The FEC panel's choice controls are built before its signals are connected; every receiver
// pointer used here must already be set, since connect needs a live receiver object.
void TfrmMain::buildDvbModeControls() {
    fecPanel->buildFecChoiceControls();
    FecPanel* fec = fecPanel;
    connect(fec, &FecPanel::coldWarmHidden, this, [this] { m_search->setWarmShown(false); });
    // Item 2 is selected first so that ChangeAlgoRecherche acts on the reset choice.
    connect(fec, &FecPanel::searchAlgorithmReset, this, [this] {
        m_search->setSearchItem(2);
        m_search->ChangeAlgoRecherche();
    });
    connect(fec, &FecPanel::manualModcodChosen, this, [this] {
        // Only search item 4 is moved back to 2 on a manual modcod; any other item is kept.
        if (m_search->searchItem() == 4) {
            m_search->setSearchItem(2);
        }
    });
    connect(fec, &FecPanel::infoProgramShown, m_readouts, &ReadoutsPanel::showInfoProgram);
    connect(fec, &FecPanel::dvbsRateNeedShown, fecDisplay, &FecDisplayPanel::showDvbsRateCn);
    // Using fecDisplay as the context object drops these lambda connections if that panel is
    // destroyed.
    connect(fec, &FecPanel::cnNeedHidden, fecDisplay, [this] { fecDisplay->showCnNeed(false); });
    connect(fec, &FecPanel::cnNeedShown, fecDisplay, [this] { fecDisplay->showCnNeed(true); });
    connect(fec, &FecPanel::cnCaptionHidden, fecDisplay, &FecDisplayPanel::hideCnCaption);
    connect(fec, &FecPanel::marginHidden, fecDisplay, &FecDisplayPanel::hideMargin);
    connect(fec, &FecPanel::agc2ReferenceChosen, this,
            [this](int value) { AGC2RefBar->setValue(value); });
    connect(fec, &FecPanel::rollOffChosen, fecDisplay, &FecDisplayPanel::setRollOff);
    connect(fec, &FecPanel::issDisabled, frames.ExtraPanel, &ExtraSettingsPanel::disableISS);
    connect(fec, &FecPanel::errorDisplayChosen, fecDisplay, &FecDisplayPanel::showErrorDisplay);
    connect(fec, &FecPanel::demodModeConfigAsked, this,
            [this] { registerPanel->readDMDCFGMDbtnClick(); });
    connect(fec, &FecPanel::manualModeSet, m_tuning, &TuningPanel::mskFrequencyChange);
    // The rate parameters are optimised before the error type control is set and the auto PID is
    // rearmed; the frequency change runs last, after all of these.
    connect(fec, &FecPanel::blindModeSet, this, [this] {
        m_symbolRate->OptimiseParametres();
        fecDisplay->SetErrorTypeControl();
        m_programs->rearmAutoPid();
        m_tuning->mskFrequencyChange();
    });
    // A written rate repeats the blind mode's optimisation and PID rearm, but skips the error type
    // and the frequency change.
    connect(fec, &FecPanel::rateWritten, this, [this] {
        m_symbolRate->OptimiseParametres();
        m_programs->rearmAutoPid();
    });
    connect(fec, &FecPanel::searchAsked, m_search, &SearchPanel::StartSearchClick);
    connect(fec, &FecPanel::fecValuesSet, m_tuning, &TuningPanel::mskFrequencyChange);
    connect(fec, &FecPanel::fecModeClicked, this, [this] { m_station->clearStationMessage(); });
    connect(fec, &FecPanel::pllCorrectionRead, frames.ExtraPanel,
            &ExtraSettingsPanel::showPllCorrection);
    connect(fec, &FecPanel::bandChoicesShown, this, [this](bool shown) {
        m_nim->setRfInputChoiceVisible(shown);
        m_lnb->setBandChoicesVisible(shown);
    });
}

// Lines are dropped, not queued, while the debug panel is hidden.
void TfrmMain::debugLog(const QString& line) {
    if (debugPanelVisible()) {
        Log(line);
    }
}

receiver::ModulationInputs TfrmMain::shownModulation() const {
    ModulationInputs in;
    in.MaxModulationIndex = startup.MaxModulationIndex;
    // The FEC lock as the core keeps it, not the window's lamp.
    in.RateKnown = m_readouts->shown().Fec != kModulationRateUnknown || core->lockLevels().FecKnown;
    in.ModcodType = fecDisplay->modcodType();
    in.FrameType = fecDisplay->frameType();
    return in;
}

}  // namespace frontpanel
