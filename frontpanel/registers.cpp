// The register panel's place in the window, and the register controls of the settings panel:
// timing-lock gauge, I/Q level scope scale and symbol-rate search mode.

#include "frontpanel/register_panel_link.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/loops/register_steps.h"

namespace frontpanel {
void TfrmMain::buildRegisterControls(const CarrierLoopControls& loop) {
    auto* link = new RegisterPanelLink(m_link, loop, *frames.PanelDebug, frames.PanelDebug);
    registerPanel = link->panel();
    connect(link, &RegisterPanelLink::loopWriteAsked, m_carrierLoop,
            &CarrierLoopPanel::noteLoopWriteAsked);
    connect(link, &RegisterPanelLink::demodModeRestored, m_carrierLoop,
            &CarrierLoopPanel::AfficheCarrierDeviationLimit);
    connect(link, &RegisterPanelLink::derotatorAlgorithmsWritten, m_carrierLoop,
            &CarrierLoopPanel::AfficheDerotatorConfig);
    connect(link, &RegisterPanelLink::searchStateRestored, m_search, &SearchPanel::MiniSearchClick);

    m_measurements->buildTimingLockGauge(frames.PanelReglages);
}

}  // namespace frontpanel
