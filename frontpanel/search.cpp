// The carrier search: derotator start value, carrier window, loop bandwidth and the
// demodulator's search command.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;

// The search mode that resets the demodulator.
constexpr unsigned kDemodReset = 0x1F;

// DMDISTATE value of each search mode item.
constexpr std::uint8_t kSearchModes[] = {0x00, 0x01, 0x15, 0x05, 0x18, 0x0A,
                                         0x0B, 0x1C, 0x1F, 0x14, 0x11};

// What the window shows of a chip sequence, gathered in order on the core's thread and run
// afterwards on the window's.
using ShownSteps = std::vector<std::function<void()>>;
std::function<void()> showAll(ShownSteps steps) {
    return [steps = std::move(steps)] {
        for (const auto& step : steps) {
            if (step) {
                step();
            }
        }
    };
}

// The DC offset compensation item set as its control does when clicked: the mode written,
// then the compensation state read back into the controls. Nothing when the item is already
// the one shown.
struct DcOffsetItem {
    int index = -1;
    int count = 0;
};
struct IqCompensationShown {
    std::uint8_t dc = 0, amplitude = 0, quadrature = 0;
    std::optional<std::uint8_t> agc1cfg;
};
void setDcOffsetItem(boardlink::Stv09xxDriver& d, DcOffsetItem& item, int value,
                     std::vector<QString>& logs, std::optional<IqCompensationShown>& shown) {
    if (value == item.index) {
        return;
    }
    item.index = value;
    if (!boardlink::WriteDcOffsetComp(d, static_cast<std::uint8_t>(std::max(0, value)),
                                      d.DemodPathOffset)) {
        logs.push_back(QStringLiteral("Could not set DC Offset Compensation."));
    }
    IqCompensationShown iq;
    if (!boardlink::ReadIqCompensation(d, iq.dc, iq.amplitude, iq.quadrature, d.DemodPathOffset)) {
        return;
    }
    item.index = std::clamp(int{iq.dc}, -1, item.count - 1);
    std::uint8_t value8 = 0;
    if (boardlink::ReadPathRegister(d, reg::AGC1CFG, value8)) {
        iq.agc1cfg = value8;
    } else {
        logs.push_back(QStringLiteral("Could not read AGC1CFG."));
    }
    shown = iq;
}

// A radio item set without running its handler.
void setQuietly(controls::RadioGroup* group, int value) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(value, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

// The compensation state shown as its control's handler shows it.
void showIqCompensation(TfrmMain& w, const std::optional<IqCompensationShown>& iq, int dcIndex) {
    if (iq) {
        setQuietly(w.loop.RgIQImbComp, iq->amplitude);
        setQuietly(w.loop.RgQuadComp, iq->quadrature);
        if (iq->agc1cfg) {
            w.loop.AGC1CFGtxt->setText(
                platform::delphiFormat(QStringLiteral("$%x"), {*iq->agc1cfg}));
        }
    }
    setQuietly(w.loop.RgDCoffsetComp, dcIndex);
}

// setDcOffsetItem, with what the window shows of it.
std::function<void()> dcOffsetItemShown(TfrmMain& w, boardlink::Stv09xxDriver& d,
                                        DcOffsetItem& item, int value) {
    if (value == item.index) {
        return {};
    }
    std::vector<QString> logs;
    std::optional<IqCompensationShown> iq;
    setDcOffsetItem(d, item, value, logs, iq);
    return [&w, logs, iq, index = item.index] {
        for (const QString& line : logs) {
            w.Log(line);
        }
        showIqCompensation(w, iq, index);
    };
}

// The derotator's start and base as read back, for the debug panel.
std::function<void()> derotatorStartShown(TfrmMain& w, boardlink::Stv09xxDriver& d, bool stv0910,
                                          std::int64_t clockKhz) {
    const std::uint16_t offset = d.DemodPathOffset;
    // Each word high byte first.
    const auto read16 = [&](std::uint16_t highAddress) -> std::optional<std::uint16_t> {
        std::uint8_t h = 0, l = 0;
        if (!d.Read_register(d.DemodAddress, static_cast<std::uint16_t>(highAddress - offset), h) ||
            !d.Read_register(d.DemodAddress, static_cast<std::uint16_t>(highAddress + 1 - offset),
                             l)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(h << 8 | l);
    };
    const std::optional<std::uint16_t> init = read16(reg::CFRINIT1);
    const std::optional<std::uint16_t> base =
        init ? read16(stv0910::P1_CFRIBASE1) : std::optional<std::uint16_t>{};
    return [&w, init, base, stv0910, clockKhz] {
        const auto toKhz = [stv0910, clockKhz](std::uint16_t value) {
            const std::int64_t v = static_cast<std::int16_t>(value);
            return stv0910 ? v * clockKhz / 65536 : -v * clockKhz / 65536;
        };
        if (init) {
            w.PanelDebug->CFRinitTxt->setText(
                platform::delphiFormat(QStringLiteral("$%x*"), {*init}));
        }
        if (init && base) {
            w.PanelDebug->CFRIBASEtxt->setText(
                platform::delphiFormat(QStringLiteral("$%x*"), {*base}));
            w.PanelDebug->DecalCFRTxt->setText(QString::number(toKhz(*init)) +
                                               QStringLiteral("kHz"));
            w.PanelDebug->decal2CFRtxt->setText(QString::number(toKhz(*base)) +
                                                QStringLiteral("kHz"));
        }
    };
}

}  // namespace

void TfrmMain::ChangeAlgoRecherche() {
    const int item = AlgoDeRecherche->itemIndex();
    if (item < 0) {
        return;
    }
    if (item == 2) {
        ColdWarmTxt->hide();
        tuning.WarmStartArmed = false;
    } else if (item == 4) {
        ColdWarmTxt->show();
        tuning.WarmStartArmed = true;
    }
    const std::uint8_t value = kSearchModes[item];
    userChipSequence([this, value](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        if (!boardlink::WriteDemodMode(d, value, d.DemodPathOffset)) {
            return [this] { Log(QStringLiteral(" set demode mode raté")); };
        }
        std::uint8_t mode = 0;
        if (!boardlink::ReadDemodMode(d, mode, d.DemodPathOffset)) {
            return {};
        }
        return [this, mode] { showDemodMode(mode); };
    });
}

void TfrmMain::ResetColdBtnClick() {
    AlgoDeRecherche->setItemIndex(2);
    tuning.WarmStartPossible = false;
    ChangeAlgoRecherche();
}

void TfrmMain::WarmScanCheckClick() {
    AlgoDeRecherche->setItemIndex(WarmScanCheck->isChecked() ? 4 : 2);
    OnesearchClick();
}

void TfrmMain::MiniSearchClick() {
    const bool stv0910 = nim.isStv0910();
    if (stv0910 ? !levels.DefinitiveLock : (!levels.CarrierLock || !levels.TimingLock)) {
        OnesearchClick();
    }
}

namespace {

using ChipSequence = std::function<std::function<void()>(boardlink::Stv09xxDriver&)>;

// The derotator's start at `khz` (the demodulator's sense): the window's part now (the
// carrier words kept, the debug texts), the chip's part returned.
ChipSequence carrierStart(TfrmMain& w, std::int32_t khz) {
    const bool stv0910 = w.nim.isStv0910();
    const double clock = w.nim.masterClockHz(w.driver);
    const auto word = static_cast<std::int32_t>(
        -std::nearbyint(static_cast<double>(std::int64_t{khz} * 65536 * 1000) / clock));
    w.tuning.CarrierInitWord = word;
    if (word >= 0 && word < 16384) {
        w.tuning.CarrierUpWord = static_cast<std::uint16_t>(2 * word);
        w.tuning.CarrierLowWord = 0;
    } else if (word >= -16384 && word < 0) {
        w.tuning.CarrierUpWord = 0;
        w.tuning.CarrierLowWord = static_cast<std::uint16_t>(2 * word);
    }
    const auto high = static_cast<std::uint8_t>((word >> 8) & 0xFF);
    const auto low = static_cast<std::uint8_t>(word & 0xFF);
    if (w.debugPanelVisible()) {
        w.PanelDebug->offsetparametreTxt->setText(QString::number(khz) + QStringLiteral("kHz"));
        w.PanelDebug->verifCFRinit1Txt->setText(
            platform::delphiFormat(QStringLiteral("$%x"), {high}));
        w.PanelDebug->verifCFRinit0Txt->setText(
            platform::delphiFormat(QStringLiteral("$%x"), {low}));
    }
    const bool narrow = w.narrowSignal();
    const std::uint16_t upWord = w.tuning.CarrierUpWord, lowWord = w.tuning.CarrierLowWord;
    const std::int64_t clockKhz =
        stv0910 ? w.driver.MasterClockStv0910 / 1000 : w.driver.MasterClock / 1000;
    return [&w, stv0910, high, low, narrow, upWord, lowWord,
            clockKhz](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::uint16_t offset = d.DemodPathOffset;
        const auto at = [offset](std::uint16_t address) {
            return static_cast<std::uint16_t>(address - offset);
        };
        int failures = 0;
        const auto logged = [&failures](bool ok) { failures += ok ? 0 : 1; };
        auto writeInit = [&] {
            logged(d.Write_register(d.DemodAddress, at(reg::CFRINIT1), high));
            logged(d.Write_register(d.DemodAddress, at(reg::CFRINIT0), low));
            if (stv0910) {
                logged(d.Write_register(d.DemodAddress, stv0910::P2_CFRIBASE1, high));
                logged(d.Write_register(d.DemodAddress, stv0910::P2_CFRIBASE0, low));
            }
        };
        std::function<void()> startShown;
        const auto shown = [&]() -> std::function<void()> {
            return [&w, failures, startShown] {
                for (int i = 0; i < failures; ++i) {
                    w.Log(QStringLiteral("raté"));
                }
                if (startShown) {
                    startShown();
                }
            };
        };
        writeInit();
        std::uint8_t carcfg = 0;
        if (!d.Read_register(d.DemodAddress, at(reg::CARCFG), carcfg)) {
            return shown();
        }
        if (narrow) {
            if (!stv0910) {
                d.Write_register(d.DemodAddress, at(reg::CARCFG),
                                 withField(carcfg, fld::CARCFG_BIT7, 0));
            }
            logged(d.Write_register(d.DemodAddress, at(reg::CFRUP1), upWord >> 8));
            logged(d.Write_register(d.DemodAddress, at(reg::CFRUP0), upWord & 0xFF));
            logged(d.Write_register(d.DemodAddress, at(reg::CFRLOW1), lowWord >> 8));
            logged(d.Write_register(d.DemodAddress, at(reg::CFRLOW0), lowWord & 0xFF));
            writeInit();
        } else if (!d.Write_register(
                       d.DemodAddress, at(reg::CARCFG),
                       withField(withField(carcfg, fld::CARCFG_BIT7, 1), fld::CARCFG_BIT6, 1))) {
            return shown();
        }
        startShown = derotatorStartShown(w, d, stv0910, clockKhz);
        return shown();
    };
}

}  // namespace

void TfrmMain::OffsetFrequencyChange(std::int32_t khz) {
    userChipSequence(carrierStart(*this, khz));
}

void TfrmMain::StartSearchClick() {
    tuning.SearchStartCount = tuning.SearchStartCount >= 65000 ? 0 : tuning.SearchStartCount + 1;
    nbSSCTxt->setText(QString::number(tuning.SearchStartCount));
    // Nothing is known of the next lock yet.
    P2_LockTimeTxt->setText(QStringLiteral("- - - - ms"));
    CNneededTxt->setText(QStringLiteral("????"));
    CNbadIcon->hide();
    ReportTxt->hide();
    // The carrier loop's native algorithm for the search.
    registerPanel->chooseLoop2Algorithm(2);
    const bool stv0910 = nim.isStv0910();
    // The target keeps the sky's sense, as the frequency change and the lock give it, and the
    // derotator starts at its mirror where the spectrum is inverted, as the short search does.
    tuning.CarrierTargetKhz =
        carrierTargetKhz(tuning.IfDemandedKhz, tuning.FreqMise, state.PpmCalibration);
    DeviationCibleTxt->setText(QString::number(tuning.CarrierTargetKhz) + QStringLiteral("kHz"));
    FreqOffsetTxt->setText(QString::number(tuning.NarrowOffsetHz / 1000) + QStringLiteral("kHz"));
    OffsetFrequencyChange(
        static_cast<std::int32_t>(nim.demodulatorSenseKhz(tuning.CarrierTargetKhz)));
    AlgoDeRecherche->setItemIndex(tuning.WarmStartPossible && DXmodeChk->isChecked() ? 4 : 2);

    // What the chip steps need of the window, copied.
    const bool narrow = narrowSignal();
    const std::uint16_t upWord = tuning.CarrierUpWord, lowWord = tuning.CarrierLowWord;
    const bool doppler = DopplerCheckbox->isChecked();
    const auto srScan = static_cast<unsigned>(RgSRfix->itemIndex());
    const auto srRange = static_cast<unsigned>(SRmaxTuningRange->itemIndex() + 1);
    const std::uint32_t rate = tuning.SymbolRateSps;
    // DVB-S2 is wanted when the demodulator decodes it or the mode chosen now allows it; below
    // 160 kS/s "Auto" counts as DVB-S2, up to 260 kS/s only the fixed choice does.
    const bool decodesDvbs2 = DemodStateTxt->text() == QStringLiteral("DVB-S2");
    const int mode = DVBmodeRg->itemIndex();
    const int item = AlgoDeRecherche->itemIndex();
    const std::int64_t clockKhz =
        stv0910 ? driver.MasterClockStv0910 / 1000 : driver.MasterClock / 1000;
    // Carried on the chip's side from the first half to the second: a stop in the first ends
    // the start, and the DC compensation item as the first left it.
    struct Between {
        bool stopped = false;
        DcOffsetItem dc;
    };
    const auto between = std::make_shared<Between>();
    between->dc = {loop.RgDCoffsetComp->itemIndex(), loop.RgDCoffsetComp->count()};

    userChipSequence([this, between, stv0910, narrow, upWord, lowWord, doppler, srScan, srRange,
                      rate, decodesDvbs2,
                      mode](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const std::uint8_t address = d.DemodAddress;
        const std::uint16_t offset = d.DemodPathOffset;
        const auto at = [offset](std::uint16_t a) {
            return static_cast<std::uint16_t>(a - offset);
        };
        ShownSteps shown;
        const auto logged = [this, &shown](bool ok) {
            if (!ok) {
                shown.push_back([this] { Log(QStringLiteral("raté")); });
            }
        };
        const auto stop = [&]() {
            between->stopped = true;
            return showAll(std::move(shown));
        };
        // The TS output's reset bit is toggled around the start, four times in all.
        std::uint8_t tscfgh = 0;
        if (!d.Read_register(address, at(reg::TSCFGH), tscfgh)) {
            return stop();
        }
        tscfgh ^= fld::TSCFGH_RESET.Mask;
        if (!d.Write_register(address, at(reg::TSCFGH), tscfgh) || !d.DelayMicroseconds(10'000) ||
            !d.Write_register(address, at(reg::TSCFGH), tscfgh) || !d.DelayMicroseconds(10'000)) {
            return stop();
        }
        // DC-offset compensation rests while the demodulator searches.
        shown.push_back(dcOffsetItemShown(*this, d, between->dc, 0));
        std::uint8_t state8 = 0;
        if (!d.Read_register(address, at(reg::DMDISTATE), state8) ||
            !d.Write_register(address, at(reg::DMDISTATE),
                              withField(state8, fld::DMDISTATE_MODE, kDemodReset))) {
            return stop();
        }
        d.DelayMicroseconds(10'000);
        std::uint8_t carcfg = 0;
        if (!d.Read_register(address, at(reg::CARCFG), carcfg)) {
            return stop();
        }
        if (narrow) {
            const auto next =
                stv0910 ? withField(withField(carcfg, fld::CARCFG_BITS7_4, 0), fld::CARCFG_BIT6, 1)
                        : withField(carcfg, fld::CARCFG_BIT7, 0);
            if (!d.Write_register(address, at(reg::CARCFG), next)) {
                return stop();
            }
            logged(d.Write_register(address, at(reg::CFRUP1), upWord >> 8));
            logged(d.Write_register(address, at(reg::CFRUP0), upWord & 0xFF));
            logged(d.Write_register(address, at(reg::CFRLOW1), lowWord >> 8));
            logged(d.Write_register(address, at(reg::CFRLOW0), lowWord & 0xFF));
        } else if (!stv0910) {
            d.Write_register(address, at(reg::CARCFG), withField(carcfg, fld::CARCFG_BIT7, 1));
        }
        std::uint8_t dmdcfgmd = 0;
        logged(d.Read_register(address, at(reg::DMDCFGMD), dmdcfgmd));
        dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_DOPPLER, doppler ? 1 : 0);
        dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_SR_SCAN, srScan);
        dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_SR_RANGE, srRange);
        if (!d.Write_register(address, at(reg::DMDCFGMD), dmdcfgmd)) {
            return stop();
        }
        shown.push_back(demodModeConfigShown(d));
        logged(d.Write_register(address, at(reg::DMDCFG2), 0x3B));
        std::uint8_t dmdcfg2 = 0;
        if (d.Read_register(address, at(reg::DMDCFG2), dmdcfg2)) {
            shown.push_back([this, dmdcfg2] {
                PanelDebug->DMDCFG2txt->setText(
                    platform::delphiFormat(QStringLiteral("$%x"), {dmdcfg2}));
            });
        }
        logged(d.Write_register(address, at(reg::RTC), 0x68));

        std::uint8_t carfreq = 0;
        std::optional<std::uint8_t> carhdr;
        if (rate < 160'000) {
            const bool dvbs2 = decodesDvbs2 || mode > 0;
            carfreq = !stv0910 ? 0x67 : dvbs2 ? (rate < 100'000 ? 0xAC : 0x5A) : 0x4A;
            carhdr = 0x40;
        } else if (rate < 260'000) {
            const bool dvbs2 = decodesDvbs2 || mode == 1;
            carfreq = !stv0910 ? 0x67 : dvbs2 ? 0x9F : 0x7B;
            carhdr = 0x40;
        } else if (rate < 2'000'000) {
            carfreq = stv0910 ? 0x3D : 0x1D;
            carhdr = 0x40;
        } else if (rate < 10'000'000) {
            carfreq = stv0910 ? 0x2C : 0x1A;
            carhdr = 0x20;
        } else {
            carfreq = stv0910 ? 0x19 : 0x2B;
        }
        if (!d.Write_register(address, at(reg::CARFREQ), carfreq)) {
            return stop();
        }
        if (carhdr) {
            logged(d.Write_register(address, at(reg::RTC), 0x68));
            if (!d.Write_register(address, at(reg::CARHDR), *carhdr)) {
                return stop();
            }
        }
        // The loop's settings as they are now; the derotator's start follows with the start.
        shown.push_back([this] { AfficheDerotatorConfig(); });
        return showAll(std::move(shown));
    });

    userChipSequence([this, between, item, stv0910,
                      clockKhz](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        if (between->stopped) {
            return {};
        }
        const std::uint8_t address = d.DemodAddress;
        const std::uint16_t offset = d.DemodPathOffset;
        const auto at = [offset](std::uint16_t a) {
            return static_cast<std::uint16_t>(a - offset);
        };
        ShownSteps shown;
        shown.push_back(derotatorStartShown(*this, d, stv0910, clockKhz));
        if ((item == 2 || item == 3 || item == 4 || item == 5) &&
            !boardlink::WriteDemodMode(d, kSearchModes[item], offset)) {
            return showAll(std::move(shown));
        }
        for (int i = 0; i < 3; ++i) {
            std::uint8_t value = 0;
            if (!d.Read_register(address, at(reg::TSCFGH), value)) {
                return showAll(std::move(shown));
            }
            if (!d.Write_register(address, at(reg::TSCFGH), value ^ fld::TSCFGH_RESET.Mask)) {
                return showAll(std::move(shown));
            }
        }
        shown.push_back(dcOffsetItemShown(*this, d, between->dc, 1));
        return showAll(std::move(shown));
    });
}

void TfrmMain::OnesearchClick() {
    oneSearch(startup.FormShown);
}

void TfrmMain::userChipSequence(
    std::function<std::function<void()>(boardlink::Stv09xxDriver&)> chip) {
    chipSequence(startup.FormShown, std::move(chip));
}

void TfrmMain::oneSearch(bool queued) {
    tuning.SearchStartCount = tuning.SearchStartCount >= 65000 ? 0 : tuning.SearchStartCount + 1;
    nbSSCTxt->setText(QString::number(tuning.SearchStartCount));
    NbOneSearchTxt->setText(QString::number(tuning.SearchStartCount));
    // The switch to the warm start writes its mode first, as the control does when clicked.
    bool warmModeWrite = false;
    if (tuning.WarmStartPossible && DXmodeChk->isChecked() && AlgoDeRecherche->itemIndex() != 4) {
        auto handler = std::exchange(AlgoDeRecherche->onClick, nullptr);
        AlgoDeRecherche->setItemIndex(4);
        AlgoDeRecherche->onClick = std::move(handler);
        ColdWarmTxt->show();
        tuning.WarmStartArmed = true;
        warmModeWrite = true;
    }
    // What the chip steps need of the window, copied: the carrier start, the search mode item
    // and the DC compensation item shown.
    const ChipSequence start = carrierStart(
        *this, static_cast<std::int32_t>(nim.demodulatorSenseKhz(tuning.CarrierTargetKhz)));
    const int item = AlgoDeRecherche->itemIndex();
    const DcOffsetItem dcItem{loop.RgDCoffsetComp->itemIndex(), loop.RgDCoffsetComp->count()};

    chipSequence(
        queued,
        [this, warmModeWrite, item, dcItem,
         start](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::uint8_t address = d.DemodAddress;
            const std::uint16_t offset = d.DemodPathOffset;
            const auto at = [offset](std::uint16_t a) {
                return static_cast<std::uint16_t>(a - offset);
            };
            std::vector<QString> logs;
            std::optional<std::uint8_t> demodMode;
            std::optional<IqCompensationShown> iqShown;
            std::function<void()> startShown;
            DcOffsetItem dc = dcItem;
            // What the window shows of it, whatever step it ended at.
            const auto shown = [&]() -> std::function<void()> {
                return [this, logs, demodMode, iqShown, dc, startShown] {
                    if (demodMode) {
                        showDemodMode(*demodMode);
                    }
                    if (startShown) {
                        startShown();
                    }
                    for (const QString& line : logs) {
                        Log(line);
                    }
                    const auto set = [](controls::RadioGroup* group, int value) {
                        auto handler = std::exchange(group->onClick, nullptr);
                        group->setItemIndex(std::clamp(value, -1, group->count() - 1));
                        group->onClick = std::move(handler);
                    };
                    if (iqShown) {
                        set(loop.RgIQImbComp, iqShown->amplitude);
                        set(loop.RgQuadComp, iqShown->quadrature);
                        if (iqShown->agc1cfg) {
                            loop.AGC1CFGtxt->setText(
                                platform::delphiFormat(QStringLiteral("$%x"), {*iqShown->agc1cfg}));
                        }
                    }
                    set(loop.RgDCoffsetComp, dc.index);
                };
            };
            if (warmModeWrite) {
                std::uint8_t mode = 0;
                if (!boardlink::WriteDemodMode(d, kSearchModes[4], offset)) {
                    logs.push_back(QStringLiteral(" set demode mode raté"));
                } else if (boardlink::ReadDemodMode(d, mode, offset)) {
                    demodMode = mode;
                }
            }
            std::uint8_t tscfgh = 0;
            if (!d.Read_register(address, at(reg::TSCFGH), tscfgh)) {
                logs.push_back(QStringLiteral("readS1 raté_proc_minisearch"));
            }
            if (!d.Write_register(address, at(reg::TSCFGH), tscfgh ^ fld::TSCFGH_RESET.Mask)) {
                return shown();
            }
            setDcOffsetItem(d, dc, 0, logs, iqShown);
            std::uint8_t state8 = 0;
            if (!d.Read_register(address, at(reg::DMDISTATE), state8)) {
                logs.push_back(QStringLiteral("raté1"));
            }
            if (!d.Write_register(address, at(reg::DMDISTATE),
                                  withField(state8, fld::DMDISTATE_MODE, kDemodReset))) {
                logs.push_back(QStringLiteral("raté2"));
            }
            // The same sense as the full search, or an inverted NIM restarts on the mirror side.
            startShown = start(d);
            if ((item == 2 || item == 3 || item == 4 || item == 5) &&
                !boardlink::WriteDemodMode(d, kSearchModes[item], offset)) {
                return shown();
            }
            for (int i = 0; i < 3; ++i) {
                std::uint8_t value = 0;
                if (!d.Read_register(address, at(reg::TSCFGH), value)) {
                    logs.push_back(QStringLiteral("raté"));
                }
                if (!d.Write_register(address, at(reg::TSCFGH), value ^ fld::TSCFGH_RESET.Mask)) {
                    return shown();
                }
            }
            setDcOffsetItem(d, dc, 1, logs, iqShown);
            return shown();
        });
}

}  // namespace frontpanel
