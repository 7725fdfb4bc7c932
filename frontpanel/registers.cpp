// The register panel's place in the window, and the register controls of the settings panel:
// timing-lock gauge, I/Q level scope scale, symbol-rate search mode and AGC1 period.

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_measurements.h"
#include "boardlink/register_fields.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

void TfrmMain::buildRegisterControls() {
    RegisterPanel::Host host{driver,
                             state.NimType,
                             loop,
                             [this](const QString& line) { Log(line); },
                             [this] { return debugPanelVisible(); },
                             [this] { AfficheCarrierDeviationLimit(); },
                             [this] { AfficheDerotatorConfig(); },
                             [this] { MiniSearchClick(); }};
    registerPanel = new RegisterPanel(host, PanelDebug);
    // On the debug panel's right.
    registerPanel->setGeometry(930, 2, 504, 465);

    TimingLock = new controls::AngularGauge(QStringLiteral("TimingLock"), QStringLiteral("Timing"),
                                            0, 100, PanelReglages);
    TimingLock->setGeometry(8, 2, 100, 74);
    RgSRfix->onClick = [this] { RgSRfixClick(); };
    RgAGC1Speed->onClick = [this] { RgAGC1SpeedClick(); };
}

void TfrmMain::AfficheTimingLock() {
    const receiver::TickReadings timing = tickReading(receiver::TickStep::TimingLock);
    if (!timing.ok(receiver::TickStep::TimingLock)) {
        return;
    }
    const std::int32_t value = timing.timingLock;
    TimingLock->setValue(TimingLockPercent(value, AGC2RefBar->value()));
    if (debugPanelVisible()) {
        registerPanel->TimingLockTxt->setText(QString::number(value));
    }
}

void TfrmMain::RgSRfixClick() {
    // The search reads the mode when it writes DMDCFGMD.
    StartSearchClick();
}

void TfrmMain::RgAGC1SpeedClick() {
    std::uint8_t value = 0;
    if (!boardlink::ReadPathRegister(driver, boardlink::reg::AGC1CN, value)) {
        return;
    }
    value = withField(value, boardlink::fld::AGC1CN_PWM_PERIOD,
                      static_cast<unsigned>(std::max(0, RgAGC1Speed->itemIndex())));
    if (boardlink::WritePathRegister(driver, boardlink::reg::AGC1CN, value)) {
        getAGC1Speed();
    }
}

void TfrmMain::getAGC1Speed() {
    std::uint8_t value = 0;
    if (boardlink::ReadPathRegister(driver, boardlink::reg::AGC1CN, value)) {
        auto handler = std::exchange(RgAGC1Speed->onClick, nullptr);
        RgAGC1Speed->setItemIndex(fieldOf(value, boardlink::fld::AGC1CN_PWM_PERIOD));
        RgAGC1Speed->onClick = std::move(handler);
    }
}

}  // namespace frontpanel
