// The tuner's frequency as the chip holds it, shown in the decoding column.

#include "frontpanel/tfrmmain.h"
#include "receiver/tuning/tuning_commands.h"

namespace frontpanel {

void TfrmMain::AfficheFrequency() {
    const receiver::NimProfile profile = m_link.nimProfile();
    const std::uint8_t address = profile.hasTwoTuners() && m_nim->rfInputItem() == 1
                                     ? profile.secondTunerAddress
                                     : profile.tunerAddress;
    // The frequency read is kept in the core's tuning; the window shows it.
    m_link.userTuningSequence([this, profile, address](receiver::ReceiverCore&,
                                                       boardlink::Stv09xxDriver& d,
                                                       TuningState& t) -> std::function<void()> {
        const auto read = receiver::readBackTunerFrequency(d, t, profile, address);
        if (!read) {
            return {};
        }
        return [this, r = *read] {
            m_tuning->showFrequencySet(r.locked ? QString::number(r.khz) + QStringLiteral(" kHz")
                                                : QStringLiteral("????????"));
        };
    });
}

}  // namespace frontpanel
