// The standard (DVB-S, DVB-S2 or automatic) and the FEC choice ("Auto": every code rate the
// boxes allow; "Manual": one DVB-S rate or one DVB-S2 MODCOD), applied to the demodulator.

#include <QFrame>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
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
    PanelDebug->Select2ModRgOld->onClick = [this] { Select2ModRgOldClick(); };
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

void TfrmMain::writeDvbsFecRates(std::uint8_t value, std::function<void()> then) {
    const DvbsFecRatesParams p{value};
    userChipSequence([p, then](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        if (!receiver::writeDvbsFecRates(d, p)) {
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
}

void TfrmMain::selectHighestDvbsRate() {
    // 7/8, 6/7, 5/6, 3/4, 2/3, 1/2 as items 6 .. 1.
    const std::pair<int, int> order[] = {{10, 6}, {9, 5}, {8, 4}, {6, 3}, {5, 2}, {3, 1}};
    for (const auto& [box, item] : order) {
        if (rateBoxes[std::size_t(box)]->isChecked()) {
            FecSQPSKrg->setItemIndex(item);
            return;
        }
    }
    FecSQPSKrg->setItemIndex(-1);
}

void TfrmMain::showErrorDisplay(bool dvbs2) {
    const bool demodView = TSdisplayModeRg->itemIndex() >= 3;
    PanelDebug->ErrTypeGroupDVBS->setVisible(!dvbs2);
    PanelDebug->ErrTypeGroupDVBS2->setVisible(dvbs2);
    if (dvbs2) {
        PanelDebug->ErrTypeGroupDVBS2->setItemIndex(demodView ? 15 : 2);
        PanelDebug->NbrOfEventGrp->setItemIndex(demodView ? 7 : 1);
        StVber->setText(QStringLiteral("LDPC"));
        NbErr3Txt->show();
    } else {
        PanelDebug->ErrTypeGroupDVBS->setItemIndex(demodView ? 15 : 1);
        PanelDebug->NbrOfEventGrp->setItemIndex(demodView ? 7 : 0);
        GgVber->show();
        StVber->setText(QStringLiteral("Vber"));
        NbErr3Txt->hide();
    }
    SetErrorTypeControl();
}

void TfrmMain::DVBmodeRgClick() {
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    debugLog(QString::fromUtf8("DVBmodeRgClic appelé"));
    const int standard = DVBmodeRg->itemIndex();
    if (standard == 2 && SelectModRg->itemIndex() == 1) {
        SelectModRg->setItemIndex(0);
    }
    if (SelectModRg->itemIndex() == 1) {
        ManualFECPanel->show();
        AllFECPanel->hide();
        if (standard == 1) {
            showInfoProgram(QStringLiteral("DVB-S2"));
            debugLog(QStringLiteral("réglage DVBmode mode solo DVB S2"));
            showManualDvbs2Selectors();
            prepareDvbs2([this] {
                ModulationRg->setEnabled(true);
                FrameRg->setEnabled(true);
                PilotsRg->setEnabled(true);
                const int item = ModulationRg->itemIndex();
                ModulationRg->setItemIndex(-1);
                ModulationRg->setItemIndex(item);
                FrameRg->setItemIndex(0);
                PilotsRg->setItemIndex(0);
                FecSQPSKrg->setEnabled(false);
                SetLDPCmode();
                showErrorDisplay(true);
                manualModeSet();
            });
        } else {
            showInfoProgram(QStringLiteral("DVB-S"));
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
            AGC2RefBar->setValue(LowSRcheck->isChecked() ? 211 : 56);
            writeDemodModeConfig(demodModeConfigFor(0), [this] {
                FecSQPSKrg->setEnabled(true);
                StopLDPCmode();
                showErrorDisplay(false);
                manualModeSet();
            });
        }
        return;
    }

    AllFECPanel->show();
    ManualFECPanel->hide();
    switch (standard) {
        case 0:
            showInfoProgram(QStringLiteral("DVB-S"));
            FecSQPSKrg->setEnabled(true);
            showDvbsRateCn();
            CNbadIcon->hide();
            ReportTxt->hide();
            RollOff = 0.35;
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS"));
            AGC2RefBar->setValue(LowSRcheck->isChecked() ? 211 : 56);
            writeDemodModeConfig(demodModeConfigFor(0), [this] {
                StopLDPCmode();
                showErrorDisplay(false);
                blindModeSet();
            });
            break;
        case 1:
            showInfoProgram(QStringLiteral("DVB-S2"));
            FecSQPSKrg->setEnabled(false);
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS2"));
            prepareDvbs2([this] {
                SetLDPCmode();
                showErrorDisplay(true);
                blindModeSet();
            });
            break;
        case 2:
            showInfoProgram(QString());
            showDvbsRateCn();
            CNbadIcon->hide();
            ReportTxt->hide();
            FecSQPSKrg->setEnabled(false);
            FecSQPSKrg->setItemIndex(0);
            debugLog(QStringLiteral("réglage DVBmode mode blind AutoDVB"));
            AGC2RefBar->setValue(56);
            writeDemodModeConfig(demodModeConfigFor(2), [this] { blindModeSet(); });
            break;
        default:
            return;
    }
}

void TfrmMain::manualModeSet() {
    readDMDCFGMDbtnClick();
    mskFrequencyChange();
    debugLog(QStringLiteral("Fin de DVBmodeRgClic "));
}

void TfrmMain::blindModeSet() {
    readDMDCFGMDbtnClick();
    OptimiseParametres();
    SetErrorTypeControl();
    rearmAutoPid();
    mskFrequencyChange();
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
    if (DVBmodeRg->itemIndex() == 2 && SelectModRg->itemIndex() == 1) {
        // Manual FEC needs a fixed standard: back to "Auto" without running this again.
        auto handler = std::exchange(SelectModRg->onClick, nullptr);
        SelectModRg->setItemIndex(0);
        SelectModRg->onClick = std::move(handler);
    }
    if (SelectModRg->itemIndex() == 1) {
        ManualFECPanel->show();
        AllFECPanel->hide();
        if (DVBmodeRg->itemIndex() == 0) {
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
    if (DVBmodeRg->itemIndex() == 0) {
        return;
    }
    const int item = ModulationRg->itemIndex();
    if (item > startup.MaxModulationIndex) {
        ModulationRg->setItemIndex(-1);
        return;
    }
    RadioGroup* groups[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    static const char* const lines[] = {
        "Réglage choix FECs pour modulation solo S2_QPSK",
        "Réglage choix FECs pour modulation solo S2_8PSK",
        "Réglage choix FECs pour modulation solo S2_16PSK",
        "Réglage choix FECs pour modulation S2_32PSK",
    };
    for (int i = 0; i < 4; ++i) {
        groups[i]->setVisible(i == item);
        groups[i]->setEnabled(i == item);
    }
    if (item < 0) {
        return;
    }
    debugLog(QString::fromUtf8(lines[item]));
    RadioGroup* rates = groups[item];
    const int first[] = {1, 12, 18, 24};
    if (readouts.Fec != kModulationRateUnknown || levels.FecKnown) {
        const int rate = ModcodType - first[item];
        if (rate >= 0 && rate < rates->count()) {
            rates->setItemIndex(rate);
        }
        FrameRg->setItemIndex(FrameType >= 2 ? 1 : 0);
        PilotsRg->setItemIndex((FrameType & 1) != 0 ? 0 : 1);
    } else {
        // The highest checked rate box the modulation has.
        const std::vector<int> boxes[] = {{12, 11, 8, 7, 6, 5, 4, 3, 2, 1, 0},
                                          {12, 11, 8, 6, 5, 4},
                                          {12, 11, 8, 7, 6, 5},
                                          {12, 11, 8, 7, 6}};
        int chosen = -1;
        const auto& order = boxes[item];
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (rateBoxes[std::size_t(order[k])]->isChecked()) {
                chosen = static_cast<int>(order.size() - 1 - k);
                break;
            }
        }
        rates->setItemIndex(chosen);
    }
    if (AlgoDeRecherche->itemIndex() == 4) {
        AlgoDeRecherche->setItemIndex(2);
    }
}

void TfrmMain::FEC_DVBS2_RgClick() {
    tuning.WarmStartPossible = false;
    ColdWarmTxt->hide();
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    if (LiveStandard == 2 || DVBmodeRg->itemIndex() == 1) {
        SetLDPCmode();
        OptimiseParametres();
        rearmAutoPid();
    }
    StartSearchClick();
}

void TfrmMain::FEC_DVBSRgClick() {
    tuning.WarmStartPossible = false;
    ColdWarmTxt->hide();
    tuning.WarmStartArmed = false;
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    if (LiveStandard != 2 && DVBmodeRg->itemIndex() != 1) {
        if (DVBmodeRg->itemIndex() == 0) {
            StopLDPCmode();
        }
        const int item = FecSQPSKrg->itemIndex();
        const std::uint8_t value = dvbsFecRatesFor(item);
        if (item >= 1 && item <= 6) {
            showDvbsRateCn();
        } else {
            CNmustbeTxt->hide();
            CNneededTxt->hide();
        }
        writeDvbsFecRates(value, [this, value] {
            OptimiseParametres();
            rearmAutoPid();
            debugLog(QStringLiteral("PRVIT Maj par choix fec DVBS"));
            PanelDebug->PRVITtxt->setText(
                platform::delphiFormat(QStringLiteral("$%.2x"), {dvbsFecRateBits(value)}));
            StartSearchClick();
        });
        return;
    }
    StartSearchClick();
}

void TfrmMain::setSTV0903FECvalues() {
    ++FecSetCount;
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    debugLog(QStringLiteral("setSTV0903FECvalues a été appelé"));
    debugLog(QStringLiteral("Set registres des fec DVBS=PRVIT puis DVBS2=activate_modcod "));
    PanelDebug->NbSetFECtxt->setText(QString::number(FecSetCount));
    const int item = FecSQPSKrg->itemIndex();
    // Every rate unless one is chosen by hand.
    const bool oneRate = SelectModRg->itemIndex() != 0 && item >= 1 && item <= 6;
    if (oneRate) {
        showDvbsRateCn();
    } else {
        CNmustbeTxt->hide();
    }
    writeDvbsFecRates(dvbsFecRatesFor(oneRate ? item : 0), [this] {
        if (DVBmodeRg->itemIndex() == 1 || LiveStandard == 2) {
            SetLDPCmode();
        } else if (SelectModRg->itemIndex() == 1) {
            Activate_modcod_Single();
        } else {
            Activate_modcod_Full();
        }
        mskFrequencyChange();
        debugLog(QStringLiteral("FIN de setSTV0903FECvalues"));
    });
}

void TfrmMain::Select2ModRgOldClick() {
    debugLog(QStringLiteral("Selectmode clicked ***"));
    clearStationMessage();
    if (DVBmodeRg->itemIndex() == 2) {
        DVBmodeRg->setItemIndex(0);
    }
    const bool manual = SelectModRg->itemIndex() == 1;
    FplugChoiceRg->setVisible(!manual);
    RgLNB->setVisible(!manual);
    Rg22kHz->setVisible(!manual);
    if (manual && DVBmodeRg->itemIndex() == 0) {
        FecSQPSKrg->setEnabled(true);
    }
    debugLog(QStringLiteral("Fin de SelectmodeRgclic"));
}

}  // namespace frontpanel
