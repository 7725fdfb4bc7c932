// The carrier search: derotator start value, carrier window, loop bandwidth and the
// demodulator's search command.

#include "frontpanel/search_panel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "controls/color_buttons.h"
#include "controls/flat_edit.h"
#include "controls/radio_group.h"
#include "frontpanel/carrier_loop_controls.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "receiver/receiver_core.h"
#include "receiver/search/search_commands.h"
#include "receiver/search/search_logic.h"
#include "receiver/search/search_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;
using controls::RadioGroup;
namespace {

// A radio item set without running its handler.
void setQuietly(controls::RadioGroup* group, int value) {
    // Takes the handler out with std::exchange so the item change below runs nothing, then puts it
    // back. The value is clamped into -1 through count-1: with the search group's 11 items, 14
    // becomes 10 and -5 becomes -1; with no items at all, any value becomes -1.
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(std::clamp(value, -1, group->count() - 1));
    group->onClick = std::move(handler);
}

// The compensation state shown as its control's handler shows it.
void showIqCompensation(CarrierLoopControls& loop, const std::optional<IqCompensation>& iq,
                        int dcIndex) {
    // The amplitude and quadrature items and the AGC1CFG text change only when the state was read;
    // otherwise they keep what they showed.
    if (iq) {
        setQuietly(loop.RgIQImbComp, iq->amplitude);
        setQuietly(loop.RgQuadComp, iq->quadrature);
        if (iq->agc1cfg) {
            // The AGC1CFG byte is shown in hex with a "$" prefix, and only when the read brought
            // it back.
            loop.AGC1CFGtxt->setText(platform::delphiFormat(QStringLiteral("$%x"), {*iq->agc1cfg}));
        }
    }
    // The DC offset item is set even when no compensation state came back.
    setQuietly(loop.RgDCoffsetComp, dcIndex);
}

void showDcOffset(CarrierLoopControls& loop, const std::optional<DcOffsetShown>& dc) {
    // Unlike showIqCompensation, nothing at all changes here when no DC offset result came back,
    // not even the DC item.
    if (dc) {
        showIqCompensation(loop, dc->iq, dc->index);
    }
}

void showLogs(PanelHost& host, const std::vector<QString>& logs) {
    // Each line goes to the host's log in the order it was produced.
    for (const QString& line : logs) {
        host.Log(line);
    }
}

// The derotator's start and base as read back, on the debug panel.
void showDerotatorStart(DebugPanel& debug, const DerotatorStart& start) {
    // The start value is shown whenever it was read, each hex text with a trailing "*".
    if (start.init) {
        debug.showText(DebugReadout::CFRinitTxt,
                       platform::delphiFormat(QStringLiteral("$%x*"), {*start.init}));
    }
    // The base and the two kHz figures are shown only when both words were read, so a base without
    // a start never reaches the panel.
    if (start.init && start.base) {
        debug.showText(DebugReadout::CFRIBASEtxt,
                       platform::delphiFormat(QStringLiteral("$%x*"), {*start.base}));
        debug.showText(DebugReadout::DecalCFRTxt,
                       QString::number(start.initKhz) + QStringLiteral("kHz"));
        debug.showText(DebugReadout::decal2CFRtxt,
                       QString::number(start.baseKhz) + QStringLiteral("kHz"));
    }
}

void showCarrierStart(PanelHost& host, DebugPanel& debug, const CarrierStartResult& r) {
    // One "raté" line per failure: 3 failures log three lines, and zero or a negative count logs
    // none.
    for (int i = 0; i < r.failures; ++i) {
        host.Log(QStringLiteral("raté"));
    }
    showDerotatorStart(debug, r.start);
}

}  // namespace

SearchPanel::SearchPanel(PanelHost& host, QWidget* settingsPanel, QWidget* tunerColumn,
                         DebugPanel& debug, const CarrierLoopControls& loop,
                         WindowChoices windowChoices, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_debug(debug),
      m_loop(loop),
      m_windowChoices(std::move(windowChoices)) {
    // The named children let the search's controls be found by name.
    setObjectName(QStringLiteral("SearchPanel"));
    AlgoDeRecherche = new RadioGroup(
        QStringLiteral("AlgoDeRecherche"), QStringLiteral("Search"),
        {"Blind scan at freq int", "Blind scan best guess", "Cold start SRinit CFR=0",
         "Cold start SRinit CFRinit", "Warm start", "Warm start DVBS", "Warm start DVBS2", "Stop",
         "Reset", "Next Channel", "Bandwidth scan"},
        settingsPanel, 2);
    AlgoDeRecherche->setGeometry(300, 340, 180, 200);
    // This is the handler setQuietly and showColdStartQuietly take out and put back; clicks and
    // setItemIndex calls reach ChangeAlgoRecherche through it.
    AlgoDeRecherche->onClick = [this] { ChangeAlgoRecherche(); };
    SRmaxTuningRange = new RadioGroup(QStringLiteral("SRmaxTuningRange"), QStringLiteral("SR max"),
                                      {"mclk/2", "mclk/4", "mclk/8"}, settingsPanel, 2);
    SRmaxTuningRange->setGeometry(490, 394, 80, 70);
    FreqScanWidthRg =
        new RadioGroup(QStringLiteral("FreqScanWidthRg"), QStringLiteral("Scan width"),
                       {"+/- 8000 kHz", "+/- 4000 kHz", "+/- 2000 kHz", "+/- 1000 kHz",
                        "+/- 500 kHz", "+/- 250 kHz", "+/-125 kHz"},
                       settingsPanel, 0);
    FreqScanWidthRg->setGeometry(580, 340, 116, 150);

    // Every check box below goes through this one helper. WideSRScan goes on the tuner column, the
    // others on the settings panel.
    const auto check = panelCheck;
    DXmodeChk = check(settingsPanel, "DXmodeChk", "DX mode", 700, 340);
    DopplerCheckbox = check(settingsPanel, "DopplerCheckbox", "Doppler", 700, 362);
    KeepItcheckbox = check(settingsPanel, "KeepItcheckbox", "keep it", 700, 384);
    WideSRScan = check(tunerColumn, "WideSRScan", "wide scan", 8, 86);
    WarmScanCheck = check(settingsPanel, "WarmScanCheck", "warm", 700, 406);
    // Clicking Doppler or keep it runs a full search at once, so the new choice takes effect
    // without pressing the search button.
    connect(DopplerCheckbox, &controls::TzcCheckBox::OnClick, this, &SearchPanel::StartSearchClick);
    connect(KeepItcheckbox, &controls::TzcCheckBox::OnClick, this, &SearchPanel::StartSearchClick);
    // The panel does not handle the wide scan itself. It passes the click on through its own
    // signal.
    connect(WideSRScan, &controls::TzcCheckBox::OnClick, this, &SearchPanel::wideScanClicked);
    connect(WarmScanCheck, &controls::TzcCheckBox::OnClick, this, &SearchPanel::WarmScanCheckClick);

    // Each button gets its object name after it is built, and each is wired to one slot.
    Button3 = gradButton(QStringLiteral("search"), settingsPanel);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(700, 430, 80, 24);
    connect(Button3, &QPushButton::clicked, this, &SearchPanel::StartSearchClick);
    Onesearch = gradButton(QStringLiteral("Derotator\nSearch"), settingsPanel);
    Onesearch->setObjectName(QStringLiteral("Onesearch"));
    Onesearch->setGeometry(700, 458, 80, 40);
    Onesearch->setMultipleLines(true);
    connect(Onesearch, &QPushButton::clicked, this, &SearchPanel::OnesearchClick);
    ResetColdBtn = gradButton(QStringLiteral("Reset"), settingsPanel);
    ResetColdBtn->setObjectName(QStringLiteral("ResetColdBtn"));
    ResetColdBtn->setGeometry(700, 502, 80, 24);
    connect(ResetColdBtn, &QPushButton::clicked, this, &SearchPanel::ResetColdBtnClick);

    // The "warm" tag starts hidden. Only the mode decisions, a reset and a short search's switch
    // to the warm start show or hide it later.
    ColdWarmTxt = panelLabel(settingsPanel, "ColdWarmTxt", 790, 340);
    ColdWarmTxt->setText(QStringLiteral("warm"));
    ColdWarmTxt->hide();
    nbSSCTxt = panelLabel(settingsPanel, "nbSSCTxt", 790, 430);
    NbOneSearchTxt = panelLabel(settingsPanel, "NbOneSearchTxt", 790, 458);
}

int SearchPanel::searchItem() const {
    return AlgoDeRecherche->itemIndex();
}

void SearchPanel::setSearchItem(int item) {
    AlgoDeRecherche->setItemIndex(item);
}

void SearchPanel::showColdStartQuietly() {
    // Like setQuietly but without clamping, and always to the cold start item.
    auto handler = std::exchange(AlgoDeRecherche->onClick, nullptr);
    AlgoDeRecherche->setItemIndex(kColdStartItem);
    AlgoDeRecherche->onClick = std::move(handler);
}

bool SearchPanel::warmTextHidden() const {
    return ColdWarmTxt->isHidden();
}

void SearchPanel::setWarmShown(bool shown) {
    ColdWarmTxt->setVisible(shown);
}

void SearchPanel::setWarmScanVisible(bool visible) {
    WarmScanCheck->setVisible(visible);
}

int SearchPanel::scanWidthItem() const {
    return FreqScanWidthRg->itemIndex();
}

void SearchPanel::setScanWidthItem(int item) {
    FreqScanWidthRg->setItemIndex(item);
}

void SearchPanel::setMaxRangeItem(int item) {
    SRmaxTuningRange->setItemIndex(item);
}

void SearchPanel::setMaxRangeText(int item, const QString& text) {
    SRmaxTuningRange->setItemText(item, text);
}

bool SearchPanel::dxMode() const {
    return DXmodeChk->isChecked();
}

void SearchPanel::setDxMode(bool on) {
    DXmodeChk->setChecked(on);
}

bool SearchPanel::doppler() const {
    return DopplerCheckbox->isChecked();
}

void SearchPanel::setDoppler(bool on) {
    DopplerCheckbox->setChecked(on);
}

bool SearchPanel::keepOffset() const {
    return KeepItcheckbox->isChecked();
}

bool SearchPanel::wideScan() const {
    return WideSRScan->isChecked();
}

void SearchPanel::setWideScan(bool on) {
    WideSRScan->setChecked(on);
}

void SearchPanel::placeOnTrace(const std::function<void(QWidget*, const QRect&)>& place) const {
    // The rectangles are positions on the trace panel, not on the settings panel where the
    // constructor put the controls.
    place(AlgoDeRecherche, {4, 4, 180, 200});
    place(Button3, {4, 204, 84, 24});
    place(Onesearch, {92, 204, 92, 40});
    place(ResetColdBtn, {4, 228, 84, 18});
    place(FreqScanWidthRg, {188, 4, 116, 150});
    place(nbSSCTxt, {188, 212, 56, 18});
    place(NbOneSearchTxt, {248, 212, 56, 18});
    place(SRmaxTuningRange, {308, 4, 90, 70});
    place(DXmodeChk, {308, 78, 90, 20});
    place(DopplerCheckbox, {308, 100, 90, 20});
    place(KeepItcheckbox, {308, 122, 90, 20});
    place(WarmScanCheck, {308, 144, 90, 20});
    place(ColdWarmTxt, {308, 166, 90, 18});
}

SearchRequest SearchPanel::searchRequest() const {
    // A snapshot of the controls, copied so the core never reads a widget.
    SearchRequest q;
    q.dxMode = DXmodeChk->isChecked();
    q.searchItem = AlgoDeRecherche->itemIndex();
    // The DC item is passed with the item count, so the core can judge the index against the
    // number of choices.
    q.dc = {m_loop.RgDCoffsetComp->itemIndex(), m_loop.RgDCoffsetComp->count()};
    q.doppler = DopplerCheckbox->isChecked();
    // The SR range is the item index plus one: "mclk/2" gives 1 and "mclk/8" gives 3. With no item
    // chosen (-1) it gives 0.
    q.srRange = static_cast<unsigned>(SRmaxTuningRange->itemIndex() + 1);
    // The window's choices run last, after this panel's fields are set.
    m_windowChoices(q);
    return q;
}

void SearchPanel::showCarrierWords(const CarrierStartOutcome& carrier) {
    // Nothing is written while the debug panel is hidden. A later search shows the words again.
    if (m_debug.shown()) {
        m_debug.showText(DebugReadout::offsetparametreTxt,
                         QString::number(carrier.khz) + QStringLiteral("kHz"));
        m_debug.showText(DebugReadout::verifCFRinit1Txt,
                         platform::delphiFormat(QStringLiteral("$%x"), {carrier.words.initHigh}));
        m_debug.showText(DebugReadout::verifCFRinit0Txt,
                         platform::delphiFormat(QStringLiteral("$%x"), {carrier.words.initLow}));
    }
}

void SearchPanel::showCarrierStarted(const CarrierStartOutcome& carrier) {
    // The offset words first, then the failure logs and the read-back start.
    showCarrierWords(carrier);
    showCarrierStart(m_host, m_debug, carrier.chip);
}

void SearchPanel::showSearchMode(const std::optional<SearchModeOutcome>& mode) {
    // No outcome: no logs and no signal.
    if (!mode) {
        return;
    }
    showLogs(m_host, mode->chip.logs);
    if (mode->chip.demodMode) {
        emit demodModeRead(*mode->chip.demodMode);
    }
}

// The item and the "warm" tag are the window's, and so is the warm start they arm: the window's
// copy follows at once (the lock decisions read it next), the core decides the same on its own
// tuning with the mode's write.
void SearchPanel::ChangeAlgoRecherche() {
    const int item = AlgoDeRecherche->itemIndex();
    // The decision is made from the window's tuning state. An empty result means no tuning change,
    // no tag change and no chip command.
    const auto mode = receiver::ChangeAlgoRecherche(item, m_host.tuningState());
    if (!mode) {
        return;
    }
    if (mode->warmShown) {
        ColdWarmTxt->setVisible(*mode->warmShown);
    }
    // The window's state changes before the command is queued, so the next lock decisions on the
    // window see the new mode at once.
    m_host.changeTuning(mode->tuning);
    // The core's part returns a closure that shows its outcome; it captures the item chosen at the
    // click, not the group's later value.
    m_host.userTuningSequence([this, item](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                           TuningState& t) -> std::function<void()> {
        const auto r = changeSearchMode(d, t, item);
        return [this, r] { showSearchMode(r); };
    });
}

void SearchPanel::ResetColdBtnClick() {
    // This is not quiet: if the item changes, ChangeAlgoRecherche runs first, and then the reset's
    // own decision below.
    AlgoDeRecherche->setItemIndex(kColdStartItem);
    // The cold-start decision is made on the state the reset returned, not on the state before the
    // click.
    const auto mode = receiver::ChangeAlgoRecherche(
        kColdStartItem, receiver::ResetColdBtnClick(m_host.tuningState()));
    // When the decision says nothing about the tag, it is hidden.
    ColdWarmTxt->setVisible(mode->warmShown.value_or(false));
    m_host.changeTuning(mode->tuning);
    // The reset and the item's decision in one command: the second reads what the first left.
    m_host.userTuningSequence([this](ReceiverCore&, boardlink::Stv09xxDriver& d,
                                     TuningState& t) -> std::function<void()> {
        const auto r = resetColdStart(d, t);
        return [this, r] { showSearchMode(r); };
    });
}

void SearchPanel::WarmScanCheckClick() {
    // The core function picks the item from the box. setItemIndex runs the mode handler when that
    // item differs, and then the short search follows.
    AlgoDeRecherche->setItemIndex(receiver::WarmScanCheckClick(WarmScanCheck->isChecked()));
    OnesearchClick();
}

void SearchPanel::MiniSearchClick() {
    // Whether the signal is locked is the core's to say.
    shortSearch(m_host.formShown(), true);
}

void SearchPanel::StartSearchClick() {
    // Emitted before any command is queued, so the window forgets the previous lock before the
    // search starts.
    emit searchStarting();
    const SearchRequest q = searchRequest();
    // Carried on the chip's side from the first command to the second.
    const auto carry = std::make_shared<SearchStartCarry>();

    m_host.userTuningSequence([this, q, carry](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                               TuningState& t) -> std::function<void()> {
        const FullStartOutcome r = startSearch(c, d, t, q, *carry);
        // The tuning state is copied as the search left it, so the display shows those counts and
        // targets and not a later state.
        return [this, r, shown = t] {
            nbSSCTxt->setText(QString::number(shown.SearchStartCount));
            emit searchStarted(shown);
            showCarrierWords(r.carrier);
            showCarrierStart(m_host, m_debug, r.carrier.chip);
            // The item is set quietly, because the core already wrote the mode; running the
            // handler would decide and write it a second time.
            setQuietly(AlgoDeRecherche, r.searchItem);
            if (r.mode && r.mode->warmShown) {
                ColdWarmTxt->setVisible(*r.mode->warmShown);
            }
            showSearchMode(r.mode);
            showLogs(m_host, r.settings.logs);
            showDcOffset(m_loop, r.settings.dc);
            // The register is passed on by address and value, so the window can show it without
            // reading the chip.
            if (r.settings.demodModeConfig) {
                emit registerWritten(r.settings.demodModeConfig->address,
                                     r.settings.demodModeConfig->value);
            }
            if (r.settings.dmdcfg2) {
                m_debug.showText(
                    DebugReadout::DMDCFG2txt,
                    platform::delphiFormat(QStringLiteral("$%x"), {*r.settings.dmdcfg2}));
            }
            // The loop's settings as they are now; the derotator's start follows with the start.
            if (!r.settings.stopped) {
                // A stopped search wrote no loop settings, so nothing is announced.
                emit loopSettingsWritten();
            }
        };
    });

    m_host.userCoreSequence(
        [this, carry](ReceiverCore& c, boardlink::Stv09xxDriver& d) -> std::function<void()> {
            // The command's parameters are taken from the core and the carry at the time it runs,
            // after the first command has filled the carry.
            const SearchCommandResult r =
                searchStartCommand(d, searchCommandParams(c, d, *carry), *carry);
            // A command that did not run returns an empty function, so nothing is shown for it.
            if (!r.ran) {
                return {};
            }
            return [this, r] {
                showDerotatorStart(m_debug, r.start);
                showLogs(m_host, r.logs);
                showDcOffset(m_loop, r.dc);
            };
        });
}

void SearchPanel::OnesearchClick() {
    // Unlike the mini search, this searches even while locked.
    shortSearch(m_host.formShown(), false);
}

void SearchPanel::shortSearch(bool queued, bool onlyUnlocked) {
    SearchRequest q = searchRequest();
    q.onlyUnlocked = onlyUnlocked;
    // The queued flag is passed to the host, which decides whether the search waits its turn or
    // runs now.
    m_host.tuningSequence(queued,
                          [this, q](ReceiverCore& c, boardlink::Stv09xxDriver& d,
                                    TuningState& t) -> std::function<void()> {
                              const ShortSearchOutcome r = receiver::shortSearch(c, d, t, q);
                              // Skipped, for example while locked in the onlyUnlocked case:
                              // nothing on the panel changes.
                              if (!r.ran) {
                                  return {};
                              }
                              // The count is taken from the tuning state as the search left it,
                              // and both labels show the same number.
                              return [this, r, count = t.SearchStartCount] {
                                  nbSSCTxt->setText(QString::number(count));
                                  NbOneSearchTxt->setText(QString::number(count));
                                  // The switch to the warm start wrote its mode first, as the
                                  // control does when clicked.
                                  if (r.warmSwitch) {
                                      // Set quietly, so the mode the core already wrote is not
                                      // written again by the handler.
                                      setQuietly(AlgoDeRecherche, kWarmStartItem);
                                      ColdWarmTxt->show();
                                  }
                                  showCarrierWords(r.carrier);
                                  if (r.chip.demodMode) {
                                      emit demodModeRead(*r.chip.demodMode);
                                  }
                                  showCarrierStart(m_host, m_debug, r.chip.start);
                                  showLogs(m_host, r.chip.logs);
                                  // The DC item is set even when no compensation state was read
                                  // back.
                                  showIqCompensation(m_loop, r.chip.iq, r.chip.dcIndex);
                              };
                          });
}

}  // namespace frontpanel
