// The register panel's place in the window, and the register controls of the settings panel:
// timing-lock gauge, I/Q level scope scale, symbol-rate search mode and AGC1 period.

#include "frontpanel/register_panel_link.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/loops/register_steps.h"

namespace frontpanel {
namespace {

// An item set without its handler, so that showing it writes nothing.
void quietItem(controls::RadioGroup* group, int item) {
    auto handler = std::exchange(group->onClick, nullptr);
    group->setItemIndex(item);
    group->onClick = std::move(handler);
}

}  // namespace

void TfrmMain::buildRegisterControls() {
    auto* link = new RegisterPanelLink(*this, loop, *PanelDebug, PanelDebug);
    registerPanel = link->panel();
    connect(link, &RegisterPanelLink::loopWriteAsked, this, [this] { ++LoopWritesAsked; });
    connect(link, &RegisterPanelLink::demodModeRestored, this,
            &TfrmMain::AfficheCarrierDeviationLimit);
    connect(link, &RegisterPanelLink::derotatorAlgorithmsWritten, this,
            &TfrmMain::AfficheDerotatorConfig);
    connect(link, &RegisterPanelLink::searchStateRestored, this, &TfrmMain::MiniSearchClick);

    m_measurements->buildTimingLockGauge(PanelReglages);
    RgSRfix->onClick = [this] { RgSRfixClick(); };
    RgAGC1Speed->onClick = [this] { RgAGC1SpeedClick(); };
}

void TfrmMain::RgSRfixClick() {
    // The search reads the mode when it writes DMDCFGMD.
    StartSearchClick();
}

void TfrmMain::RgAGC1SpeedClick() {
    const auto period = static_cast<unsigned>(std::max(0, RgAGC1Speed->itemIndex()));
    coreRead([this, period](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto item = receiver::setAgc1Speed(d, period);
        if (!item) {
            return {};
        }
        return [this, i = *item] { showAGC1Speed(i); };
    });
}

void TfrmMain::getAGC1Speed() {
    coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const auto item = receiver::getAgc1Speed(d);
        if (!item) {
            return {};
        }
        return [this, i = *item] { showAGC1Speed(i); };
    });
}

void TfrmMain::showAGC1Speed(int period) {
    quietItem(RgAGC1Speed, period);
}

}  // namespace frontpanel
