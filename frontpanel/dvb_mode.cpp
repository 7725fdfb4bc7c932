// The standard (DVB-S, DVB-S2 or automatic) and the FEC choice ("Auto": every code rate the
// boxes allow; "Manual": one DVB-S rate or one DVB-S2 MODCOD), applied to the demodulator.

#include <QFrame>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/fec_commands.h"
#include "receiver/fec_decisions.h"
#include "receiver/fec_logic.h"
#include "receiver/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

// FecTxt as the modulation choice tests it (not the "unknown" text of the status display).
const QString kModulationRateUnknown = QStringLiteral("        ????      ");

}  // namespace

void TfrmMain::buildDvbModeControls() {
    AllFECPanel = new QFrame(PanelReglages);
    AllFECPanel->setObjectName(QStringLiteral("AllFECPanel"));
    AllFECPanel->setGeometry(400, 330, 126, 230);
    const char* rates[] = {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4",
                           "4/5", "5/6", "6/7", "7/8", "8/9", "9/10"};
    const char* names[] = {"Cbox14", "Cbox13", "Cbox25", "CBox12", "Cbox35", "Cbox23", "Cbox34",
                           "Cbox45", "Cbox56", "Cbox67", "Cbox78", "Cbox89", "Cbox910"};
    for (std::size_t i = 0; i < rateBoxes.size(); ++i) {
        auto* box = panelCheck(AllFECPanel, names[i], rates[i], 2, 2 + int(i) * 17);
        box->setGeometry(2, 2 + int(i) * 17, 52, 16);
        rateBoxes[i] = box;
    }
    auto side = [this](const char* name, const char* caption, int row) {
        auto* box = panelCheck(AllFECPanel, name, caption, 56, 2 + row * 17);
        box->setGeometry(56, 2 + row * 17, 68, 16);
        return box;
    };
    chkQPSK = side("chkQPSK", "QPSK", 0);
    chk8PSK = side("chk8PSK", "8PSK", 1);
    chk16APSK = side("chk16APSK", "16APSK", 2);
    chk32APSK = side("chk32APSK", "32APSK", 3);
    chkLongFrame = side("chkLongFrame", "Long", 5);
    chkShortFrame = side("chkShortFrame", "Short", 6);
    chkPilotON = side("chkPilotON", "Pil. ON", 8);
    chkPilotOff = side("chkPilotOff", "Pil. Off", 9);
    std::vector<QCheckBox*> all(rateBoxes.begin(), rateBoxes.end());
    for (QCheckBox* box : {chkQPSK, chk8PSK, chk16APSK, chk32APSK, chkLongFrame, chkShortFrame,
                           chkPilotON, chkPilotOff}) {
        all.push_back(box);
    }
    for (QCheckBox* box : all) {
        box->setChecked(true);
        box->setEnabled(false);
    }
    for (controls::TzcCheckBox* box : rateBoxes) {
        connect(box, &controls::TzcCheckBox::OnClick, this, &TfrmMain::setSTV0903FECvalues);
    }
    // The modulation, frame and pilot boxes never leave their group empty: a box unchecked
    // last is checked again, and that change runs the handler in its place.
    using controls::TzcCheckBox;
    const std::pair<TzcCheckBox*, TzcCheckBox*> pairs[] = {{chkLongFrame, chkShortFrame},
                                                           {chkPilotON, chkPilotOff}};
    for (const auto& [a, b] : pairs) {
        for (auto [box, other] : {std::pair{a, b}, std::pair{b, a}}) {
            connect(box, &TzcCheckBox::OnClick, this, [this, box, other] {
                if (!box->isChecked() && !other->isChecked()) {
                    box->setChecked(true);
                    return;
                }
                setSTV0903FECvalues();
            });
        }
    }
    for (TzcCheckBox* box : {chkQPSK, chk8PSK, chk16APSK, chk32APSK}) {
        connect(box, &TzcCheckBox::OnClick, this, [this, box] {
            if (!chkQPSK->isChecked() && !chk8PSK->isChecked() && !chk16APSK->isChecked() &&
                !chk32APSK->isChecked()) {
                box->setChecked(true);
                return;
            }
            setSTV0903FECvalues();
        });
    }

    ManualFECPanel = new QFrame(PanelReglages);
    ManualFECPanel->setObjectName(QStringLiteral("ManualFECPanel"));
    ManualFECPanel->setGeometry(400, 330, 200, 230);
    ManualFECPanel->hide();
    ModulationRg->setParent(ManualFECPanel);
    ModulationRg->setGeometry(2, 2, 80, 90);
    FrameRg->setParent(ManualFECPanel);
    FrameRg->setGeometry(2, 94, 80, 50);
    PilotsRg->setParent(ManualFECPanel);
    PilotsRg->setGeometry(2, 146, 80, 50);
    for (RadioGroup* g : {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg}) {
        g->setParent(ManualFECPanel);
        g->setGeometry(86, 2, 110, 226);
    }
    for (RadioGroup* g : {ModulationRg, FrameRg, PilotsRg}) {
        g->show();
    }
    SelectModRg->show();
    SelectModRg->onClick = [this] { SelectModRgClick(); };
    ModulationRg->onClick = [this] { ModulationRgClick(); };
    for (RadioGroup* g : {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg, FrameRg, PilotsRg}) {
        g->onClick = [this] { FEC_DVBS2_RgClick(); };
    }
    connect(PanelDebug, &DebugPanel::oldModeChosen, this, &TfrmMain::Select2ModRgOldClick);
}

void TfrmMain::debugLog(const QString& line) {
    if (debugPanelVisible()) {
        Log(line);
    }
}

void TfrmMain::writeDemodModeConfig(std::uint8_t value, std::function<void()> then) {
    const DemodModeConfigParams p{value};
    userChipSequence([p, then](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        if (!receiver::writeDemodModeConfig(d, p)) {
            return {};
        }
        return then;
    });
}

void TfrmMain::readDMDCFGMDbtnClick() {
    registerPanel->readDMDCFGMDbtnClick();
}

void TfrmMain::showDvbsRateCn() {
    const QString fec = DvbsFecTextForItem(FecSQPSKrg->itemIndex());
    if (fec.isEmpty()) {
        CNmustbeTxt->hide();
        CNneededTxt->hide();
        return;
    }
    showFec(fec);
    applyCnNeededText(*CnrMiniTextFor(config, fec));
    core->setCodeRateShown({readouts.Fec != kFecUnknown, CnNeeded});
}

namespace {

RateBoxes checkedRates(const std::array<controls::TzcCheckBox*, 13>& boxes) {
    RateBoxes checked{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        checked[i] = boxes[i]->isChecked();
    }
    return checked;
}

}  // namespace

void TfrmMain::selectHighestDvbsRate() {
    FecSQPSKrg->setItemIndex(receiver::selectHighestDvbsRate(checkedRates(rateBoxes)));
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
    StVber->setText(shown.VberCaption);
    NbErr3Txt->setVisible(shown.ShowLdpcCount);
    SetErrorTypeControl();
}

void TfrmMain::DVBmodeRgClick() {
    m_search->setSearchItem(2);
    m_search->ChangeAlgoRecherche();
    debugLog(QString::fromUtf8("DVBmodeRgClic appelé"));
    const DvbModePlan plan = receiver::DVBmodeRgClick(
        DVBmodeRg->itemIndex(), SelectModRg->itemIndex(), LowSRcheck->isChecked());
    if (plan.ResetFecMode) {
        SelectModRg->setItemIndex(0);
    }
    if (plan.Manual) {
        ManualFECPanel->show();
        AllFECPanel->hide();
    } else {
        AllFECPanel->show();
        ManualFECPanel->hide();
    }
    // What follows the demodulator's mode write: the LDPC path, the error display, the end.
    const auto finish = [this, plan] {
        if (plan.Ldpc == LdpcAction::Set) {
            SetLDPCmode();
        } else if (plan.Ldpc == LdpcAction::Stop) {
            StopLDPCmode();
        }
        if (plan.ErrorDisplayDvbs2) {
            showErrorDisplay(*plan.ErrorDisplayDvbs2);
        }
        if (plan.Manual) {
            manualModeSet();
        } else {
            blindModeSet();
        }
    };
    switch (plan.Branch) {
        case DvbModeBranch::ManualDvbs2:
            showInfoProgram(plan.InfoProgram);
            debugLog(QStringLiteral("réglage DVBmode mode solo DVB S2"));
            showManualDvbs2Selectors();
            prepareDvbs2([this, finish] {
                ModulationRg->setEnabled(true);
                FrameRg->setEnabled(true);
                PilotsRg->setEnabled(true);
                const int item = ModulationRg->itemIndex();
                ModulationRg->setItemIndex(-1);
                ModulationRg->setItemIndex(item);
                FrameRg->setItemIndex(0);
                PilotsRg->setItemIndex(0);
                FecSQPSKrg->setEnabled(false);
                finish();
            });
            return;
        case DvbModeBranch::ManualDvbs:
            showInfoProgram(plan.InfoProgram);
            debugLog(QString::fromUtf8("Réglage choix modulation DVB S_QPSK"));
            showManualDvbsSelectors();
            if (FecSQPSKrg->itemIndex() == 0) {
                CNmustbeTxt->hide();
                CNneededTxt->hide();
                selectHighestDvbsRate();
            } else {
                showDvbsRateCn();
            }
            CNbadIcon->hide();
            ReportTxt->hide();
            debugLog(QString::fromUtf8("réglage DVBmode mode solo DVB S avec choix des FECs"));
            AGC2RefBar->setValue(*plan.Agc2Ref);
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), [this, finish] {
                FecSQPSKrg->setEnabled(true);
                finish();
            });
            return;
        case DvbModeBranch::BlindDvbs:
            showInfoProgram(plan.InfoProgram);
            FecSQPSKrg->setEnabled(true);
            showDvbsRateCn();
            CNbadIcon->hide();
            ReportTxt->hide();
            RollOff = *plan.RollOff;
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS"));
            AGC2RefBar->setValue(*plan.Agc2Ref);
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), finish);
            return;
        case DvbModeBranch::BlindDvbs2:
            showInfoProgram(plan.InfoProgram);
            FecSQPSKrg->setEnabled(false);
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS2"));
            prepareDvbs2(finish);
            return;
        case DvbModeBranch::BlindAuto:
            showInfoProgram(plan.InfoProgram);
            showDvbsRateCn();
            CNbadIcon->hide();
            ReportTxt->hide();
            FecSQPSKrg->setEnabled(false);
            FecSQPSKrg->setItemIndex(0);
            debugLog(QStringLiteral("réglage DVBmode mode blind AutoDVB"));
            AGC2RefBar->setValue(*plan.Agc2Ref);
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), finish);
            return;
        case DvbModeBranch::None:
            return;
    }
}

void TfrmMain::manualModeSet() {
    readDMDCFGMDbtnClick();
    m_tuning->mskFrequencyChange();
    debugLog(QStringLiteral("Fin de DVBmodeRgClic "));
}

void TfrmMain::blindModeSet() {
    readDMDCFGMDbtnClick();
    OptimiseParametres();
    SetErrorTypeControl();
    rearmAutoPid();
    m_tuning->mskFrequencyChange();
    debugLog(QStringLiteral("Fin de DVBmodeRgClic "));
}

void TfrmMain::prepareDvbs2(std::function<void()> then) {
    ExtraPanel->disableISS();
    CNmustbeTxt->show();
    CNneededTxt->show();
    CNbadIcon->hide();
    ReportTxt->hide();
    AGC2RefBar->setValue(56);
    writeDemodModeConfig(demodModeConfigFor(1), std::move(then));
}

void TfrmMain::showManualDvbsSelectors() {
    ModulationRg->setItemIndex(0);
    ModulationRg->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, FecS2QPSKrg, Fec8PSKrg,
                                                      FEC16APSKrg, FEC32APSKrg}) {
        w->hide();
    }
    FecSQPSKrg->show();
    FecSQPSKrg->setEnabled(true);
}

void TfrmMain::showManualDvbs2Selectors() {
    for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, FecS2QPSKrg, Fec8PSKrg,
                                                      FEC16APSKrg, FEC32APSKrg}) {
        w->show();
    }
    ModulationRg->show();
    ModulationRg->setEnabled(true);
    FecSQPSKrg->hide();
    // Through no item, so the modulation's handler runs whatever was chosen before.
    ModulationRg->setItemIndex(-1);
    ModulationRg->setItemIndex(firstCheckedModulation());
}

int TfrmMain::firstCheckedModulation() const {
    const QCheckBox* boxes[] = {chkQPSK, chk8PSK, chk16APSK, chk32APSK};
    for (int i = 0; i < 4; ++i) {
        if (boxes[i]->isChecked()) {
            return i;
        }
    }
    return -1;
}

void TfrmMain::SelectModRgClick() {
    debugLog(QStringLiteral("Selectmode clicked"));
    clearStationMessage();
    const FecModePlan plan =
        receiver::SelectModRgClick(DVBmodeRg->itemIndex(), SelectModRg->itemIndex());
    if (plan.ResetToAuto) {
        // Back to "Auto" without running this again.
        auto handler = std::exchange(SelectModRg->onClick, nullptr);
        SelectModRg->setItemIndex(0);
        SelectModRg->onClick = std::move(handler);
    }
    if (plan.Manual) {
        ManualFECPanel->show();
        AllFECPanel->hide();
        if (plan.Dvbs) {
            debugLog(QString::fromUtf8("Réglage choix modulation DVB S_QPSK"));
            showManualDvbsSelectors();
            selectHighestDvbsRate();
        } else {
            debugLog(
                QString::fromUtf8("Appel aux réglages correspondant au choix de modulation DVBS2"));
            showManualDvbs2Selectors();
        }
        return;
    }
    AllFECPanel->show();
    ManualFECPanel->hide();
    setSTV0903FECvalues();
    DVBmodeRgClick();
    getSTV0903FECvalues();
}

void TfrmMain::ModulationRgClick() {
    ModulationInputs in;
    in.DvbModeItem = DVBmodeRg->itemIndex();
    in.Item = ModulationRg->itemIndex();
    in.MaxModulationIndex = startup.MaxModulationIndex;
    // The FEC lock as the core keeps it, not the window's lamp.
    in.RateKnown = readouts.Fec != kModulationRateUnknown || core->lockLevels().FecKnown;
    in.ModcodType = ModcodType;
    in.FrameType = FrameType;
    in.Boxes = checkedRates(rateBoxes);
    const ModulationChoice choice = receiver::ModulationRgClick(in);
    if (choice.Ignored) {
        return;
    }
    if (choice.Rejected) {
        ModulationRg->setItemIndex(-1);
        return;
    }
    RadioGroup* groups[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    for (int i = 0; i < 4; ++i) {
        groups[i]->setVisible(i == choice.Shown);
        groups[i]->setEnabled(i == choice.Shown);
    }
    if (choice.Shown < 0) {
        return;
    }
    debugLog(*choice.LogLine);
    if (choice.RateItem) {
        groups[choice.Shown]->setItemIndex(*choice.RateItem);
    }
    if (choice.FrameItem) {
        FrameRg->setItemIndex(*choice.FrameItem);
    }
    if (choice.PilotsItem) {
        PilotsRg->setItemIndex(*choice.PilotsItem);
    }
    if (m_search->searchItem() == 4) {
        m_search->setSearchItem(2);
    }
}

void TfrmMain::FEC_DVBS2_RgClick() {
    m_search->setWarmShown(false);
    m_search->setSearchItem(2);
    m_search->ChangeAlgoRecherche();
    // No warm start from here; the LDPC path follows the standard the core shows.
    const Dvbs2RateRequest q{DVBmodeRg->itemIndex(), modcodParams()};
    userTuningSequence([this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                 TuningState& t) -> std::function<void()> {
        const Dvbs2RateOutcome out = dvbs2RateChosen(c, d, t, q);
        return [this, out] {
            if (out.ldpc) {
                showModcodSteps (*out.ldpc)();
            }
            if (out.dvbs2) {
                OptimiseParametres();
                rearmAutoPid();
            }
            m_search->StartSearchClick();
        };
    });
}

void TfrmMain::FEC_DVBSRgClick() {
    m_search->setWarmShown(false);
    m_search->setSearchItem(2);
    m_search->ChangeAlgoRecherche();
    // No warm start from here; the rate is written unless the core shows DVB-S2.
    const DvbsRateRequest q{DVBmodeRg->itemIndex(), FecSQPSKrg->itemIndex(), nim.isStv0910()};
    userTuningSequence([this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                 TuningState& t) -> std::function<void()> {
        const DvbsRateOutcome out = dvbsRateChosen(c, d, t, q);
        return [this, out] {
            if (!out.plan.Apply) {
                m_search->StartSearchClick();
                return;
            }
            if (out.stopped) {
                showLdpcStopped(*out.stopped);
            }
            if (out.plan.ShowRateCn) {
                showDvbsRateCn();
            } else {
                CNmustbeTxt->hide();
                CNneededTxt->hide();
            }
            if (!out.written) {
                return;
            }
            OptimiseParametres();
            rearmAutoPid();
            debugLog(QStringLiteral("PRVIT Maj par choix fec DVBS"));
            PanelDebug->showText(
                DebugReadout::PRVITtxt,
                platform::delphiFormat(QStringLiteral("$%.2x"), {dvbsFecRateBits(out.plan.Rates)}));
            m_search->StartSearchClick();
        };
    });
}

void TfrmMain::setSTV0903FECvalues() {
    ++FecSetCount;
    m_search->setSearchItem(2);
    m_search->ChangeAlgoRecherche();
    debugLog(QStringLiteral("setSTV0903FECvalues a été appelé"));
    debugLog(QStringLiteral("Set registres des fec DVBS=PRVIT puis DVBS2=activate_modcod "));
    PanelDebug->showText(DebugReadout::NbSetFECtxt, QString::number(FecSetCount));
    const FecValuesPlan plan =
        receiver::setSTV0903FECvalues(SelectModRg->itemIndex(), FecSQPSKrg->itemIndex());
    if (plan.OneRate) {
        showDvbsRateCn();
    } else {
        CNmustbeTxt->hide();
    }
    // The DVB-S2 list follows the standard the core shows, in the same command as the rates.
    const FecValuesRequest q{plan.Rates, DVBmodeRg->itemIndex(), SelectModRg->itemIndex(),
                             modcodParams()};
    userCoreSequence(
        [this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::optional<ModcodResult> lists = writeFecValues(c, d, q);
            if (!lists) {
                return {};
            }
            return [this, shown = showModcodSteps(*lists)] {
                shown();
                m_tuning->mskFrequencyChange();
                debugLog(QStringLiteral("FIN de setSTV0903FECvalues"));
            };
        });
}

void TfrmMain::Select2ModRgOldClick() {
    debugLog(QStringLiteral("Selectmode clicked ***"));
    clearStationMessage();
    const OldFecModePlan plan =
        receiver::Select2ModRgOldClick(DVBmodeRg->itemIndex(), SelectModRg->itemIndex());
    if (plan.ResetDvbMode) {
        DVBmodeRg->setItemIndex(0);
    }
    FplugChoiceRg->setVisible(plan.ShowBandChoices);
    m_lnb->setBandChoicesVisible(plan.ShowBandChoices);
    if (plan.EnableDvbsRates) {
        FecSQPSKrg->setEnabled(true);
    }
    debugLog(QStringLiteral("Fin de SelectmodeRgclic"));
}

}  // namespace frontpanel
