// NIM detection and start-up: which demodulator answers, its start-up sequence, the tuners
// and LNAs behind it, and the transport-stream output.

#include <array>
#include <optional>
#include <utility>

#include "frontpanel/exit_signals.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/on_core.h"
#include "receiver/startup/nim_commands.h"
#include "receiver/startup/nim_steps.h"

namespace frontpanel {
namespace {

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
}

void logAll(TfrmMain& form, const std::vector<QString>& lines) {
    for (const QString& line : lines) {
        form.Log(line);
    }
}

QLabel* debugLabel(QWidget* parent, const char* name, int left, int top) {
    return panelLabel(parent, name, left, top, 60);
}

}  // namespace

void TfrmMain::buildNimControls() {
    FplugChoiceRg = new RadioGroup(QStringLiteral("FplugChoiceRg"), QStringLiteral("Fplug"),
                                   {QStringLiteral("A"), QStringLiteral("B")}, PanelCommandesTuner);
    FplugChoiceRg->setGeometry(8, 500, 70, 60);
    FplugChoiceRg->onClick = [this] { FplugChoiceRgClick(); };
    LnaAchk = flatCheck(QStringLiteral("A=LNB B"), PanelCommandesTuner);
    LnaAchk->setObjectName(QStringLiteral("LnaAchk"));
    LnaAchk->setGeometry(84, 508, 80, 20);
    LnaBchk = flatCheck(QStringLiteral("B=LNB C"), PanelCommandesTuner);
    LnaBchk->setObjectName(QStringLiteral("LnaBchk"));
    LnaBchk->setGeometry(84, 532, 80, 20);
    m_lnb = new LnbPanel(*this, PanelCommandesTuner, this);
    TbarBaseBandGain = new QSlider(Qt::Horizontal, PanelCommandesTuner);
    TbarBaseBandGain->setObjectName(QStringLiteral("TbarBaseBandGain"));
    TbarBaseBandGain->setGeometry(8, 476, 114, 20);

    PushPull = flatCheck(QStringLiteral("+1.2dB"), PanelReglages);
    PushPull->setObjectName(QStringLiteral("PushPull"));
    PushPull->setGeometry(8, 340, 90, 20);
    AGC1RefBar = new QSlider(Qt::Horizontal, PanelReglages);
    AGC1RefBar->setObjectName(QStringLiteral("AGC1RefBar"));
    AGC1RefBar->setRange(0, 255);
    AGC1RefBar->setGeometry(8, 364, 150, 24);
    CBoxOscilloScale = flatCheck(QStringLiteral("Scale"), PanelReglages);
    CBoxOscilloScale->setObjectName(QStringLiteral("CBoxOscilloScale"));
    CBoxOscilloScale->setGeometry(8, 392, 90, 20);
    connect(CBoxOscilloScale, &controls::TzcCheckBox::OnClick, this, &TfrmMain::setOscilloScale);
    RgTSerrorBit = new RadioGroup(QStringLiteral("RgTSerrorBit"), QStringLiteral("TS error Bit"),
                                  {QStringLiteral("ON"), QStringLiteral("OFF")}, PanelReglages);
    RgTSerrorBit->setGeometry(170, 340, 90, 60);
    RgTSerrorBit->onClick = [this] { RgTSerrorBitClick(); };
    TSCFGHtxt = debugLabel(PanelReglages, "TSCFGHtxt", 270, 340);

    connect(PanelDebug, &DebugPanel::nimResetRequested, this, &TfrmMain::ResetNIMClick);
    connect(PanelDebug, &DebugPanel::tsResetRequested, this, &TfrmMain::ResetSTV0903Hardware);
    connect(PanelDebug, &DebugPanel::tsLedResetRequested, this, &TfrmMain::ResetTSLedbtnClick);
    connect(PanelDebug, &DebugPanel::lnaInitRequested, this, &TfrmMain::VGLNAinitBtnClick);
    connect(PanelDebug, &DebugPanel::lnaReadRequested, this, &TfrmMain::ReadLNAregisters);
    connect(PanelDebug, &DebugPanel::gpioReadRequested, this, &TfrmMain::ReadGPIOHbtnClick);
}

bool TfrmMain::DetectDemodulateur() {
    const receiver::NimDetectionParams p{state.NimType};
    const receiver::NimDetection r =
        receiver::onCore(*core, [&d = driver, p] { return receiver::DetectDemodulateur(d, p); });
    logAll(*this, r.log);
    if (r.detected) {
        const NimProfile& detected = *r.detected;
        nim = detected;
        changeReceiverState([n = detected.NimType](ReceiverState& s) { s.NimType = n; });
        TuningRangeMinKhz = detected.TuningRangeMinKhz;
        TuningRangeMaxKhz = detected.TuningRangeMaxKhz;
        m_symbolRate->setSymbolRateMin(detected.SymbolRateMin);
    }
    if (r.bandwidthBarMaximum) {
        m_symbolRate->setBandwidthBarMaximum(*r.bandwidthBarMaximum);
    }
    return r.found;
}

void TfrmMain::InitDemod() {
    const DemodChip chip = nim.demodulator;
    const receiver::InitDemodResult r =
        receiver::onCore(*core, [&d = driver, chip] { return receiver::InitDemod(d, chip); });
    logAll(*this, r.log);
    if (r.initialised) {
        m_carrierLoop->restoreDvbs2Loops();
    }
}

void TfrmMain::detectsynthetiseur() {
    const NimProfile p = nim;
    logAll(*this, receiver::onCore(*core, [&d = driver, p] {
                      return receiver::detectsynthetiseur(d, p);
                  }).log);
}

void TfrmMain::detectLNA() {
    const NimProfile p = nim;
    const receiver::LnaDetection r =
        receiver::onCore(*core, [&d = driver, p] { return receiver::detectLNA(d, p); });
    logAll(*this, r.log);
    if (r.found) {
        nim = r.nim;
        changeReceiverState([n = nim.NimType](ReceiverState& s) { s.NimType = n; });
    }
    showNimName(nim.hasLna ? QStringLiteral("Serit FTS-4334L") : QStringLiteral("Serit FTS-4335"));
}

void TfrmMain::tunerSetUp(bool atStartUp) {
    const receiver::TunerSetUpPlan plan = receiver::tunerSetUp(nim, atStartUp);
    m_symbolRate->applyBandwidthBarMaximum();
    if (plan.gainBar) {
        TbarBaseBandGain->setRange(plan.gainBar->minimum, plan.gainBar->maximum);
        TbarBaseBandGain->setValue(plan.gainBar->position);
    }
    if (plan.pushPullChecked) {
        PushPull->setChecked(true);
    }
    if (plan.pushPullText) {
        PushPull->setText(*plan.pushPullText);
    }
    const NimProfile p = nim;
    const receiver::TunerInit r =
        receiver::onCore(*core, [&d = driver, p] { return receiver::initTuners(d, p); });
    logAll(*this, r.log);
    if (plan.detectLna) {
        detectLNA();
        if (receiver::lnaStartUpDue(nim, atStartUp)) {
            VGLNAinitBtnClick();
            ReadLNAregisters();
        }
    }
    if (plan.showAgcPreset && r.agc1Reference) {
        AGC1RefBar->setValue(*r.agc1Reference);
        CBoxOscilloScale->setChecked(*r.oscilloScale);
    }
}

void TfrmMain::NimRoad() {
    for (const receiver::NimRoadStep step : receiver::NimRoad(nim, state)) {
        // A signal stops the road at its next step; the start-up runs the exit in its place.
        if (exitSignalPending()) {
            return;
        }
        runNimRoadStep(step, true);
    }
}

void TfrmMain::runNimRoadStep(receiver::NimRoadStep step, bool atStartUp) {
    using Step = receiver::NimRoadStep;
    switch (step) {
        case Step::DetectDemodulator:
            DetectDemodulateur();
            break;
        case Step::InitDemod:
            InitDemod();
            break;
        case Step::LogSeparator:
            Log(QString(70, QLatin1Char('x')));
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
            FplugChoiceRg->setItemIndex(1);
            FplugChoiceRg->setItemIndex(0);
            break;
        case Step::LnbOff:
            m_lnb->setVoltageItem(0);
            m_lnb->setVoltageLNBClick();
            break;
        case Step::LowSymbolRate:
            m_symbolRate->LowSRonoff();
            break;
        case Step::SearchAlgorithm:
            m_search->setSearchItem(2);
            m_search->ChangeAlgoRecherche();
            break;
        case Step::EnableRfInputChoice:
            FplugChoiceRg->setEnabled(true);
            break;
        case Step::Stv6120InputPaths:
            m_tunerAgc->setSTV6120RFinputPath();
            m_tunerAgc->setSTV6120LNAandBandPath();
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
            registerPanel->GetSFRInit();
            registerPanel->GetSFRUp();
            registerPanel->GetSFRLow();
            registerPanel->GetCFRInc();
            break;
        case Step::TsOutput:
            InitSTV0903TS();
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
    }
}

void TfrmMain::InitLed() {
    m_lockStatus->forgetLockLevels();
}

void TfrmMain::InitSTV0903TS() {
    if (!receiver::onCore(*core, [&d = driver] { return receiver::InitSTV0903TS(d); })) {
        return;
    }
    ResetSTV0903Hardware();
    const receiver::TsConfigurationParams p{debugPanelVisible()};
    const receiver::TsConfiguration r =
        receiver::onCore(*core, [&d = driver, p] { return receiver::readTsConfiguration(d, p); });
    // In the order the registers are read.
    const DebugReadout shown[] = {DebugReadout::TSCFGMtxt, DebugReadout::TSCFGLtxt,
                                  DebugReadout::TSCFG4txt, DebugReadout::TSSYNCtxt,
                                  DebugReadout::TSDIVNtxt, DebugReadout::TSSTATEMtxt};
    for (std::size_t i = 0; i < r.values.size() && i <= std::size(shown); ++i) {
        if (i == 0) {
            TSCFGHtxt->setText(hex(r.values[i]));
        } else {
            PanelDebug->showText(shown[i - 1], hex(r.values[i]));
        }
    }
}

void TfrmMain::ResetSTV0903Hardware() {
    userChipSequence([](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        receiver::ResetSTV0903Hardware(d);
        return {};
    });
}

void TfrmMain::RgTSerrorBitClick() {
    const int item = RgTSerrorBit->itemIndex();
    userChipSequence([this, item](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::optional<std::uint8_t> value = receiver::setTsErrorBit(d, item);
        if (!value) {
            return {};
        }
        return [this, value] { TSCFGHtxt->setText(hex(*value)); };
    });
}

void TfrmMain::FplugChoiceRgClick() {
    const receiver::FplugChoice choice =
        receiver::FplugChoiceRgClick({.rfInputChoice = nim.hasRfInputChoice(),
                                      .stv6120 = nim.hasStv6120(),
                                      .twoOutputBoard = state.twoOutputBoard(),
                                      .item = FplugChoiceRg->itemIndex(),
                                      .lnbVoltageA = state.LnbVoltageA,
                                      .lnbVoltageB = state.LnbVoltageB,
                                      .tone22kA = state.Tone22kA,
                                      .tone22kB = state.Tone22kB});
    if (choice.forcedToA) {
        FplugChoiceRg->setItemIndex(0);
        return;
    }
    LnaAchk->setChecked(choice.inputA);
    LnaBchk->setChecked(!choice.inputA);
    if (choice.output) {
        m_lnb->showOutput(choice.output->lnbTitle, choice.output->lnbItem, choice.output->toneTitle,
                          choice.output->toneItem);
    }
    PanelDebug->setChoice(DebugChoice::RFinputPath1Rg, choice.path1Item);
    PanelDebug->setChoice(DebugChoice::RFinputPath2Rg, choice.path2Item);
    if (choice.writeStv6120Paths) {
        m_tunerAgc->setSTV6120RFinputPath();
        m_tunerAgc->setSTV6120LNAandBandPath();
    }
    m_displays->displayTuner();
}

void TfrmMain::ReadLNAregisters() {
    if (debugPanelVisible()) {
        const std::array<std::uint8_t, 2> addresses{nim.lnaAddress, nim.secondLnaAddress};
        coreRead([this, addresses](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const receiver::LnaRegisters read = receiver::readLnaRegisters(d, addresses);
            return [this, read] {
                for (std::size_t n = 0; n < 2; ++n) {
                    if (!read[n]) {
                        Log(n == 0 ? QStringLiteral("LNA1 register not found ")
                                   : QStringLiteral("LNA2 register not found "));
                        continue;
                    }
                    for (std::size_t i = 0; i < 4; ++i) {
                        PanelDebug->showLnaRegister(
                            int(n) + 1, int(i),
                            platform::delphiFormat(QStringLiteral("$%.2x"), {(*read[n])[i]}));
                    }
                }
            };
        });
    }
    const auto showGain = [this](const receiver::TickReadings& lna) {
        if (lna.ok(receiver::TickStep::LnaGain)) {
            const double gain = lna.lnaGainDb;
            PanelDebug->showText(DebugReadout::LNAgainTxt,
                                 platform::delphiFormat(QStringLiteral("%.1fdB"), {gain + 3.0}));
            PanelDebug->showLnaOverload(gain < 1.0);
        } else {
            PanelDebug->showText(DebugReadout::LNAgainTxt, QStringLiteral("??dB"));
        }
    };
    if (!core->threaded() || (TickShown && TickShown->has(receiver::TickStep::LnaGain))) {
        showGain(tickReading(receiver::TickStep::LnaGain));
        return;
    }
    // Pressed between ticks: the gain is measured on the core's thread.
    receiver::ReceiverCore* const c = core.get();
    const receiver::TickRequest path = tickRequest();
    coreRead([c, path, showGain](boardlink::Stv09xxDriver&) -> std::function<void()> {
        receiver::TickReadings lna;
        c->readStep(receiver::TickStep::LnaGain, path, lna);
        return [showGain, lna] { showGain(lna); };
    });
}

void TfrmMain::VGLNAinitBtnClick() {
    const std::array<std::uint8_t, 2> addresses{nim.lnaAddress, nim.secondLnaAddress};
    userChipSequence([this, addresses](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const int failed = receiver::initLnas(d, addresses);
        if (failed == 0) {
            return {};
        }
        return [this, failed] {
            for (int n = 0; n < failed; ++n) {
                Log(QStringLiteral("error writing STVVGLNA"));
            }
        };
    });
}

void TfrmMain::ReadGPIOHbtnClick() {
    coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::uint8_t value = receiver::readGpioHigh(d);
        return [this, value] { PanelDebug->showText(DebugReadout::GPIOHvalue, hex(value)); };
    });
}

void TfrmMain::ResetNIMClick() {
    withBoardStarting([this] { ResetNimSteps(); });
    // Closed while the NIM started again: the window closes now.
    if (std::exchange(m_closeWhileStarting, false)) {
        close();
    }
}

void TfrmMain::ResetNimSteps() {
    // A board that stopped answering is given another chance.
    receiver::onCore(*core, [&d = driver] { return receiver::retryChannel(d); });
    // No constellation drawing while the NIM starts again.
    m_constellation->setConstellDrawerRunning(false);
    m_constellation->holdDrawing();
    // The reader goes and is not made again here: the restart button does that.
    if (FGetTSThread) {
        stopTsReader();
        if (!receiver::onCore(*core, [&d = driver] { return receiver::waitOnBoard(d, 500'000); })) {
            return;
        }
    }
    tmrUpdate->start();
    receiver::onCore(*core, [&d = driver] {
        receiver::waitOnBoard(d, 5000);
        return receiver::ResetNim(d);
    });
    for (const receiver::NimRoadStep step : receiver::ResetNimSteps()) {
        runNimRoadStep(step, false);
    }
    resetNimTuning(&receiver::nimResetSymbolRate);
    m_lockStatus->AfficheDemodMode();
    FullInitialisation();
    m_tuning->btnConfigureSRClick(3);
    m_tuning->btnConfigureFreqClick(3);
    m_tuning->btnConfigureSRClick(1);
    resetNimTuning(&receiver::nimResetPreset);
    m_tuning->btnConfigureFreqClick(1);
    if (m_constellation->switchedOn()) {
        m_constellation->setConstellDrawerRunning(true);
    }
    m_renderer->AppVolumeChange();
    tmrUpdate->start();
    ExpertOnOffTag = 1;
    SetAffichage();
    resetNimTuning(&receiver::nimResetAnalysisLimit);
}

void TfrmMain::resetNimTuning(void (*change)(TuningState&)) {
    // At once: the reset's next steps read the tuning it leaves.
    tuningSequence(false,
                   [change](receiver::ReceiverCore&, boardlink::Stv09xxDriver&,
                            TuningState& t) -> std::function<void()> {
                       change(t);
                       return {};
                   });
}

void TfrmMain::setOscilloScale() {
    const bool small = CBoxOscilloScale->isChecked();
    zScope1->setMax(small ? 128 : 256);
    zScope1->setGridYstep(small ? 13 : 25);
}

}  // namespace frontpanel
