// NIM detection and start-up: which demodulator answers, its start-up sequence, the tuners
// and LNAs behind it, and the transport-stream output.

#include "frontpanel/nim_startup.h"

#include <array>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "controls/radio_group.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/exit_signals.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/on_core.h"
#include "receiver/startup/nim_commands.h"
#include "receiver/startup/nim_road.h"
#include "receiver/startup/nim_steps.h"

namespace frontpanel {
namespace {

using controls::RadioGroup;

// Runs the NIM's start-up and reset and the user actions around them. Each step runs a receiver::
// function against the driver on the receiver core through onCore, logs the lines it returns
// through the host, and emits a signal for each result that another panel applies. NimRoad walks
// the road's step list. runNimRoadStep performs the NIM's own steps and hands the rest out through
// roadStepDue. Clicks go through userChipSequence or coreRead, whose lambda returns a function to
// run afterwards, or an empty one when there is nothing to show. ResetNIMClick runs ResetNimSteps
// inside the window's withBoardStarting, then emits nimResetEnded.
QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

// Logs each line in order; an empty list logs nothing.
void logAll(PanelHost& host, const std::vector<QString>& lines) {
    for (const QString& line : lines) {
        host.Log(line);
    }
}

// Every debug readout label is 60 wide.
QLabel* debugLabel(QWidget* parent, const char* name, int left, int top) {
    return panelLabel(parent, name, left, top, 60);
}

}  // namespace

NimStartup::NimStartup(PanelHost& host, boardlink::Stv09xxDriver& driver, DebugPanel& debug,
                       const Window& window, QWidget* tunerColumn, QObject* parent)
    : QObject(parent), m_host(host), m_driver(driver), m_debug(debug), m_window(window) {
    setObjectName(QStringLiteral("NimStartup"));
    FplugChoiceRg = new RadioGroup(QStringLiteral("FplugChoiceRg"), QStringLiteral("Fplug"),
                                   {QStringLiteral("A"), QStringLiteral("B")}, tunerColumn);
    FplugChoiceRg->setGeometry(8, 500, 70, 60);
    // Clicks on either RF input go to FplugChoiceRgClick.
    FplugChoiceRg->onClick = [this] { FplugChoiceRgClick(); };
    LnaAchk = flatCheck(QStringLiteral("A=LNB B"), tunerColumn);
    LnaAchk->setObjectName(QStringLiteral("LnaAchk"));
    LnaAchk->setGeometry(84, 508, 80, 20);
    LnaBchk = flatCheck(QStringLiteral("B=LNB C"), tunerColumn);
    LnaBchk->setObjectName(QStringLiteral("LnaBchk"));
    LnaBchk->setGeometry(84, 532, 80, 20);
}

void NimStartup::buildPushPull(QWidget* settings) {
    PushPull = flatCheck(QStringLiteral("+1.2dB"), settings);
    PushPull->setObjectName(QStringLiteral("PushPull"));
    PushPull->setGeometry(8, 340, 90, 20);
}

void NimStartup::buildSettingsControls(QWidget* settings) {
    CBoxOscilloScale = flatCheck(QStringLiteral("Scale"), settings);
    CBoxOscilloScale->setObjectName(QStringLiteral("CBoxOscilloScale"));
    CBoxOscilloScale->setGeometry(8, 392, 90, 20);
    // A click only emits the box's state; the window sets the scope's scale.
    connect(CBoxOscilloScale, &controls::TzcCheckBox::OnClick, this, &NimStartup::setOscilloScale);
    RgTSerrorBit = new RadioGroup(QStringLiteral("RgTSerrorBit"), QStringLiteral("TS error Bit"),
                                  {QStringLiteral("ON"), QStringLiteral("OFF")}, settings);
    RgTSerrorBit->setGeometry(170, 340, 90, 60);
    RgTSerrorBit->onClick = [this] { RgTSerrorBitClick(); };
    // This label shows the TSCFGH register, written by InitSTV0903TS and RgTSerrorBitClick.
    TSCFGHtxt = debugLabel(settings, "TSCFGHtxt", 270, 340);
}

NimStartup::TunerControls NimStartup::tunerControls() const {
    // PushPull stays null here until buildPushPull has run.
    return {PushPull, LnaAchk, LnaBchk, FplugChoiceRg};
}

int NimStartup::rfInputItem() const {
    return FplugChoiceRg->itemIndex();
}

void NimStartup::chooseRfInput(int item) {
    FplugChoiceRg->setItemIndex(item);
}

void NimStartup::setRfInputChoiceVisible(bool visible) {
    FplugChoiceRg->setVisible(visible);
}

void NimStartup::placeRfInputChoice(int top, int height) {
    // The boxes sit 4 and 26 below the group's top; for example, top 500 puts them at 504 and 526.
    FplugChoiceRg->setGeometry(8, top, 70, height);
    LnaAchk->setGeometry(84, top + 4, 80, 20);
    LnaBchk->setGeometry(84, top + 26, 80, 20);
}

int NimStartup::tsErrorBitItems() const {
    return RgTSerrorBit->count();
}

void NimStartup::chooseTsErrorBit(int item) {
    RgTSerrorBit->setItemIndex(item);
    // The handler runs explicitly after the item is set, so the chip is written for the item
    // chosen.
    RgTSerrorBitClick();
}

bool NimStartup::debugPanelVisible() const {
    return m_debug.shown();
}

bool NimStartup::DetectDemodulateur() {
    // Only the current NimType from the receiver state is copied into the core call.
    const receiver::NimDetectionParams p{m_host.receiverState().NimType};
    const receiver::NimDetection r = receiver::onCore(
        m_host.receiverCore(), [&d = m_driver, p] { return receiver::DetectDemodulateur(d, p); });
    logAll(m_host, r.log);
    // nimDetected is emitted only when a NIM was identified, even if found is true.
    if (r.detected) {
        emit nimDetected(*r.detected);
    }
    if (r.bandwidthBarMaximum) {
        // Otherwise the maximum kept from before stays, starting at 31; tunerSetUp emits it.
        BandwidthBarMaximum = *r.bandwidthBarMaximum;
    }
    return r.found;
}

void NimStartup::InitDemod() {
    const receiver::DemodChip chip = m_host.nimProfile().demodulator;
    const receiver::InitDemodResult r = receiver::onCore(
        m_host.receiverCore(), [&d = m_driver, chip] { return receiver::InitDemod(d, chip); });
    logAll(m_host, r.log);
    // The window restores the DVB-S2 carrier loops only after a successful initialisation.
    if (r.initialised) {
        emit demodInitialised();
    }
}

void NimStartup::detectsynthetiseur() {
    const receiver::NimProfile p = m_host.nimProfile();
    logAll(m_host, receiver::onCore(m_host.receiverCore(), [&d = m_driver, p] {
                       return receiver::detectsynthetiseur(d, p);
                   }).log);
}

void NimStartup::detectLNA() {
    const receiver::NimProfile p = m_host.nimProfile();
    const receiver::LnaDetection r = receiver::onCore(
        m_host.receiverCore(), [&d = m_driver, p] { return receiver::detectLNA(d, p); });
    logAll(m_host, r.log);
    // The profile change is emitted only when an LNA answered.
    if (r.found) {
        emit nimProfileChanged(r.nim);
    }
    // The name is taken from the host's profile after the emit, so it reflects the LNAs found once
    // the slot for nimProfileChanged has stored them.
    emit nimNamed(m_host.nimProfile().hasLna ? QStringLiteral("Serit FTS-4334L")
                                             : QStringLiteral("Serit FTS-4335"));
}

void NimStartup::tunerSetUp(bool atStartUp) {
    // The plan is decided from the profile alone, before the tuners are initialised on the core.
    const receiver::TunerSetUpPlan plan = receiver::tunerSetUp(m_host.nimProfile(), atStartUp);
    emit bandwidthBarMaximumSet(BandwidthBarMaximum);
    if (plan.gainBar) {
        emit basebandGainBarPreset(plan.gainBar->minimum, plan.gainBar->maximum,
                                   plan.gainBar->position);
    }
    if (plan.pushPullChecked) {
        PushPull->setChecked(true);
    }
    if (plan.pushPullText) {
        PushPull->setText(*plan.pushPullText);
    }
    const receiver::NimProfile p = m_host.nimProfile();
    const receiver::TunerInit r = receiver::onCore(
        m_host.receiverCore(), [&d = m_driver, p] { return receiver::initTuners(d, p); });
    logAll(m_host, r.log);
    // LNA detection can change the profile, so lnaStartUpDue reads it again afterwards.
    if (plan.detectLna) {
        detectLNA();
        if (receiver::lnaStartUpDue(m_host.nimProfile(), atStartUp)) {
            VGLNAinitBtnClick();
            ReadLNAregisters();
        }
    }
    // The AGC1 preset and the scale box are set only when the plan asks for them and the tuner
    // init returned a reference; oscilloScale is dereferenced whenever that reference is present.
    if (plan.showAgcPreset && r.agc1Reference) {
        emit agc1ReferencePreset(*r.agc1Reference);
        CBoxOscilloScale->setChecked(*r.oscilloScale);
    }
}

void NimStartup::NimRoad() {
    // The steps depend on the NIM profile and the receiver state; the exit check runs before each
    // one.
    for (const receiver::NimRoadStep step :
         receiver::NimRoad(m_host.nimProfile(), m_host.receiverState())) {
        // A signal stops the road at its next step; the start-up runs the exit in its place.
        if (exitSignalPending()) {
            return;
        }
        runNimRoadStep(step, true);
    }
}

// atStartUp is true from NimRoad and false from the reset, and it only reaches tunerSetUp.
void NimStartup::runNimRoadStep(receiver::NimRoadStep step, bool atStartUp) {
    using Step = receiver::NimRoadStep;
    switch (step) {
        case Step::DetectDemodulator:
            DetectDemodulateur();
            break;
        case Step::InitDemod:
            InitDemod();
            break;
        case Step::LogSeparator:
            // A line of 70 'x' characters separates this part of the log.
            m_host.Log(QString(70, QLatin1Char('x')));
            break;
        case Step::DetectSynthesiser:
            detectsynthetiseur();
            break;
        case Step::TunerSetUp:
            tunerSetUp(atStartUp);
            break;
        case Step::InitLed:
            InitLed();
            break;
        case Step::RfInputToggle:
            // Going to item 1 and back guarantees a change back to input A, even when A was
            // already chosen.
            FplugChoiceRg->setItemIndex(1);
            FplugChoiceRg->setItemIndex(0);
            break;
        case Step::EnableRfInputChoice:
            FplugChoiceRg->setEnabled(true);
            break;
        case Step::Stv6120InputPaths:
            emit stv6120PathsDue();
            break;
        case Step::TsOutput:
            InitSTV0903TS();
            break;
        default:
            emit roadStepDue(step);
            break;
    }
}

void NimStartup::InitLed() {
    emit ledsReset();
}

void NimStartup::InitSTV0903TS() {
    // When the TS initialisation fails, nothing is reset or read.
    if (!receiver::onCore(m_host.receiverCore(),
                          [&d = m_driver] { return receiver::InitSTV0903TS(d); })) {
        return;
    }
    ResetSTV0903Hardware();
    // Whether the debug panel is shown is passed to the core read.
    const receiver::TsConfigurationParams p{debugPanelVisible()};
    const receiver::TsConfiguration r = receiver::onCore(
        m_host.receiverCore(), [&d = m_driver, p] { return receiver::readTsConfiguration(d, p); });
    // In the order the registers are read.
    const DebugReadout shown[] = {DebugReadout::TSCFGMtxt, DebugReadout::TSCFGLtxt,
                                  DebugReadout::TSCFG4txt, DebugReadout::TSSYNCtxt,
                                  DebugReadout::TSDIVNtxt, DebugReadout::TSSTATEMtxt};
    // Value 0 goes to TSCFGHtxt and values 1 to 6 go to shown[0] to shown[5]. With seven values
    // all are shown, extra values are ignored, and fewer values fill fewer readouts.
    for (std::size_t i = 0; i < r.values.size() && i <= std::size(shown); ++i) {
        if (i == 0) {
            TSCFGHtxt->setText(hex(r.values[i]));
        } else {
            m_debug.showText(shown[i - 1], hex(r.values[i]));
        }
    }
}

void NimStartup::ResetSTV0903Hardware() {
    m_host.userChipSequence([](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        receiver::ResetSTV0903Hardware(d);
        return {};
    });
}

void NimStartup::RgTSerrorBitClick() {
    // The item is read here, before the chip sequence runs.
    const int item = RgTSerrorBit->itemIndex();
    m_host.userChipSequence([this, item](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<std::uint8_t> value = receiver::setTsErrorBit(d, item);
        // Without a value from the chip, the label keeps its old text.
        if (!value) {
            return {};
        }
        return [this, value] { TSCFGHtxt->setText(hex(*value)); };
    });
}

void NimStartup::FplugChoiceRgClick() {
    const receiver::NimProfile& nim = m_host.nimProfile();
    const receiver::ReceiverState& state = m_host.receiverState();
    // The whole choice is decided by the receiver code from the profile, the board's outputs and
    // both inputs' LNB voltage and tone.
    const receiver::FplugChoice choice =
        receiver::FplugChoiceRgClick({.rfInputChoice = nim.hasRfInputChoice(),
                                      .stv6120 = nim.hasStv6120(),
                                      .twoOutputBoard = state.twoOutputBoard(),
                                      .item = FplugChoiceRg->itemIndex(),
                                      .lnbVoltageA = state.LnbVoltageA,
                                      .lnbVoltageB = state.LnbVoltageB,
                                      .tone22kA = state.Tone22kA,
                                      .tone22kB = state.Tone22kB});
    // When the choice is forced back to A, item 0 is set and this click changes nothing else.
    if (choice.forcedToA) {
        FplugChoiceRg->setItemIndex(0);
        return;
    }
    // Exactly one LNA box is checked, the one for the input chosen.
    LnaAchk->setChecked(choice.inputA);
    LnaBchk->setChecked(!choice.inputA);
    if (choice.output) {
        emit rfOutputShown(choice.output->lnbTitle, choice.output->lnbItem,
                           choice.output->toneTitle, choice.output->toneItem);
    }
    // Both debug path choices are set on every click that is not forced back to A.
    m_debug.setChoice(DebugChoice::RFinputPath1Rg, choice.path1Item);
    m_debug.setChoice(DebugChoice::RFinputPath2Rg, choice.path2Item);
    if (choice.writeStv6120Paths) {
        emit stv6120PathsDue();
    }
    emit rfInputChosen();
}

void NimStartup::ReadLNAregisters() {
    const receiver::NimProfile& nim = m_host.nimProfile();
    // The raw registers are read only when the debug panel is shown; the gain is shown in every
    // case.
    if (debugPanelVisible()) {
        const std::array<std::uint8_t, 2> addresses{nim.lnaAddress, nim.secondLnaAddress};
        m_host.coreRead([this, addresses](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const receiver::LnaRegisters read = receiver::readLnaRegisters(d, addresses);
            return [this, read] {
                for (std::size_t n = 0; n < 2; ++n) {
                    // A missing LNA logs one line and its four readouts are left unchanged.
                    if (!read[n]) {
                        m_host.Log(n == 0 ? QStringLiteral("LNA1 register not found ")
                                          : QStringLiteral("LNA2 register not found "));
                        continue;
                    }
                    for (std::size_t i = 0; i < 4; ++i) {
                        // LNA n shows as 1 or 2, each of its four registers as two hex digits.
                        m_debug.showLnaRegister(
                            int(n) + 1, int(i),
                            platform::delphiFormat(QStringLiteral("$%.2x"), {(*read[n])[i]}));
                    }
                }
            };
        });
    }
    DebugPanel* const debug = &m_debug;
    const auto showGain = [debug](const receiver::TickReadings& lna) {
        if (lna.ok(receiver::TickStep::LnaGain)) {
            const double gain = lna.lnaGainDb;
            debug->showText(DebugReadout::LNAgainTxt,
                            platform::delphiFormat(QStringLiteral("%.1fdB"), {gain + 3.0}));
            debug->showLnaOverload(gain < 1.0);
        } else {
            debug->showText(DebugReadout::LNAgainTxt, QStringLiteral("??dB"));
        }
    };
    receiver::ReceiverCore* const c = &m_host.receiverCore();
    const receiver::TickReadings* const shown = m_host.shownTick();
    // With an unthreaded core, or a shown tick that already holds the LNA gain, the tick's reading
    // is used at once.
    if (!c->threaded() || (shown && shown->has(receiver::TickStep::LnaGain))) {
        showGain(m_host.tickReading(receiver::TickStep::LnaGain));
        return;
    }
    // Pressed between ticks: the gain is measured on the core's thread.
    const receiver::TickRequest path = m_window.tickRequest();
    m_host.coreRead([c, path, showGain](boardlink::Stv09xxDriver&) -> std::function<void()> {
        receiver::TickReadings lna;
        // The core's readStep fills a fresh reading on the core's side; the result lambda takes a
        // copy for display.
        c->readStep(receiver::TickStep::LnaGain, path, lna);
        return [showGain, lna] { showGain(lna); };
    });
}

void NimStartup::VGLNAinitBtnClick() {
    const receiver::NimProfile& nim = m_host.nimProfile();
    const std::array<std::uint8_t, 2> addresses{nim.lnaAddress, nim.secondLnaAddress};
    m_host.userChipSequence(
        [this, addresses](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            // One error line is logged per failed LNA; with no failures nothing is shown.
            const int failed = receiver::initLnas(d, addresses);
            if (failed == 0) {
                return {};
            }
            return [this, failed] {
                for (int n = 0; n < failed; ++n) {
                    m_host.Log(QStringLiteral("error writing STVVGLNA"));
                }
            };
        });
}

void NimStartup::ReadGPIOHbtnClick() {
    m_host.coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::uint8_t value = receiver::readGpioHigh(d);
        // The GPIO high byte is shown in hex on the debug panel.
        return [this, value] { m_debug.showText(DebugReadout::GPIOHvalue, hex(value)); };
    });
}

void NimStartup::ResetNIMClick() {
    m_window.withBoardStarting([this] { ResetNimSteps(); });
    // Emitted after withBoardStarting returns, including when ResetNimSteps stopped early; the
    // window then runs any close it held.
    emit nimResetEnded();
}

void NimStartup::ResetNimSteps() {
    receiver::ReceiverCore& core = m_host.receiverCore();
    // A board that stopped answering is given another chance.
    receiver::onCore(core, [&d = m_driver] { return receiver::retryChannel(d); });
    // No constellation drawing while the NIM starts again.
    emit nimResetBegun();
    // The reader goes and is not made again here: the restart button does that.
    if (m_window.stopTsReader()) {
        // Only when a reader was stopped does the reset wait up to 500'000 for the board. If that
        // wait fails, the reset ends before the tick resumes and before the NIM is reset.
        if (!receiver::onCore(core,
                              [&d = m_driver] { return receiver::waitOnBoard(d, 500'000); })) {
            return;
        }
    }
    emit tickResumeDue();
    // The 5000 wait's result and ResetNim's result are both ignored.
    receiver::onCore(core, [&d = m_driver] {
        receiver::waitOnBoard(d, 5000);
        return receiver::ResetNim(d);
    });
    // The reset's steps run with atStartUp false, so tunerSetUp takes its reset branch.
    for (const receiver::NimRoadStep step : receiver::ResetNimSteps()) {
        runNimRoadStep(step, false);
    }
    // Tuning changes and window signals alternate, so each signal's handlers read the tuning left
    // by the change before it.
    resetNimTuning(&receiver::nimResetSymbolRate);
    emit resetSettingsDue();
    resetNimTuning(&receiver::nimResetPreset);
    emit resetViewDue();
    resetNimTuning(&receiver::nimResetAnalysisLimit);
}

void NimStartup::resetNimTuning(void (*change)(receiver::TuningState&)) {
    // At once: the reset's next steps read the tuning it leaves.
    m_host.tuningSequence(false,
                          [change](receiver::ReceiverCore&, boardlink::Stv09xxDriver&,
                                   receiver::TuningState& t) -> std::function<void()> {
                              change(t);
                              return {};
                          });
}

void NimStartup::setOscilloScale() {
    emit oscilloScaleChosen(CBoxOscilloScale->isChecked());
}

}  // namespace frontpanel
