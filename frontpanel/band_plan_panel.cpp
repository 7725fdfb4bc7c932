// The "Oscar 100" button and the band-plan panel's choices on the tuning entries.

#include "frontpanel/band_plan_panel.h"

#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/qo100_panel.h"
#include "platform/delphi_format.h"
#include "platform/message_boxes.h"
#include "receiver/settings/config_setup.h"
#include "receiver/settings/ini_reader.h"

namespace frontpanel {

// Takes ownership of the station actions. The host, settings, message boxes and band-plan panel
// are held by reference, so they must outlive this object. The button is built on the tuner frame,
// and its geometry is then set explicitly.
BandPlanPanel::BandPlanPanel(PanelHost& host, std::unique_ptr<StationActions> actions,
                             const receiver::ConfigSetup& config, platform::MessageBoxes& boxes,
                             QO100Panel& bandPlan, QWidget* tunerFrame, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_actions(std::move(actions)),
      m_config(config),
      m_boxes(boxes),
      m_bandPlan(bandPlan) {
    setObjectName(QStringLiteral("BandPlanPanel"));
    Oscar100Btn = panelButton(tunerFrame, "Oscar100Btn", "Oscar 100", 108, 8);
    Oscar100Btn->setGeometry(99, 8, 71, 22);
    connect(Oscar100Btn, &QPushButton::clicked, this, &BandPlanPanel::Oscar100BtnClick);
    // Each of the band-plan panel's three signals goes to one slot here; the preset number carried
    // by symbolRatePresetChosen goes straight to btnConfigureSROscarClick.
    connect(&m_bandPlan, &QO100Panel::bandPlanDigitPressed, this,
            &BandPlanPanel::QO100DigitPressed);
    connect(&m_bandPlan, &QO100Panel::frequencyChosen, this, &BandPlanPanel::QO100FrequencyChosen);
    connect(&m_bandPlan, &QO100Panel::symbolRatePresetChosen, this,
            &BandPlanPanel::btnConfigureSROscarClick);
}

BandPlanPanel::~BandPlanPanel() = default;

void BandPlanPanel::Oscar100BtnClick() {
    // Marks are cleared on every press, so the panel never reappears with a button still marked.
    m_bandPlan.unmarkAll();
    // Passing isHidden() inverts the visibility: a hidden panel is shown, a shown one is hidden.
    m_bandPlan.setShown(m_bandPlan.isHidden());
}

void BandPlanPanel::QO100DigitPressed() {
    // The lambda only edits the tuning state inside the host's user tuning sequence; the empty
    // function it returns asks for no follow-up on the window.
    m_host.userTuningSequence([](receiver::ReceiverCore&, boardlink::Stv09xxDriver&,
                                 receiver::TuningState& t) -> std::function<void()> {
        t.LastFreqPreset = 1;
        t.FirstLockPending = true;
        return {};
    });
}

void BandPlanPanel::QO100FrequencyChosen(quint32 kHz) {
    // The kHz value goes through the %.8d pattern, so 745000 becomes "00745000" in the entry;
    // frequencyEntered then acts on that entry, which is why the entry is set first.
    m_actions->setFrequencyEntry(platform::delphiFormat(QStringLiteral("%.8d"), {qlonglong{kHz}}));
    m_actions->frequencyEntered();
}

void BandPlanPanel::btnConfigureSROscarClick(int preset) {
    // Presets outside 1..9 are ignored; preset n reads slot n-1 of the settings' symbol-rate
    // values.
    if (preset < 1 || preset > 9) {
        return;
    }
    // The settings' value is read at every press.
    const auto value = receiver::parseWholeNumber(m_config.QO100SRValue[preset - 1]);
    // An unparsable value changes nothing; the information box appears only while the debug panel
    // is visible, otherwise the press is dropped silently.
    if (!value) {
        if (m_actions->debugPanelVisible()) {
            m_boxes.show(platform::BoxKind::Information, QStringLiteral("mauvais SR"));
        }
        return;
    }
    // The frequency buttons are disabled only once a valid rate is in hand.
    m_bandPlan.disableQO100FrqBtn();
    m_actions->setSymbolRateEntry(
        platform::delphiFormat(QStringLiteral("%.5d"), {qlonglong{*value & 0xFFFF}}));
    m_actions->symbolRateEntered();
}

}  // namespace frontpanel
