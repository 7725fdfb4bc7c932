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
#include "receiver/receiver_core.h"
#include "receiver/search/search_commands.h"
#include "receiver/search/search_logic.h"
#include "receiver/search/search_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;
namespace {

// A radio item set without running its handler.
void setQuietly(controls::RadioGroup* group, int value) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(value, -1, group->count() - 1));
    group->onClick = std::move(handler);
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

receiver::SearchRequest TfrmMain::searchRequest() const {
    SearchRequest q;
    q.dxMode = DXmodeChk->isChecked();
    q.searchItem = AlgoDeRecherche->itemIndex();
    q.dc = m_carrierLoop->dcOffsetItem();
    q.doppler = DopplerCheckbox->isChecked();
    q.srScan = static_cast<unsigned>(RgSRfix->itemIndex());
    q.srRange = static_cast<unsigned>(SRmaxTuningRange->itemIndex() + 1);
    q.dvbMode = fecPanel->dvbModeItem();
    return q;
}

void TfrmMain::showCarrierWords(const receiver::CarrierStartOutcome& carrier) {
    if (debugPanelVisible()) {
        PanelDebug->showText(DebugReadout::offsetparametreTxt,
                             QString::number(carrier.khz) + QStringLiteral("kHz"));
        PanelDebug->showText(
            DebugReadout::verifCFRinit1Txt,
            platform::delphiFormat(QStringLiteral("$%x"), {carrier.words.initHigh}));
        PanelDebug->showText(
            DebugReadout::verifCFRinit0Txt,
            platform::delphiFormat(QStringLiteral("$%x"), {carrier.words.initLow}));
    }
}

void TfrmMain::showSearchMode(const std::optional<receiver::SearchModeOutcome>& mode) {
    if (!mode) {
        return;
    }
    showLogs(*this, mode->chip.logs);
    if (mode->chip.demodMode) {
        m_lockStatus->showDemodMode(*mode->chip.demodMode);
    }
}

// The item and the "warm" tag are the window's, and so is the warm start they arm: the window's
// copy follows at once (the lock decisions read it next), the core decides the same on its own
// tuning with the mode's write.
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
    userTuningSequence([this, item](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                    TuningState& t) -> std::function<void()> {
        const auto r = changeSearchMode(d, t, item);
        return [this, r] { showSearchMode(r); };
    });
}

void TfrmMain::ResetColdBtnClick() {
    AlgoDeRecherche->setItemIndex(kColdStartItem);
    const auto mode =
        receiver::ChangeAlgoRecherche(kColdStartItem, receiver::ResetColdBtnClick(tuning));
    ColdWarmTxt->setVisible(mode->warmShown.value_or(false));
    changeTuning(mode->tuning);
    // The reset and the item's decision in one command: the second reads what the first left.
    userTuningSequence([this](ReceiverCore&, boardlink::Stv09xxDriver& d,
                              TuningState& t) -> std::function<void()> {
        const auto r = resetColdStart(d, t);
        return [this, r] { showSearchMode(r); };
    });
}

void TfrmMain::WarmScanCheckClick() {
    AlgoDeRecherche->setItemIndex(receiver::WarmScanCheckClick(WarmScanCheck->isChecked()));
    OnesearchClick();
}

void TfrmMain::MiniSearchClick() {
    // Whether the signal is locked is the core's to say.
    shortSearch(startup.FormShown, true);
}

void TfrmMain::OffsetFrequencyChange(std::int32_t khz) {
    userTuningSequence([this, khz](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                   TuningState& t) -> std::function<void()> {
        const CarrierStartOutcome r = startCarrierAt(c, d, t, khz);
        return [this, r] {
            showCarrierWords(r);
            showCarrierStart(*this, *PanelDebug, r.chip);
        };
    });
}

void TfrmMain::StartSearchClick() {
    // Nothing is known of the next lock yet.
    m_lockStatus->showLockTime(QStringLiteral("- - - - ms"));
    fecDisplay->showCnNeedUnknown();
    // The carrier loop's native algorithm for the search.
    registerPanel->chooseLoop2Algorithm(2);
    const SearchRequest q = searchRequest();
    // Carried on the chip's side from the first command to the second.
    const auto carry = std::make_shared<SearchStartCarry>();

    userTuningSequence([this, q, carry](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                        TuningState& t) -> std::function<void()> {
        const FullStartOutcome r = startSearch(c, d, t, q, *carry);
        return [this, r, shown = t] {
            nbSSCTxt->setText(QString::number(shown.SearchStartCount));
            DeviationCibleTxt->setText(QString::number(shown.CarrierTargetKhz) +
                                       QStringLiteral("kHz"));
            FreqOffsetTxt->setText(QString::number(shown.NarrowOffsetHz / 1000) +
                                   QStringLiteral("kHz"));
            showCarrierWords(r.carrier);
            showCarrierStart(*this, *PanelDebug, r.carrier.chip);
            setQuietly(AlgoDeRecherche, r.searchItem);
            if (r.mode && r.mode->warmShown) {
                ColdWarmTxt->setVisible(*r.mode->warmShown);
            }
            showSearchMode(r.mode);
            showLogs(*this, r.settings.logs);
            m_carrierLoop->showDcOffset(r.settings.dc);
            if (r.settings.demodModeConfig) {
                registerPanel->showRegister(r.settings.demodModeConfig->address,
                                            r.settings.demodModeConfig->value);
            }
            if (r.settings.dmdcfg2) {
                PanelDebug->showText(
                    DebugReadout::DMDCFG2txt,
                    platform::delphiFormat(QStringLiteral("$%x"), {*r.settings.dmdcfg2}));
            }
            // The loop's settings as they are now; the derotator's start follows with the start.
            if (!r.settings.stopped) {
                m_carrierLoop->AfficheDerotatorConfig();
            }
        };
    });

    userCoreSequence(
        [this, carry](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const SearchCommandResult r =
                searchStartCommand(d, searchCommandParams(c, d, *carry), *carry);
            if (!r.ran) {
                return {};
            }
            return [this, r] {
                showDerotatorStart(*PanelDebug, r.start);
                showLogs(*this, r.logs);
                m_carrierLoop->showDcOffset(r.dc);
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
    shortSearch(queued, false);
}

void TfrmMain::shortSearch(bool queued, bool onlyUnlocked) {
    SearchRequest q = searchRequest();
    q.onlyUnlocked = onlyUnlocked;
    tuningSequence(queued,
                   [this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                             TuningState& t) -> std::function<void()> {
                       const ShortSearchOutcome r = receiver::shortSearch(c, d, t, q);
                       if (!r.ran) {
                           return {};
                       }
                       return [this, r, count = t.SearchStartCount] {
                           nbSSCTxt->setText(QString::number(count));
                           NbOneSearchTxt->setText(QString::number(count));
                           // The switch to the warm start wrote its mode first, as the control does
                           // when clicked.
                           if (r.warmSwitch) {
                               setQuietly(AlgoDeRecherche, kWarmStartItem);
                               ColdWarmTxt->show();
                           }
                           showCarrierWords(r.carrier);
                           if (r.chip.demodMode) {
                               m_lockStatus->showDemodMode(*r.chip.demodMode);
                           }
                           showCarrierStart(*this, *PanelDebug, r.chip.start);
                           showLogs(*this, r.chip.logs);
                           m_carrierLoop->showIqCompensation(r.chip.iq, r.chip.dcIndex);
                       };
                   });
}

}  // namespace frontpanel
