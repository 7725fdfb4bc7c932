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

void TfrmMain::buildDvbModeControls() {
    fecPanel->buildFecChoiceControls();
    FecPanel* fec = fecPanel;
    connect(fec, &FecPanel::coldWarmHidden, this, [this] { ColdWarmTxt->hide(); });
    connect(fec, &FecPanel::searchAlgorithmReset, this, [this] {
        AlgoDeRecherche->setItemIndex(2);
        ChangeAlgoRecherche();
    });
    connect(fec, &FecPanel::manualModcodChosen, this, [this] {
        if (AlgoDeRecherche->itemIndex() == 4) {
            AlgoDeRecherche->setItemIndex(2);
        }
    });
    connect(fec, &FecPanel::infoProgramShown, this, &TfrmMain::showInfoProgram);
    connect(fec, &FecPanel::dvbsRateNeedShown, this, &TfrmMain::showDvbsRateCn);
    connect(fec, &FecPanel::cnNeedHidden, this, [this] {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
    });
    connect(fec, &FecPanel::cnNeedShown, this, [this] {
        CNmustbeTxt->show();
        CNneededTxt->show();
    });
    connect(fec, &FecPanel::cnCaptionHidden, this, [this] { CNmustbeTxt->hide(); });
    connect(fec, &FecPanel::marginHidden, this, [this] {
        CNbadIcon->hide();
        ReportTxt->hide();
    });
    connect(fec, &FecPanel::agc2ReferenceChosen, this,
            [this](int value) { AGC2RefBar->setValue(value); });
    connect(fec, &FecPanel::rollOffChosen, this, [this](double rollOff) { RollOff = rollOff; });
    connect(fec, &FecPanel::issDisabled, ExtraPanel, &ExtraSettingsPanel::disableISS);
    connect(fec, &FecPanel::errorDisplayChosen, this, &TfrmMain::showErrorDisplay);
    connect(fec, &FecPanel::demodModeConfigAsked, this,
            [this] { registerPanel->readDMDCFGMDbtnClick(); });
    connect(fec, &FecPanel::manualModeSet, this, &TfrmMain::mskFrequencyChange);
    connect(fec, &FecPanel::blindModeSet, this, [this] {
        OptimiseParametres();
        SetErrorTypeControl();
        m_programs->rearmAutoPid();
        mskFrequencyChange();
    });
    connect(fec, &FecPanel::rateWritten, this, [this] {
        OptimiseParametres();
        m_programs->rearmAutoPid();
    });
    connect(fec, &FecPanel::searchAsked, this, &TfrmMain::StartSearchClick);
    connect(fec, &FecPanel::fecValuesSet, this, &TfrmMain::mskFrequencyChange);
    connect(fec, &FecPanel::fecModeClicked, this, [this] { m_station->clearStationMessage(); });
    connect(fec, &FecPanel::pllCorrectionRead, ExtraPanel, &ExtraSettingsPanel::showPllCorrection);
    connect(fec, &FecPanel::bandChoicesShown, this, [this](bool shown) {
        FplugChoiceRg->setVisible(shown);
        RgLNB->setVisible(shown);
        Rg22kHz->setVisible(shown);
    });
}

void TfrmMain::debugLog(const QString& line) {
    if (debugPanelVisible()) {
        Log(line);
    }
}

void TfrmMain::showDvbsRateCn() {
    const QString fec = DvbsFecTextForItem(fecPanel->dvbsRateItem());
    if (fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
        return;
    }
    showFec(fec);
    applyCnNeededText(*CnrMiniTextFor(config, fec));
    core->setCodeRateShown({readouts.Fec != kFecUnknown, CnNeeded});
}

void TfrmMain::showErrorDisplay(bool dvbs2) {
    const ErrorDisplay shown = receiver::showErrorDisplay(dvbs2, TSdisplayModeRg->itemIndex());
    PanelDebug->showErrorTypes(dvbs2);
    PanelDebug->setChoice(dvbs2 ? DebugChoice::ErrTypeGroupDVBS2 : DebugChoice::ErrTypeGroupDVBS,
                          shown.TypeItem);
    PanelDebug->setChoice(DebugChoice::NbrOfEventGrp, shown.EventItem);
    if (!dvbs2) {
        GgVber->show();
    }
    m_lockStatus->showVberCaption(shown.VberCaption);
    NbErr3Txt->setVisible(shown.ShowLdpcCount);
    SetErrorTypeControl();
}

receiver::ModulationInputs TfrmMain::shownModulation() const {
    ModulationInputs in;
    in.MaxModulationIndex = startup.MaxModulationIndex;
    // The FEC lock as the core keeps it, not the window's lamp.
    in.RateKnown = readouts.Fec != kModulationRateUnknown || core->lockLevels().FecKnown;
    in.ModcodType = ModcodType;
    in.FrameType = FrameType;
    return in;
}

}  // namespace frontpanel
