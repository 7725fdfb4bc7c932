// The carrier search: derotator start value, carrier window, loop bandwidth and the
// demodulator's search command.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/search_logic.h"
#include "receiver/search_steps.h"
#include "receiver/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

// A radio item set without running its handler.
void setQuietly(controls::RadioGroup* group, int value) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(value, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

// The compensation state shown as its control's handler shows it.
void showIqCompensation(CarrierLoopControls& loop, const std::optional<IqCompensation>& iq,
                        int dcIndex) {
    if (iq) {
        setQuietly(loop.RgIQImbComp, iq->amplitude);
        setQuietly(loop.RgQuadComp, iq->quadrature);
        if (iq->agc1cfg) {
            loop.AGC1CFGtxt->setText(platform::delphiFormat(QStringLiteral("$%x"), {*iq->agc1cfg}));
        }
    }
    setQuietly(loop.RgDCoffsetComp, dcIndex);
}

void showDcOffset(CarrierLoopControls& loop, const std::optional<DcOffsetShown>& dc) {
    if (dc) {
        showIqCompensation(loop, dc->iq, dc->index);
    }
}

void showLogs(TfrmMain& w, const std::vector<QString>& logs) {
    for (const QString& line : logs) {
        w.Log(line);
    }
}

// The derotator's start and base as read back, on the debug panel.
void showDerotatorStart(DebugPanel& debug, const DerotatorStart& start) {
    if (start.init) {
        debug.showText(DebugReadout::CFRinitTxt,
                       platform::delphiFormat(QStringLiteral("$%x*"), {*start.init}));
    }
    if (start.init && start.base) {
        debug.showText(DebugReadout::CFRIBASEtxt,
                       platform::delphiFormat(QStringLiteral("$%x*"), {*start.base}));
        debug.showText(DebugReadout::DecalCFRTxt,
                       QString::number(start.initKhz) + QStringLiteral("kHz"));
        debug.showText(DebugReadout::decal2CFRtxt,
                       QString::number(start.baseKhz) + QStringLiteral("kHz"));
    }
}

void showCarrierStart(TfrmMain& w, DebugPanel& debug, const CarrierStartResult& r) {
    for (int i = 0; i < r.failures; ++i) {
        w.Log(QStringLiteral("raté"));
    }
    showDerotatorStart(debug, r.start);
}

}  // namespace

void TfrmMain::ChangeAlgoRecherche() {
    const int item = AlgoDeRecherche->itemIndex();
    const auto mode = receiver::ChangeAlgoRecherche(item, tuning);
    if (!mode) {
        return;
    }
    if (mode->warmShown) {
        ColdWarmTxt->setVisible(*mode->warmShown);
    }
    changeTuning(mode->tuning);
    const SearchModeParams p{item};
    userChipSequence([this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const SearchModeResult r = setSearchMode(d, p);
        return [this, r] {
            showLogs(*this, r.logs);
            if (r.demodMode) {
                showDemodMode(*r.demodMode);
            }
        };
    });
}

void TfrmMain::ResetColdBtnClick() {
    AlgoDeRecherche->setItemIndex(kColdStartItem);
    changeTuning(receiver::ResetColdBtnClick(tuning));
    ChangeAlgoRecherche();
}

void TfrmMain::WarmScanCheckClick() {
    AlgoDeRecherche->setItemIndex(receiver::WarmScanCheckClick(WarmScanCheck->isChecked()));
    OnesearchClick();
}

void TfrmMain::MiniSearchClick() {
    if (receiver::MiniSearchClick(levels, nim)) {
        OnesearchClick();
    }
}

// The derotator's start at `khz` (the demodulator's sense): the window's part now (the
// carrier words kept, the debug texts), what the chip steps need returned.
receiver::CarrierStartParams TfrmMain::carrierStartParams(std::int32_t khz) {
    const bool stv0910 = nim.isStv0910();
    const CarrierWords words =
        carrierWords(khz, nim.masterClockHz(driver), tuning.CarrierUpWord, tuning.CarrierLowWord);
    changeTuning([&words](TuningState& t) {
        t.CarrierInitWord = words.init;
        t.CarrierUpWord = words.up;
        t.CarrierLowWord = words.low;
    });
    if (debugPanelVisible()) {
        PanelDebug->showText(DebugReadout::offsetparametreTxt,
                             QString::number(khz) + QStringLiteral("kHz"));
        PanelDebug->showText(DebugReadout::verifCFRinit1Txt,
                             platform::delphiFormat(QStringLiteral("$%x"), {words.initHigh}));
        PanelDebug->showText(DebugReadout::verifCFRinit0Txt,
                             platform::delphiFormat(QStringLiteral("$%x"), {words.initLow}));
    }
    receiver::CarrierStartParams p;
    p.stv0910 = stv0910;
    p.initHigh = words.initHigh;
    p.initLow = words.initLow;
    p.narrow = narrowSignal();
    p.upWord = tuning.CarrierUpWord;
    p.lowWord = tuning.CarrierLowWord;
    p.clockKhz = stv0910 ? driver.MasterClockStv0910 / 1000 : driver.MasterClock / 1000;
    return p;
}

void TfrmMain::OffsetFrequencyChange(std::int32_t khz) {
    const CarrierStartParams p = carrierStartParams(khz);
    userChipSequence([this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const CarrierStartResult r = carrierStart(d, p);
        return [this, r] { showCarrierStart(*this, *PanelDebug, r); };
    });
}

void TfrmMain::StartSearchClick() {
    changeTuning(searchStarted(tuning));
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
    const SearchStart start =
        receiver::StartSearchClick(tuning, nim, state.PpmCalibration, DXmodeChk->isChecked());
    changeTuning(start.tuning);
    DeviationCibleTxt->setText(QString::number(tuning.CarrierTargetKhz) + QStringLiteral("kHz"));
    FreqOffsetTxt->setText(QString::number(tuning.NarrowOffsetHz / 1000) + QStringLiteral("kHz"));
    OffsetFrequencyChange(start.derotatorKhz);
    AlgoDeRecherche->setItemIndex(start.searchItem);

    // What the chip steps need of the window, copied.
    SearchSettingsParams settings;
    settings.stv0910 = stv0910;
    settings.narrow = narrowSignal();
    settings.upWord = tuning.CarrierUpWord;
    settings.lowWord = tuning.CarrierLowWord;
    settings.doppler = DopplerCheckbox->isChecked();
    settings.srScan = static_cast<unsigned>(RgSRfix->itemIndex());
    settings.srRange = static_cast<unsigned>(SRmaxTuningRange->itemIndex() + 1);
    settings.symbolRateSps = tuning.SymbolRateSps;
    settings.decodesDvbs2 = LiveStandard == 2;
    settings.dvbMode = DVBmodeRg->itemIndex();
    const SearchCommandParams command{
        AlgoDeRecherche->itemIndex(), stv0910,
        stv0910 ? driver.MasterClockStv0910 / 1000 : driver.MasterClock / 1000};
    // Carried on the chip's side from the first sequence to the second.
    const auto carry = std::make_shared<SearchStartCarry>();
    carry->dc = {loop.RgDCoffsetComp->itemIndex(), loop.RgDCoffsetComp->count()};

    userChipSequence([this, carry, settings](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const SearchSettingsResult r = searchStartSettings(d, settings, *carry);
        return [this, r] {
            showLogs(*this, r.logs);
            showDcOffset(loop, r.dc);
            if (r.demodModeConfig) {
                registerPanel->showRegister(r.demodModeConfig->address, r.demodModeConfig->value);
            }
            if (r.dmdcfg2) {
                PanelDebug->showText(DebugReadout::DMDCFG2txt,
                                     platform::delphiFormat(QStringLiteral("$%x"), {*r.dmdcfg2}));
            }
            // The loop's settings as they are now; the derotator's start follows with the start.
            if (!r.stopped) {
                AfficheDerotatorConfig();
            }
        };
    });

    userChipSequence([this, carry, command](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const SearchCommandResult r = searchStartCommand(d, command, *carry);
        if (!r.ran) {
            return {};
        }
        return [this, r] {
            showDerotatorStart(*PanelDebug, r.start);
            showLogs(*this, r.logs);
            showDcOffset(loop, r.dc);
        };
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
    const OneSearch search =
        receiver::OnesearchClick(tuning, nim, DXmodeChk->isChecked(), AlgoDeRecherche->itemIndex());
    changeTuning(search.tuning);
    nbSSCTxt->setText(QString::number(tuning.SearchStartCount));
    NbOneSearchTxt->setText(QString::number(tuning.SearchStartCount));
    // The switch to the warm start writes its mode first, as the control does when clicked.
    if (search.warmSwitch) {
        setQuietly(AlgoDeRecherche, kWarmStartItem);
        ColdWarmTxt->show();
    }
    // What the chip steps need of the window, copied: the carrier start, the search mode item
    // and the DC compensation item shown.
    OneSearchParams p;
    p.warmModeWrite = search.warmSwitch;
    p.start = carrierStartParams(search.derotatorKhz);
    p.item = AlgoDeRecherche->itemIndex();
    p.dc = {loop.RgDCoffsetComp->itemIndex(), loop.RgDCoffsetComp->count()};

    chipSequence(queued, [this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const OneSearchResult r = receiver::oneSearch(d, p);
        return [this, r] {
            if (r.demodMode) {
                showDemodMode(*r.demodMode);
            }
            showCarrierStart(*this, *PanelDebug, r.start);
            showLogs(*this, r.logs);
            showIqCompensation(loop, r.iq, r.dcIndex);
        };
    });
}

}  // namespace frontpanel
