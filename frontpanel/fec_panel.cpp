/*
 * Builds the FEC and DVB-mode controls on the settings frame and the decoder read-outs on the
 * debug panel, and turns their clicks into chip work. Each click handler asks a receiver function
 * for a plan, shows or hides widgets and emits signals from it, then queues chip steps through the
 * PanelHost. Every chip step returns a closure that carries results such as log lines and register
 * values back, and that closure updates the window afterwards. The constructor builds only the DVB
 * mode and DVB-S rate groups, so buildFecChoiceControls must run before any click, and
 * buildDelineatorControls must run before any read-back is shown.
 */
#include "frontpanel/fec_panel.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "controls/radio_group.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/fec/fec_commands.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/fec/ldpc_steps.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/tuning_steps.h"

namespace frontpanel {

using namespace ::receiver;
using controls::RadioGroup;

namespace {

// Formats a value with the Delphi-style pattern: a leading space, a dollar sign, then hexadecimal
// digits.
QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral(" $%x"), {value});
}

// Takes a snapshot of the 13 rate boxes. Index i holds box i's checked state, in the order built
// below: 1/4 at 0 through 9/10 at 12.
RateBoxes checkedRates(const std::array<controls::TzcCheckBox*, 13>& boxes) {
    RateBoxes checked{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        checked[i] = boxes[i]->isChecked();
    }
    return checked;
}

}  // namespace

// Builds the two groups the DVB mode choice needs. DVBmodeRg starts on item 2 ("Auto") and
// FecSQPSKrg on item 0 ("All"). Their geometry here is provisional, since arrangeOnSettingsPanel
// moves them.
FecPanel::FecPanel(PanelHost& host, QFrame* settings, DebugPanel& debug,
                   std::function<bool()> lowSymbolRate, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_settings(settings),
      m_debug(debug),
      m_lowSymbolRate(std::move(lowSymbolRate)) {
    setObjectName(QStringLiteral("FecPanel"));
    DVBmodeRg = new RadioGroup(QStringLiteral("DVBmodeRg"), QStringLiteral("DVB mode"),
                               {"DVB-S", "DVB-S2", "Auto"}, m_settings, 2);
    DVBmodeRg->setGeometry(700, 330, 80, 80);
    // DVBmodeRgClick dereferences SelectModRg and both FEC frames, which exist only after
    // buildFecChoiceControls.
    DVBmodeRg->onClick = [this] { DVBmodeRgClick(); };
    FecSQPSKrg = new RadioGroup(QStringLiteral("FecSQPSKrg"), QStringLiteral("FEC"),
                                {"All", "1/2", "2/3", "3/4", "5/6", "6/7", "7/8"}, m_settings, 0);
    FecSQPSKrg->setGeometry(700, 412, 80, 150);
    FecSQPSKrg->onClick = [this] { FEC_DVBSRgClick(); };
}

// Creates the manual FEC selectors, the rate and modulation check boxes, and the two frames that
// hold them. It also hooks the debug panel's LDPC sliders to chip writes. Handlers are wired only
// after every group they read exists.
void FecPanel::buildFecChoiceControls() {
    // Every group here is 80 pixels wide. An initial item of -1 leaves the group with no item
    // chosen.
    auto group = [this](const char* name, const char* caption, const QStringList& items, int left,
                        int top, int height, int initial) {
        auto* g = new RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption), items,
                                 m_settings, initial);
        g->setGeometry(left, top, 80, height);
        return g;
    };
    // The manual FEC choice, hidden until placed, shown and connected below.
    SelectModRg = group("SelectModRg", "FEC mode", {"Auto", "Manual"}, 600, 330, 50, 0);
    ModulationRg =
        group("ModulationRg", "Modulation", {"QPSK", "8PSK", "16APSK", "32APSK"}, 600, 382, 90, -1);
    FrameRg = group("FrameRg", "Frame", {"Long", "Short"}, 600, 474, 50, 0);
    PilotsRg = group("PilotsRg", "Pilots", {"On", "Off"}, 600, 526, 40, 0);
    FecS2QPSKrg =
        group("FecS2QPSKrg", "QPSK",
              {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}, 520,
              330, 230, -1);
    Fec8PSKrg =
        group("Fec8PSKrg", "8PSK", {"3/5", "2/3", "3/4", "5/6", "8/9", "9/10"}, 520, 330, 130, -1);
    FEC16APSKrg = group("FEC16APSKrg", "16APSK", {"2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}, 520,
                        330, 130, -1);
    FEC32APSKrg =
        group("FEC32APSKrg", "32APSK", {"3/4", "4/5", "5/6", "8/9", "9/10"}, 520, 330, 110, -1);
    for (RadioGroup* g : {SelectModRg, ModulationRg, FrameRg, PilotsRg, FecS2QPSKrg, Fec8PSKrg,
                          FEC16APSKrg, FEC32APSKrg}) {
        g->hide();
    }

    // The debug panel's LDPC sliders write their register when moved.
    for (std::size_t k = 0; k < kLdpcSettings.size(); ++k) {
        // A setting whose slider the debug panel lacks is skipped, and a negative start leaves the
        // slider's value alone.
        const LdpcSetting& s = kLdpcSettings[k];
        auto* bar = m_debug.bar(QString::fromLatin1(s.name));
        if (bar == nullptr) {
            continue;
        }
        bar->setRange(0, s.maximum);
        if (s.start >= 0) {
            bar->setValue(s.start);
        }
        // The slot index k and the new value are copied into the chip step. The closure the chip
        // step returns logs the write's lines on the window side.
        connect(bar, &QSlider::valueChanged, this, [this, k](int value) {
            m_host.userChipSequence(
                [this, p = LdpcSettingWrite{k, value}](boardlink::Stv09xxDriver& d) {
                    return [this, logs = writeLdpcSetting(d, p)] {
                        for (const QString& line : logs) {
                            m_host.Log(line);
                        }
                    };
                });
        });
    }

    // The 13 rate boxes fill the left column in 17-pixel rows; for example, index 3 ("1/2") sits
    // at top 2 + 3*17 = 53. The side boxes use rows 0-3, 5-6 and 8-9 of the right column, leaving
    // rows 4 and 7 as gaps between groups.
    AllFECPanel = new QFrame(m_settings);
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
    // Every box starts checked and disabled.
    for (QCheckBox* box : all) {
        box->setChecked(true);
        box->setEnabled(false);
    }
    // A rate box click goes straight to setSTV0903FECvalues, with no check on how many rates stay
    // checked.
    for (controls::TzcCheckBox* box : rateBoxes) {
        connect(box, &controls::TzcCheckBox::OnClick, this, &FecPanel::setSTV0903FECvalues);
    }
    // The modulation, frame and pilot boxes never leave their group empty: a box unchecked
    // last is checked again, and that change runs the handler in its place.
    using controls::TzcCheckBox;
    const std::pair<TzcCheckBox*, TzcCheckBox*> pairs[] = {{chkLongFrame, chkShortFrame},
                                                           {chkPilotON, chkPilotOff}};
    for (const auto& [a, b] : pairs) {
        // Each pair is connected in both directions, so either box of a pair guards against
        // leaving both unchecked.
        for (auto [box, other] : {std::pair{a, b}, std::pair{b, a}}) {
            connect(box, &TzcCheckBox::OnClick, this, [this, box, other] {
                if (!box->isChecked() && !other->isChecked()) {
                    // Returns without writing here. The re-check is what leads to the write, as
                    // the comment above describes.
                    box->setChecked(true);
                    return;
                }
                setSTV0903FECvalues();
            });
        }
    }
    // The four modulation boxes form one group of four. The clicked box is re-checked only when
    // unchecking it would leave all four unchecked.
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

    // Reparents the manual selectors into their own frame. All four DVB-S2 rate groups share one
    // spot at (86, 2), and ModulationRgClick keeps at most one of them visible.
    ManualFECPanel = new QFrame(m_settings);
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
    // These are shown inside a hidden frame, so they appear only when ManualFECPanel is shown.
    for (RadioGroup* g : {ModulationRg, FrameRg, PilotsRg}) {
        g->show();
    }
    SelectModRg->show();
    SelectModRg->onClick = [this] { SelectModRgClick(); };
    ModulationRg->onClick = [this] { ModulationRgClick(); };
    // Every DVB-S2 rate, frame and pilot change runs the same handler, because modcodParams reads
    // all of these groups together.
    for (RadioGroup* g : {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg, FrameRg, PilotsRg}) {
        g->onClick = [this] { FEC_DVBS2_RgClick(); };
    }
    connect(&m_debug, &DebugPanel::oldModeChosen, this, &FecPanel::Select2ModRgOldClick);
}

// Item indices follow the captions: for DVBmodeRg, 0 is DVB-S, 1 is DVB-S2 and 2 is Auto. For
// SelectModRg, 0 is Auto and 1 is Manual.
int FecPanel::dvbModeItem() const {
    return DVBmodeRg->itemIndex();
}

int FecPanel::fecModeItem() const {
    return SelectModRg->itemIndex();
}

int FecPanel::dvbsRateItem() const {
    return FecSQPSKrg->itemIndex();
}

// Final layout on the settings panel. AllFECPanel and ManualFECPanel share the top-left corner
// (514, 330), and the click handlers keep only one of them shown.
void FecPanel::arrangeOnSettingsPanel(const std::function<void(QWidget*, const QRect&)>& place) {
    place(DVBmodeRg, {430, 330, 80, 76});
    place(FecSQPSKrg, {430, 410, 80, 152});
    place(AllFECPanel, {514, 330, 126, 230});
    place(ManualFECPanel, {514, 330, 200, 230});
    place(SelectModRg, {718, 330, 80, 50});
}

void FecPanel::chooseDvbMode(int item) {
    DVBmodeRg->setItemIndex(item);
}

void FecPanel::chooseFecMode(int item) {
    SelectModRg->setItemIndex(item);
}

void FecPanel::chooseDvbsRate(int item) {
    FecSQPSKrg->setItemIndex(item);
}

void FecPanel::debugLog(const QString& line) {
    m_host.debugLog(line);
}

// Queues the demodulator mode write. When the write fails, the chip step returns an empty closure,
// so `then` never runs. In that case a DVB mode change stops before its LDPC and finishing steps.
void FecPanel::writeDemodModeConfig(std::uint8_t value, std::function<void()> then) {
    const DemodModeConfigParams p{value};
    m_host.userChipSequence([p, then](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        if (!receiver::writeDemodModeConfig(d, p)) {
            return {};
        }
        return then;
    });
}

// Only emits the request; the read itself belongs to whoever listens to demodModeConfigAsked.
void FecPanel::readDMDCFGMDbtnClick() {
    emit demodModeConfigAsked();
}

// The receiver decides the DVB-S rate item from the current checked rate boxes.
void FecPanel::selectHighestDvbsRate() {
    FecSQPSKrg->setItemIndex(receiver::selectHighestDvbsRate(checkedRates(rateBoxes)));
}

// Gets a plan from the DVB mode, the FEC mode and whether the symbol rate is low, and shows the
// frame the plan calls for. It then follows the plan's branch. Most branches write the demodulator
// mode and leave the rest to `finish`, which runs only after a successful write.
void FecPanel::DVBmodeRgClick() {
    emit searchAlgorithmReset();
    debugLog(QString::fromUtf8("DVBmodeRgClic appelé"));
    const DvbModePlan plan = receiver::DVBmodeRgClick(DVBmodeRg->itemIndex(),
                                                      SelectModRg->itemIndex(), m_lowSymbolRate());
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
            emit errorDisplayChosen(*plan.ErrorDisplayDvbs2);
        }
        if (plan.Manual) {
            finishManualMode();
        } else {
            finishBlindMode();
        }
    };
    switch (plan.Branch) {
        // The selectors are shown before the write. After the write the manual groups are enabled,
        // the modulation is cleared and set again so its handler runs once more, and frame and
        // pilots go to their first items ("Long", "On").
        case DvbModeBranch::ManualDvbs2:
            emit infoProgramShown(plan.InfoProgram);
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
            emit infoProgramShown(plan.InfoProgram);
            debugLog(QString::fromUtf8("Réglage choix modulation DVB S_QPSK"));
            showManualDvbsSelectors();
            // Item 0 is "All": the C/N need is hidden and the highest checked rate is chosen
            // instead. Any single rate shows its own need.
            if (FecSQPSKrg->itemIndex() == 0) {
                emit cnNeedHidden();
                selectHighestDvbsRate();
            } else {
                emit dvbsRateNeedShown();
            }
            emit marginHidden();
            debugLog(QString::fromUtf8("réglage DVBmode mode solo DVB S avec choix des FECs"));
            // This branch and the blind ones take the AGC2 reference from the plan; the DVB-S2
            // branches use prepareDvbs2's fixed one instead.
            emit agc2ReferenceChosen(*plan.Agc2Ref);
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), [this, finish] {
                FecSQPSKrg->setEnabled(true);
                finish();
            });
            return;
        case DvbModeBranch::BlindDvbs:
            emit infoProgramShown(plan.InfoProgram);
            FecSQPSKrg->setEnabled(true);
            emit dvbsRateNeedShown();
            emit marginHidden();
            emit rollOffChosen(*plan.RollOff);
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS"));
            emit agc2ReferenceChosen(*plan.Agc2Ref);
            // Blind DVB-S passes `finish` as the continuation with no extra steps, and leaves the
            // DVB-S rate group enabled.
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), finish);
            return;
        case DvbModeBranch::BlindDvbs2:
            emit infoProgramShown(plan.InfoProgram);
            FecSQPSKrg->setEnabled(false);
            debugLog(QStringLiteral("réglage DVBmode mode blind DVBS2"));
            // Blind DVB-S2 shares prepareDvbs2 with the manual DVB-S2 branch, but it adds no
            // selector steps before `finish`.
            prepareDvbs2(finish);
            return;
        case DvbModeBranch::BlindAuto:
            emit infoProgramShown(plan.InfoProgram);
            emit dvbsRateNeedShown();
            emit marginHidden();
            FecSQPSKrg->setEnabled(false);
            // In blind Auto the DVB-S rate goes back to "All" and is locked.
            FecSQPSKrg->setItemIndex(0);
            debugLog(QStringLiteral("réglage DVBmode mode blind AutoDVB"));
            emit agc2ReferenceChosen(*plan.Agc2Ref);
            writeDemodModeConfig(demodModeConfigFor(plan.DemodMode), finish);
            return;
        // No write, no LDPC step and no finishing signal happen for this branch.
        case DvbModeBranch::None:
            return;
    }
}

void FecPanel::finishManualMode() {
    readDMDCFGMDbtnClick();
    emit manualModeSet();
    debugLog(QStringLiteral("Fin de DVBmodeRgClic "));
}

void FecPanel::finishBlindMode() {
    readDMDCFGMDbtnClick();
    emit blindModeSet();
    debugLog(QStringLiteral("Fin de DVBmodeRgClic "));
}

// Shared by both DVB-S2 branches: a fixed AGC2 reference of 56 and the demodulator mode config for
// plan mode 1, followed by `then`.
void FecPanel::prepareDvbs2(std::function<void()> then) {
    emit issDisabled();
    emit cnNeedShown();
    emit marginHidden();
    emit agc2ReferenceChosen(56);
    writeDemodModeConfig(demodModeConfigFor(1), std::move(then));
}

// DVB-S allows QPSK only, so the modulation is set to item 0 and locked. Every DVB-S2 selector is
// hidden and the DVB-S rate group takes their place.
void FecPanel::showManualDvbsSelectors() {
    ModulationRg->setItemIndex(0);
    ModulationRg->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{FrameRg, PilotsRg, FecS2QPSKrg, Fec8PSKrg,
                                                      FEC16APSKrg, FEC32APSKrg}) {
        w->hide();
    }
    FecSQPSKrg->show();
    FecSQPSKrg->setEnabled(true);
}

// Shows all four rate groups; the modulation handler that runs next hides all but the chosen one.
void FecPanel::showManualDvbs2Selectors() {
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

// Returns the index of the first checked modulation box, in ModulationRg's item order (QPSK 0 to
// 32APSK 3), or -1 when none is checked.
int FecPanel::firstCheckedModulation() const {
    const QCheckBox* boxes[] = {chkQPSK, chk8PSK, chk16APSK, chk32APSK};
    for (int i = 0; i < 4; ++i) {
        if (boxes[i]->isChecked()) {
            return i;
        }
    }
    return -1;
}

// Gets a plan from the DVB mode and FEC mode items. Manual shows the frame and selectors for DVB-S
// or DVB-S2. Auto writes the checked rates, redoes the whole DVB mode setup, and then reads the
// FEC lists back.
void FecPanel::SelectModRgClick() {
    debugLog(QStringLiteral("Selectmode clicked"));
    emit fecModeClicked();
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
    // The order matters: the rates are written from the boxes, DVBmodeRgClick rebuilds the mode on
    // top of them, and getSTV0903FECvalues reads back the result. Each of the three queues its own
    // chip work.
    setSTV0903FECvalues();
    DVBmodeRgClick();
    getSTV0903FECvalues();
}

void FecPanel::ModulationRgClick() {
    // The host's shown modulation state is combined with the panel's DVB mode, the modulation item
    // and the rate boxes, and the receiver decides the outcome.
    ModulationInputs in = m_host.shownModulation();
    in.DvbModeItem = DVBmodeRg->itemIndex();
    in.Item = ModulationRg->itemIndex();
    in.Boxes = checkedRates(rateBoxes);
    const ModulationChoice choice = receiver::ModulationRgClick(in);
    if (choice.Ignored) {
        return;
    }
    // A rejected choice clears the modulation item rather than keeping the refused one.
    if (choice.Rejected) {
        ModulationRg->setItemIndex(-1);
        return;
    }
    RadioGroup* groups[] = {FecS2QPSKrg, Fec8PSKrg, FEC16APSKrg, FEC32APSKrg};
    // Only the chosen group is both visible and enabled. For example, Shown = 1 leaves Fec8PSKrg
    // alone on screen, and Shown = -1 hides all four.
    for (int i = 0; i < 4; ++i) {
        groups[i]->setVisible(i == choice.Shown);
        groups[i]->setEnabled(i == choice.Shown);
    }
    if (choice.Shown < 0) {
        return;
    }
    debugLog(*choice.LogLine);
    // The rate, frame and pilot items are set only when the choice carries them; otherwise the
    // groups keep what they had.
    if (choice.RateItem) {
        groups[choice.Shown]->setItemIndex(*choice.RateItem);
    }
    if (choice.FrameItem) {
        FrameRg->setItemIndex(*choice.FrameItem);
    }
    if (choice.PilotsItem) {
        PilotsRg->setItemIndex(*choice.PilotsItem);
    }
    emit manualModcodChosen();
}

// The request is built from the widgets on the window side and decided on the core. The returned
// closure shows any LDPC steps, reports the rate write when the result was DVB-S2, and always asks
// for a search.
void FecPanel::FEC_DVBS2_RgClick() {
    emit coldWarmHidden();
    emit searchAlgorithmReset();
    // No warm start from here; the LDPC path follows the standard the core shows.
    const Dvbs2RateRequest q{DVBmodeRg->itemIndex(), modcodParams()};
    m_host.userTuningSequence([this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                        TuningState& t) -> std::function<void()> {
        const Dvbs2RateOutcome out = dvbs2RateChosen(c, d, t, q);
        return [this, out] {
            if (out.ldpc) {
                // showModcodSteps only builds the display closure, so it is called at once here.
                showModcodSteps (*out.ldpc)();
            }
            if (out.dvbs2) {
                emit rateWritten();
            }
            emit searchAsked();
        };
    });
}

// Carries the DVB mode item, the DVB-S rate item and whether the NIM is an STV0910 to the core.
// The outcome decides what the window shows.
void FecPanel::FEC_DVBSRgClick() {
    emit coldWarmHidden();
    emit searchAlgorithmReset();
    // No warm start from here; the rate is written unless the core shows DVB-S2.
    const DvbsRateRequest q{DVBmodeRg->itemIndex(), FecSQPSKrg->itemIndex(),
                            m_host.nimProfile().isStv0910()};
    m_host.userTuningSequence([this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                        TuningState& t) -> std::function<void()> {
        const DvbsRateOutcome out = dvbsRateChosen(c, d, t, q);
        return [this, out] {
            // When the plan does not apply, only a search is asked for.
            if (!out.plan.Apply) {
                emit searchAsked();
                return;
            }
            if (out.stopped) {
                showLdpcStopped(*out.stopped);
            }
            if (out.plan.ShowRateCn) {
                emit dvbsRateNeedShown();
            } else {
                emit cnNeedHidden();
            }
            // When the rate was not written, the method returns before asking for a search.
            if (!out.written) {
                return;
            }
            emit rateWritten();
            debugLog(QStringLiteral("PRVIT Maj par choix fec DVBS"));
            m_debug.showText(
                DebugReadout::PRVITtxt,
                platform::delphiFormat(QStringLiteral("$%.2x"), {dvbsFecRateBits(out.plan.Rates)}));
            emit searchAsked();
        };
    });
}

// Counts each call and shows the count in the debug panel. It gets the rate list from the FEC mode
// and DVB-S rate item, then writes rates and DVB-S2 list together in one core command.
void FecPanel::setSTV0903FECvalues() {
    ++FecSetCount;
    emit searchAlgorithmReset();
    debugLog(QStringLiteral("setSTV0903FECvalues a été appelé"));
    debugLog(QStringLiteral("Set registres des fec DVBS=PRVIT puis DVBS2=activate_modcod "));
    m_debug.showText(DebugReadout::NbSetFECtxt, QString::number(FecSetCount));
    const FecValuesPlan plan =
        receiver::setSTV0903FECvalues(SelectModRg->itemIndex(), FecSQPSKrg->itemIndex());
    // A single DVB-S rate shows its rate need; a rate list hides the C/N caption.
    if (plan.OneRate) {
        emit dvbsRateNeedShown();
    } else {
        emit cnCaptionHidden();
    }
    // The DVB-S2 list follows the standard the core shows, in the same command as the rates.
    const FecValuesRequest q{plan.Rates, DVBmodeRg->itemIndex(), SelectModRg->itemIndex(),
                             modcodParams()};
    m_host.userCoreSequence(
        [this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::optional<ModcodResult> lists = writeFecValues(c, d, q);
            // When writeFecValues gives no lists, no closure runs, so neither fecValuesSet nor the
            // final log line follows.
            if (!lists) {
                return {};
            }
            return [this, shown = showModcodSteps(*lists)] {
                shown();
                emit fecValuesSet();
                debugLog(QStringLiteral("FIN de setSTV0903FECvalues"));
            };
        });
}

// Handles the debug panel's old mode choice. It may reset the DVB mode to item 0, shows or hides
// the band choices, and may enable the DVB-S rates.
void FecPanel::Select2ModRgOldClick() {
    debugLog(QStringLiteral("Selectmode clicked ***"));
    emit fecModeClicked();
    const OldFecModePlan plan =
        receiver::Select2ModRgOldClick(DVBmodeRg->itemIndex(), SelectModRg->itemIndex());
    if (plan.ResetDvbMode) {
        DVBmodeRg->setItemIndex(0);
    }
    emit bandChoicesShown(plan.ShowBandChoices);
    if (plan.EnableDvbsRates) {
        FecSQPSKrg->setEnabled(true);
    }
    debugLog(QStringLiteral("Fin de SelectmodeRgclic"));
}

// Runs synchronously through the host and returns the chip command's result.
bool FecPanel::Stop_modcod() {
    return m_host.chipCommand([](boardlink::Stv09xxDriver& d) { return receiver::Stop_modcod(d); });
}

// Reads the widgets into chip parameters. Frame and pilots become 0 when no item is chosen, but
// modulation and the four rates keep -1.
ModcodParams FecPanel::modcodParams() {
    ModcodParams p;
    p.stv0910 = m_host.nimProfile().isStv0910();
    p.debug = m_debug.shown();
    p.fecMode = SelectModRg->itemIndex();
    p.frame = std::max(0, FrameRg->itemIndex());
    p.pilots = std::max(0, PilotsRg->itemIndex());
    p.modulation = ModulationRg->itemIndex();
    p.rate = {FecS2QPSKrg->itemIndex(), Fec8PSKrg->itemIndex(), FEC16APSKrg->itemIndex(),
              FEC32APSKrg->itemIndex()};
    // The DVB-S2 choice is decided on the core, from the standard it shows (onCoreStandard).
    return p;
}

// What the list steps leave for the window: their log lines in order, and the debug texts.
std::function<void()> FecPanel::showModcodSteps(ModcodResult shown) {
    // The result is moved into the closure, so it holds the log lines and register values until
    // the window side runs it.
    return [this, shown = std::move(shown)] {
        for (const QString& line : shown.logs) {
            m_host.Log(line);
        }
        // Each debug text is updated only when the step produced that register: PRVIT as two hex
        // digits, the clock as plain hex.
        if (shown.prvit) {
            m_debug.showText(DebugReadout::PRVITtxt,
                             platform::delphiFormat(QStringLiteral("$%.2x"), {*shown.prvit}));
        }
        if (shown.clk2) {
            m_debug.showText(DebugReadout::StopClk2txt,
                             platform::delphiFormat(QStringLiteral("$%x"), {*shown.clk2}));
        }
    };
}

// A list step on the chip, shown afterwards.
PanelHost::ChipSteps FecPanel::modcodSequence(ModcodStep step) {
    // The parameters and the DVB mode item are captured now, when the sequence is queued.
    // onCoreStandard adjusts them only when the step runs on the core, using the standard the core
    // then shows.
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    return [this, c, step, p = modcodParams(),
            item = DVBmodeRg->itemIndex()](boardlink::Stv09xxDriver& d) {
        return showModcodSteps(step(d, onCoreStandard(*c, p, item)));
    };
}

// Only clocks the stop actually read back are shown; a missing clock leaves its text as it was.
void FecPanel::showLdpcStopped(const LdpcStopped& stopped) {
    if (stopped.clk2) {
        m_debug.showText(DebugReadout::StopClk2txt,
                         platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk2}));
    }
    if (stopped.clk1) {
        m_debug.showText(DebugReadout::StopClk1txt,
                         platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk1}));
    }
}

// The stop on the chip; what it returns shows the clocks read back in the debug panel.
PanelHost::ChipSteps FecPanel::stopLdpcSequence(bool stv0910) {
    // The NIM variant is fixed when the sequence is built, not when it runs.
    return [this, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const LdpcStopped stopped = receiver::StopLDPCmode(d, stv0910);
        return [this, stopped] { showLdpcStopped(stopped); };
    };
}

void FecPanel::Activate_modcod_Full() {
    m_host.userChipSequence(modcodSequence(&receiver::Activate_modcod_Full));
}

void FecPanel::Activate_modcod_Single() {
    m_host.userChipSequence(modcodSequence(&receiver::Activate_modcod_Single));
}

void FecPanel::StopLDPCmode() {
    m_host.userChipSequence(stopLdpcSequence(m_host.nimProfile().isStv0910()));
}

void FecPanel::stopLdpcFromTick() {
    // Queued to the core, before a search the same tick queues; the clocks read back follow.
    m_host.chipSequence(true, stopLdpcSequence(m_host.nimProfile().isStv0910()));
}

// Writes the LDPC path through the user chip queue, with the parameters captured as in
// modcodSequence.
void FecPanel::SetLDPCmode() {
    m_host.userChipSequence(modcodSequence(&receiver::SetLDPCmode));
}

// With an unthreaded core, the set is queued through the user path and the settle wait runs at
// once; the method returns that wait's result. With a threaded core, both are queued and true is
// returned without waiting.
bool FecPanel::setLdpcFromTick() {
    if (!m_host.receiverCore().threaded()) {
        SetLDPCmode();
        return m_host.chipCommand(&receiver::waitLdpcSettled);
    }
    // Queued to the core in order with the ticks, its 5 ms wait with it.
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    m_host.chipSequence(true, [this, c, p = modcodParams(),
                               item = DVBmodeRg->itemIndex()](boardlink::Stv09xxDriver& d) {
        ModcodResult r = receiver::SetLDPCmode(d, onCoreStandard(*c, p, item));
        // The wait runs in the same chip step as the set, so nothing else queued can run between
        // them.
        receiver::waitLdpcSettled(d);
        return showModcodSteps(std::move(r));
    });
    return true;
}

// A non-DVB-S2 path stops the LDPC; a DVB-S2 path sets it, both through the tick-ordered queue.
void FecPanel::ldpcPathQueued(bool dvbs2) {
    if (!dvbs2) {
        m_host.chipSequence(true, stopLdpcSequence(m_host.nimProfile().isStv0910()));
        return;
    }
    m_host.chipSequence(true, modcodSequence(&receiver::SetLDPCmode));
}

// Reads the FEC lists back through the same list-step path, so their log lines and debug texts
// appear the same way.
void FecPanel::getSTV0903FECvalues() {
    m_host.userChipSequence(modcodSequence(&receiver::getSTV0903FECvalues));
}

// The debug panel's decoder registers: one read-out per register, built once.
void FecPanel::buildDelineatorControls() {
    // `slot` counts rows across the debug panel. slot / kLoopBarsRows picks the column and slot %
    // kLoopBarsRows the row, so slot kLoopBarsRows + 1 lands in the second column, second row.
    int slot = 0;
    // Columns of rows: the value, and the bar beside it when there is one.
    constexpr int kTextWidth = 42;
    auto position = [&slot](QWidget* w, int column) {
        const int left = DebugPanel::kLoopBarsLeft +
                         (slot / DebugPanel::kLoopBarsRows) * DebugPanel::kLoopBarsColumnWidth;
        const int top = DebugPanel::kLoopBarsTop +
                        (slot % DebugPanel::kLoopBarsRows) * DebugPanel::kLoopBarsRowHeight;
        // Column 0 holds a 42-pixel text. A bar starts 44 pixels in and fills the rest of the
        // column less 50 pixels.
        const int barWidth = DebugPanel::kLoopBarsColumnWidth - kTextWidth - 8;
        w->setGeometry(left + column, top, column == 0 ? kTextWidth : barWidth,
                       DebugPanel::kLoopBarsRowHeight);
    };
    // A label does not advance `slot`, so a label and the slider built after it share one row.
    auto label = [&](const QString& name) {
        auto* l = new QLabel(&m_debug);
        l->setObjectName(name);
        position(l, 0);
        return l;
    };
    auto slider = [&](const QString& name, int maximum, int start = 0) {
        auto* s = new QSlider(Qt::Horizontal, &m_debug);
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
        // Only "HYSTTHRESH" gets the delineator names; any other name gets the RTCS2 names.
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
            // The byte splits into high and low four-bit halves, each shown on a 0-15 bar and as a
            // decimal text.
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
        // A name missing from `loops` yields an empty Show and builds no widgets; showDelineator
        // skips empty entries.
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
            // The PLL text gets its own row, so the slot advances once more after it.
            ++slot;
        }
        const std::optional<PllCorrection> pllBar = entry->pllBar;
        return [=, this](std::uint8_t v) {
            const LoopCoefficient c = loopCoefficientOf(v);
            mBar->setValue(c.mantissa);
            mText->setText(QString::number(c.mantissa));
            eBar->setValue(c.exponent);
            eText->setText(QString::number(c.exponent));
            // Only the A rows carry a PLL correction. For those rows the exponent is also emitted
            // and written to the PLL text.
            if (pllBar) {
                emit pllCorrectionRead(*pllBar, c.exponent);
                pllText->setText(QString::number(c.exponent));
            }
        };
    };

    // A hex text and a bar at the value; the LDPC settings' bars are named "TBar".
    auto hexBar = [&](const char* name) -> Show {
        const QString stem = QString::fromLatin1(name);
        QLabel* t = label(stem + QStringLiteral("Txt"));
        // Only "CorrelMant" gets a bar named with "Bar"; every other hex bar is named with "TBar",
        // so the LDPC wiring above finds it by name.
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
    // m_delineatorReads gets one entry per kDecoderReadouts row, in table order, so a row's index
    // is its read-out index. Rows with the same name get copies of one Show that drive the same
    // widgets.
    m_delineatorReads.clear();
    for (const DecoderReadout& row : kDecoderReadouts) {
        const QString name = QString::fromLatin1(row.name);
        auto it = built.find(name);
        if (it == built.end()) {
            Show show;
            switch (row.kind) {
                case ReadoutKind::Hex: {
                    QLabel* l = label(name);
                    // A hex row has no bar, so the slot is advanced by hand after its label.
                    ++slot;
                    show = [l](std::uint8_t v) { l->setText(hex(v)); };
                    break;
                }
                case ReadoutKind::BchErrors:
                    // The BCH count goes to a fixed debug text, so it builds no widget and takes
                    // no slot.
                    show = [this](std::uint8_t v) {
                        m_debug.showText(DebugReadout::BCHerrTxt, hex(bchErrorCount(v)));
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

// The register addresses depend on the NIM profile and on the demodulator path offset of the
// core's driver.
std::vector<std::uint16_t> FecPanel::delineatorAddresses() const {
    return decoderReadoutAddresses(m_host.nimProfile(),
                                   m_host.receiverCore().driver.DemodPathOffset);
}

void FecPanel::showDelineator(const std::vector<std::optional<std::uint8_t>>& values) {
    // The receiver pairs each value with its read-out index. The count of built read-outs limits
    // which indices it gives back.
    const std::vector<receiver::DelineatorValue> shown = receiver::AfficheDelineatorStatus(
        decoderReadoutsFor(m_host.nimProfile()), values, m_delineatorReads.size());
    // A read-back sets the bars without running their handlers: it never writes.
    std::vector<QSignalBlocker> blockers;
    // The blockers stay alive until the method returns, so every bar is set with its signals off,
    // including the LDPC bars that otherwise write the chip.
    for (QSlider* bar : m_debug.findChildren<QSlider*>()) {
        blockers.emplace_back(bar);
    }
    for (const receiver::DelineatorValue& v : shown) {
        if (m_delineatorReads[v.Readout]) {
            m_delineatorReads[v.Readout](v.Value);
        }
    }
}

// Reuses the delineator values from the shown tick when it has them. Otherwise it reads the
// registers through the core and shows them once the read returns.
void FecPanel::AfficheDelineatorStatus() {
    const receiver::TickReadings* shown = m_host.shownTick();
    if (shown && shown->has(receiver::TickStep::Delineator)) {
        showDelineator(shown->delineator);
        return;
    }
    // The addresses are computed now, on the window side. The values read on the core come back
    // inside the closure.
    m_host.coreRead([this, addresses = delineatorAddresses()](
                        boardlink::Stv09xxDriver& d) -> std::function<void()> {
        return [this, values = receiver::ReceiverCore::readRegisters(d, addresses)] {
            showDelineator(values);
        };
    });
}

}  // namespace frontpanel
