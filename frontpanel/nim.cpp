// NIM detection and start-up: which demodulator answers, its start-up sequence, the tuners
// and LNAs behind it, and the transport-stream output.

#include <array>
#include <optional>
#include <utility>

#include "boardlink/register_fields.h"
#include "boardlink/tuner_tables.h"
#include "boardlink/tuners.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"

namespace frontpanel {
namespace {

using boardlink::kNoDevice;
namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace stv0913 = boardlink::stv0913;
namespace fld = boardlink::fld;

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral("$%x"), {value});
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
    RgLNB =
        new RadioGroup(QStringLiteral("RgLNB"), QStringLiteral("LNB volt"),
                       {QStringLiteral("  0 "), QStringLiteral("13(V)"), QStringLiteral("18(H)")},
                       PanelCommandesTuner, 0);
    RgLNB->setGeometry(8, 356, 76, 76);
    RgLNB->setEnabled(false);
    RgLNB->onClick = [this] { setVoltageLNBClick(); };
    Rg22kHz = new RadioGroup(QStringLiteral("Rg22kHz"), QStringLiteral("22kHz"),
                             {QStringLiteral("OFF"), QStringLiteral("ON"), QStringLiteral("TS")},
                             PanelCommandesTuner, 0);
    Rg22kHz->setGeometry(88, 356, 76, 76);
    Rg22kHz->onClick = [this] { Switch22kHzOnOffClick(); };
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

    VGLNA1reg = PanelDebug->VGLNA1reg;
    VGLNA2reg = PanelDebug->VGLNA2reg;
    connect(PanelDebug, &DebugPanel::nimResetRequested, this, &TfrmMain::ResetNIMClick);
    connect(PanelDebug, &DebugPanel::tsResetRequested, this, &TfrmMain::ResetSTV0903Hardware);
    connect(PanelDebug, &DebugPanel::tsLedResetRequested, this, &TfrmMain::ResetTSLedbtnClick);
    connect(PanelDebug, &DebugPanel::lnaInitRequested, this, &TfrmMain::VGLNAinitBtnClick);
    connect(PanelDebug, &DebugPanel::lnaReadRequested, this, &TfrmMain::ReadLNAregisters);
    connect(PanelDebug, &DebugPanel::gpioReadRequested, this, &TfrmMain::ReadGPIOHbtnClick);
}

bool TfrmMain::DetectDemodulateur() {
    Log(QStringLiteral("             ------ NIM and Demodulator detection  ------"));
    bool found = false;
    auto identificationLine = [](const char* text, std::uint8_t id) {
        return platform::delphiFormat(
            QString::fromLatin1(text),
            {int{fieldOf(id, fld::MID_CHIP_IDENT)}, int{fieldOf(id, fld::MID_RELEASE)}});
    };
    auto take = [this](const NimProfile& detected) {
        nim = detected;
        state.NimType = detected.NimType;
        driver.DemodAddress = detected.DemodAddress;
        driver.DemodPathOffset = detected.DemodPathOffset;
        driver.CrystalFrequency = detected.CrystalFrequency;
        TuningRangeMinKhz = detected.TuningRangeMinKhz;
        TuningRangeMaxKhz = detected.TuningRangeMaxKhz;
        SymbolRateMin = detected.SymbolRateMin;
        if (detected.BandwidthBarMaximum) {
            BandwidthBarMaximum = *detected.BandwidthBarMaximum;
        }
    };

    std::uint8_t id = 0;
    if (driver.Read_register(0xD0, reg::MID, id)) {
        if (id != 0) {
            Log(identificationLine("Demodulator Identification : chip_ident($%x), release($%x).",
                                   id));
            if (id == 0x20) {
                Log(QStringLiteral("Demodulator found: STV0903"));
            } else if (id == 0x51) {
                Log(QStringLiteral("Demodulator found: STV0913"));
            }
            take(NimProfile::foundAt(0xD0, id, state.NimType));
            found = true;
        } else {
            Log(QStringLiteral("Demodulator chip not found, we got value :"));
        }
    }
    if (!driver.DelayMicroseconds(5000)) {
        return found;
    }
    if (driver.Read_register(0xD2, reg::MID, id)) {
        if (id != 0) {
            Log(identificationLine(
                "STV0910 Identification correct : chip_ident($%x), release($%x).", id));
            take(NimProfile::foundAt(0xD2, id, state.NimType));
            found = true;
        } else {
            Log(QStringLiteral("STV0910 not found, we got value :"));
        }
    }
    if (!driver.DelayMicroseconds(5000)) {
        return found;
    }
    if (!found && driver.Read_register(0xD4, reg::MID, id)) {
        if (id != 0) {
            Log(identificationLine(
                "STV0903 Identification correct : chip_ident($%x), release($%x).", id));
            take(NimProfile::foundAt(0xD4, id, state.NimType));
            found = true;
        } else {
            Log(QStringLiteral("STV0903 not found, we got value :"));
        }
    }
    if (!driver.DelayMicroseconds(5000)) {
        return found;
    }
    if (!found && driver.Read_register(0xD6, reg::MID, id)) {
        if (id != 0) {
            Log(identificationLine(
                "STV0910 Identification correct : chip_ident($%x), release($%x).", id));
            take(NimProfile::foundAt(0xD6, id, state.NimType));
            found = true;
        } else {
            Log(QStringLiteral("STV0910 not found, we got value :"));
        }
    }
    if (!driver.DelayMicroseconds(5000)) {
        return found;
    }

    driver.ResetNim();
    driver.DelayMicroseconds(10'000);
    if (!driver.Write_register(driver.DemodAddress, reg::VTH34, 0xFF)) {
        Log(QStringLiteral("Write_register function failure"));
        return false;
    }
    std::uint8_t readBack = 0;
    if (!driver.Read_register(driver.DemodAddress, reg::VTH34, readBack)) {
        return found;
    }
    if (readBack != 0xFF) {
        Log(QStringLiteral("writing test failed: ") + QString::number(readBack));
        return false;
    }
    Log(QStringLiteral("writing test OK:") + QString::number(readBack));
    return found;
}

void TfrmMain::InitDemod() {
    const std::uint8_t address = driver.DemodAddress;
    Log(QStringLiteral("initializing STV0903STV/0913/0910"));
    switch (nim.demodulator) {
        case DemodChip::Stv0913: {
            if (driver.InitStv0913Registers(address)) {
                Log(QStringLiteral("STV0913 init OK"));
            }
            const boardlink::RegisterWrite extras[] = {
                {reg::GENCFG, 0x14},  {reg::I2CRPT, 0x34},    {reg::SYNTCTRL, 0x02},
                {reg::OUTCFG, 0x00},  {reg::TMGTHRISE, 0x1E}, {stv0913::CAR3CFG, 0x02},
                {reg::TSTRES0, 0x80}, {reg::TSTRES0, 0x00},
            };
            driver.runInitSequence(address, extras);
            break;
        }
        case DemodChip::Stv0903:
            if (driver.InitStv0903Registers(address)) {
                Log(QStringLiteral("STV0903 init OK"));
            }
            break;
        case DemodChip::Stv0910:
            if (driver.InitStv0910Registers(address)) {
                Log(QStringLiteral("STV0910 init OK"));
            }
            if (!driver.Write_register(address, reg::GENCFG, 0x1E)) {
                Log(QStringLiteral("Short Frame mode disabled"));
            }
            // The path the receiver does not drive is held in reset.
            if (!driver.Write_register(address, reg::DMDISTATE, 0x1F)) {
                Log(QStringLiteral("2d Demod not in reset mode"));
            }
            break;
        case DemodChip::None:
            return;
    }
    restoreDvbs2Loops();
}

void TfrmMain::detectsynthetiseur() {
    Log(QStringLiteral("                 ------ Synthesizer detection ------"));
    const std::uint8_t first = boardlink::DetectTuner(driver, state.NimType, nim.tunerAddress);
    Log(first == kNoDevice ? QStringLiteral("Synthesizer not found : error ")
                           : QStringLiteral("Synthesizer found by reading in  a register ") +
                                 QString::number(first));
    if (nim.hasTwoTuners()) {
        const std::uint8_t second =
            boardlink::DetectTuner(driver, state.NimType, nim.secondTunerAddress);
        Log(second == kNoDevice
                ? QStringLiteral("2nd Synthesizer not found : error ")
                : QStringLiteral("2nd Synthesizer found by reading in  a register ") +
                      QString::number(second));
    }
}

void TfrmMain::detectLNA() {
    Log(QString(70, QLatin1Char('x')));
    Log(QStringLiteral("           ------ LNA booster detection ------"));
    const std::uint8_t first = boardlink::DetectVglna(driver, state.NimType, nim.lnaAddress);
    if (first == kNoDevice) {
        Log(QStringLiteral("LNA not found "));
    } else {
        Log(QStringLiteral("LNA found by reading in register0 the value : ") +
            QString::number(first));
        nim.lnaFound();
        state.NimType = nim.NimType;
    }
    if (nim.hasLna) {
        const std::uint8_t second =
            boardlink::DetectVglna(driver, state.NimType, nim.secondLnaAddress);
        Log(second == kNoDevice
                ? QStringLiteral("2nd LNA not found ")
                : QStringLiteral("2nd LNA found by reading in register0 the value: ") +
                      QString::number(second));
    }
    showNimName(nim.hasLna ? QStringLiteral("Serit FTS-4334L") : QStringLiteral("Serit FTS-4335"));
}

void TfrmMain::tunerSetUp(bool atStartUp) {
    auto gainBar = [this](int minimum, int maximum, int position) {
        TbarBaseBandGain->setRange(minimum, maximum);
        TbarBaseBandGain->setValue(position);
    };
    auto initialised = [this](bool ok, const char* line) {
        if (ok) {
            Log(QString::fromLatin1(line));
        }
    };
    std::optional<int> agc1Reference;
    std::optional<bool> oscilloScale;
    TBarBandWidth->setMaximum(BandwidthBarMaximum);
    const std::uint8_t tuner = nim.tunerAddress;
    switch (nim.tuner) {
        case boardlink::TunerChip::Stv6110:
            gainBar(0, 8, 0);
            PushPull->setText(QStringLiteral("+1.2dB"));
            initialised(boardlink::InitStv6110(driver, tuner), "STV6110 init OK");
            agc1Reference = 44;
            oscilloScale = true;
            break;
        case boardlink::TunerChip::Stb6100:
            gainBar(2, 14, 7);
            PushPull->setChecked(true);
            PushPull->setText(QStringLiteral("+3dB"));
            initialised(boardlink::InitStb6100(driver, tuner), "STB6100 init OK");
            agc1Reference = 44;
            oscilloScale = true;
            break;
        case boardlink::TunerChip::Stv6111:
            gainBar(0, 8, 0);
            if (nim.hasTwoTuners()) {
                initialised(boardlink::InitStv6111(driver, tuner), "STV6111A init OK");
                initialised(boardlink::InitStv6111(driver, nim.secondTunerAddress),
                            "STV6111B init OK");
                agc1Reference = 88;
                oscilloScale = false;
            } else {
                initialised(boardlink::InitStv6111(driver, tuner), "STV6111 init OK");
                agc1Reference = 44;
                oscilloScale = true;
            }
            break;
        case boardlink::TunerChip::Stv6120:
            gainBar(0, 8, 0);
            initialised(boardlink::InitStv6120(driver, tuner), "STV6120 init OK");
            detectLNA();
            if (atStartUp && nim.hasLna) {
                VGLNAinitBtnClick();
                ReadLNAregisters();
            }
            agc1Reference = 88;
            oscilloScale = false;
            break;
        case boardlink::TunerChip::None:
            break;
    }
    if (atStartUp && agc1Reference) {
        AGC1RefBar->setValue(*agc1Reference);
        CBoxOscilloScale->setChecked(*oscilloScale);
    }
}

void TfrmMain::NimRoad() {
    InitDemod();
    Log(QString(70, QLatin1Char('x')));
    detectsynthetiseur();
    tunerSetUp(true);
    InitLed();
    if (!state.IsR1Board) {
        FplugChoiceRg->setItemIndex(1);
        FplugChoiceRg->setItemIndex(0);
    }
    RgLNB->setItemIndex(0);
    setVoltageLNBClick();
    // The start-up table leaves the chip on a clock of its own; this sets the clock the
    // conversions assume, in the chip and in the driver alike.
    LowSRonoff();
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    if (nim.hasStv6120()) {
        FplugChoiceRg->setEnabled(true);
        setSTV6120RFinputPath();
        setSTV6120LNAandBandPath();
    }
    setBaseBandGain();
    setBandWidth();
    if (nim.hasTwoTuners()) {
        FplugChoiceRg->setEnabled(true);
    }
    writeAgcSettings();
    registerPanel->GetSFRInit();
    registerPanel->GetSFRUp();
    registerPanel->GetSFRLow();
    registerPanel->GetCFRInc();
    InitSTV0903TS();
    SetErrorTypeControl();
    getIQCompensationState();
    registerPanel->SetEqualCfg();
    registerPanel->SetConstellModeAndPointOfMeasure();
    registerPanel->SetConstellSpeed();
}

void TfrmMain::writeAgcSettings() {
    setSTV0903AGC1PushPull();
    setSTV0903AGC1REf();
    setSTV0903AGC2Ref();
    getSTV0903AGC2Coef();
    getSTV0903AGC1betaAndPWM();
}

void TfrmMain::InitLed() {
    // Only the state the LEDs are toggled by; their pictures stay until the next toggle.
    for (controls::PictureLed* led :
         {LedTimingLock, LedCar_lock, ledFEC, LedLockDefinitif, LedViterbiOuLDPC, LedTS_OK}) {
        led->Tag = 0;
    }
}

void TfrmMain::InitSTV0903TS() {
    const std::uint8_t address = driver.DemodAddress;
    const std::uint16_t offset = driver.DemodPathOffset;
    const boardlink::RegisterWrite outputs[] = {
        {static_cast<std::uint16_t>(reg::TSCFGM - offset), 0x00},
        {static_cast<std::uint16_t>(reg::TSCFGL - offset), 0x02},
        {static_cast<std::uint16_t>(reg::TSCFGH - offset), 0x80},
        {static_cast<std::uint16_t>(reg::TSSTATEM - offset), 0xB0},
    };
    if (!driver.runInitSequence(address, outputs)) {
        return;
    }
    ResetSTV0903Hardware();
    driver.DelayMicroseconds(50'000);
    if (!debugPanelVisible()) {
        return;
    }
    const std::pair<std::uint16_t, QLabel*> readBack[] = {
        {static_cast<std::uint16_t>(reg::TSCFGH - offset), TSCFGHtxt},
        {static_cast<std::uint16_t>(reg::TSCFGM - offset), PanelDebug->TSCFGMtxt},
        {static_cast<std::uint16_t>(reg::TSCFGL - offset), PanelDebug->TSCFGLtxt},
        {static_cast<std::uint16_t>(stv0910::P1_TSCFG4 - offset), PanelDebug->TSCFG4txt},
        {stv0910::P2_TSSYNC, PanelDebug->TSSYNCtxt},
        {static_cast<std::uint16_t>(reg::TSDIVN - offset), PanelDebug->TSDIVNtxt},
        {static_cast<std::uint16_t>(reg::TSSTATEM - offset), PanelDebug->TSSTATEMtxt},
    };
    for (const auto& [address16, label] : readBack) {
        std::uint8_t value = 0;
        if (!driver.Read_register(address, address16, value)) {
            return;
        }
        label->setText(hex(value));
    }
}

void TfrmMain::ResetSTV0903Hardware() {
    userChipSequence([](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto tscfgh = static_cast<std::uint16_t>(reg::TSCFGH - d.DemodPathOffset);
        std::uint8_t value = 0;
        if (!d.Read_register(d.DemodAddress, tscfgh, value)) {
            return {};
        }
        // Pulses on the TS output's reset bit.
        const int pulses[] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
        for (int bit : pulses) {
            if (!d.Write_register(d.DemodAddress, tscfgh,
                                  withField(value, fld::TSCFGH_RESET, bit))) {
                break;
            }
        }
        return {};
    });
}

void TfrmMain::RgTSerrorBitClick() {
    const int item = RgTSerrorBit->itemIndex();
    userChipSequence([this, item](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto tscfgh = static_cast<std::uint16_t>(reg::TSCFGH - d.DemodPathOffset);
        std::uint8_t value = 0;
        if (!d.Read_register(d.DemodAddress, tscfgh, value)) {
            return {};
        }
        if (item == 1) {
            value = withField(value, fld::TSCFGH_ERROR_BIT, 1);
        } else if (item == 0) {
            value = withField(value, fld::TSCFGH_BITS2_0, 0);
        }
        if (!d.Write_register(d.DemodAddress, tscfgh, value)) {
            return {};
        }
        return [this, value] { TSCFGHtxt->setText(hex(value)); };
    });
}

void TfrmMain::FplugChoiceRgClick() {
    if (!nim.hasRfInputChoice()) {
        FplugChoiceRg->setItemIndex(0);
        return;
    }
    const bool inputA = FplugChoiceRg->itemIndex() == 0;
    LnaAchk->setChecked(inputA);
    LnaBchk->setChecked(!inputA);
    if (state.twoOutputBoard()) {
        // The LNB and tone choices drive the output of the chosen input.
        RgLNB->setTitle(inputA ? QStringLiteral("A_Volt") : QStringLiteral("B_Volt"));
        const std::uint8_t voltage = inputA ? state.LnbVoltageA : state.LnbVoltageB;
        if (voltage == 0 || voltage == 13 || voltage == 18) {
            RgLNB->setItemIndex(voltage == 0 ? 0 : voltage == 13 ? 1 : 2);
        }
        Rg22kHz->setTitle(inputA ? QStringLiteral("A_22kHz") : QStringLiteral("B_22kHz"));
        Rg22kHz->setItemIndex(inputA ? state.Tone22kA : state.Tone22kB);
    }
    PanelDebug->RFinputPath1Rg->setItemIndex(inputA ? 0 : 1);
    PanelDebug->RFinputPath2Rg->setItemIndex(inputA ? 1 : 0);
    if (nim.hasStv6120()) {
        setSTV6120RFinputPath();
        setSTV6120LNAandBandPath();
    }
    displayTuner();
}

void TfrmMain::ReadLNAregisters() {
    if (debugPanelVisible()) {
        const std::array<std::uint8_t, 2> addresses{nim.lnaAddress, nim.secondLnaAddress};
        coreRead([this, addresses](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            // Each LNA's four registers, empty where the LNA did not answer.
            std::array<std::optional<std::array<std::uint8_t, 4>>, 2> read;
            for (std::size_t n = 0; n < 2; ++n) {
                std::array<std::uint8_t, 4> registers{};
                if (boardlink::ReadVglnaRegisters(d, addresses[n], registers)) {
                    read[n] = registers;
                }
            }
            return [this, read] {
                const std::array<std::array<QLabel*, 4>*, 2> labels{&VGLNA1reg, &VGLNA2reg};
                for (std::size_t n = 0; n < 2; ++n) {
                    if (!read[n]) {
                        Log(n == 0 ? QStringLiteral("LNA1 register not found ")
                                   : QStringLiteral("LNA2 register not found "));
                        continue;
                    }
                    for (std::size_t i = 0; i < 4; ++i) {
                        (*labels[n])[i]->setText(
                            platform::delphiFormat(QStringLiteral("$%.2x"), {(*read[n])[i]}));
                    }
                }
            };
        });
    }
    const auto showGain = [this](const receiver::TickReadings& lna) {
        if (lna.ok(receiver::TickStep::LnaGain)) {
            const double gain = lna.lnaGainDb;
            PanelDebug->LNAgainTxt->setText(
                platform::delphiFormat(QStringLiteral("%.1fdB"), {gain + 3.0}));
            PanelDebug->LNAoverload->setVisible(gain < 1.0);
        } else {
            PanelDebug->LNAgainTxt->setText(QStringLiteral("??dB"));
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
        int failed = 0;
        for (std::uint8_t address : addresses) {
            failed += boardlink::WriteVglnaInit(d, address, boardlink::VglnaInitBytes) ? 0 : 1;
        }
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
        const std::uint8_t value = d.i2c.ReadGpioHigh();
        return [this, value] { PanelDebug->GPIOHvalue->setText(hex(value)); };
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
    i2c.RetryChannel();
    // No constellation drawing while the NIM starts again.
    ConstellDrawerRunning = false;
    ConstellBusy = 1;
    // The reader goes and is not made again here: the restart button does that.
    if (FGetTSThread) {
        stopTsReader();
        if (!driver.DelayMicroseconds(500'000)) {
            return;
        }
    }
    tmrUpdate->start();
    driver.DelayMicroseconds(5000);
    driver.ResetNim();
    driver.DelayMicroseconds(10'000);
    DetectDemodulateur();
    InitDemod();
    Log(QString(70, QLatin1Char('x')));
    detectsynthetiseur();
    tunerSetUp(false);
    // The restarted chip runs on its start-up clock until the switch sets it again.
    LowSRonoff();
    AlgoDeRecherche->setItemIndex(2);
    ChangeAlgoRecherche();
    setBaseBandGain();
    setBandWidth();
    setSTV0903AGC1PushPull();
    getSTV0903FECvalues();
    setSTV0903AGC1REf();
    setSTV0903AGC2Ref();
    getSTV0903AGC2Coef();
    getSTV0903AGC1betaAndPWM();
    registerPanel->GetSFRInit();
    registerPanel->GetSFRUp();
    registerPanel->GetSFRLow();
    registerPanel->GetCFRInc();
    InitSTV0903TS();
    // The displays get another chance; the settings load sets their flags again.
    digole.rearm();
    oled.rearm();
    SetErrorTypeControl();
    getIQCompensationState();
    registerPanel->SetEqualCfg();
    registerPanel->SetConstellModeAndPointOfMeasure();
    registerPanel->AfficheConstellSpeed();
    tuning.SymbolRateSps = 4'000'000;
    m_loadFromNimReset = true;
    FullInitialisation();
    m_loadFromNimReset = false;
    btnConfigureSRClick(3);
    btnConfigureFreqClick(3);
    btnConfigureSRClick(1);
    tuning.LastFreqPreset = 1;
    btnConfigureFreqClick(1);
    if (ConstellOnOffButton->SwitchOn()) {
        ConstellDrawerRunning = true;
    }
    AppVolumeChange();
    tmrUpdate->start();
    ExpertOnOffTag = 1;
    SetAffichage();
    tuning.AnalysisLimit =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(tuning.SymbolRateKs / 4, 9360));
}

void TfrmMain::setOscilloScale() {
    const bool small = CBoxOscilloScale->isChecked();
    zScope1->setMax(small ? 128 : 256);
    zScope1->setGridYstep(small ? 13 : 25);
}

}  // namespace frontpanel
