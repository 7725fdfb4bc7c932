// The DVB-S2 MODCOD lists and the switch between the DVB-S decoder and the DVB-S2 LDPC path,
// with the LDPC iteration and gain sliders of the debug panel.

#include <QSlider>
#include <algorithm>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/fec/fec_commands.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/ldpc_steps.h"

namespace frontpanel {

using namespace ::receiver;

void TfrmMain::buildLdpcControls() {
    auto group = [this](const char* name, const char* caption, const QStringList& items, int left,
                        int top, int height, int initial) {
        auto* g = new RadioGroup(QString::fromLatin1(name), QString::fromLatin1(caption), items,
                                 PanelReglages, initial);
        g->setGeometry(left, top, 80, height);
        return g;
    };
    // The manual FEC choice, hidden here; the DVB mode controls place, show and connect it.
    SelectModRg = group("SelectModRg", "FEC mode", {"Auto", "Manual"}, 600, 330, 50, 0);
    ModulationRg =
        group("ModulationRg", "Modulation", {"QPSK", "8PSK", "16APSK", "32APSK"}, 600, 382, 90, -1);
    FrameRg = group("FrameRg", "Frame", {"Long", "Short"}, 600, 474, 50, 0);
    PilotsRg = group("PilotsRg", "Pilots", {"On", "Off"}, 600, 526, 40, 0);
    FecS2QPSKrg =
        group("FecS2QPSKrg", "QPSK",
              {"1/4", "1/3", "2/5", "1/2", "3/5", "2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}, 520,
              330, 230, -1);
    Fec8PSKrg =
        group("Fec8PSKrg", "8PSK", {"3/5", "2/3", "3/4", "5/6", "8/9", "9/10"}, 520, 330, 130, -1);
    FEC16APSKrg = group("FEC16APSKrg", "16APSK", {"2/3", "3/4", "4/5", "5/6", "8/9", "9/10"}, 520,
                        330, 130, -1);
    FEC32APSKrg =
        group("FEC32APSKrg", "32APSK", {"3/4", "4/5", "5/6", "8/9", "9/10"}, 520, 330, 110, -1);
    for (RadioGroup* g : {SelectModRg, ModulationRg, FrameRg, PilotsRg, FecS2QPSKrg, Fec8PSKrg,
                          FEC16APSKrg, FEC32APSKrg}) {
        g->hide();
    }

    // The debug panel's LDPC sliders write their register when moved.
    for (std::size_t k = 0; k < kLdpcSettings.size(); ++k) {
        const LdpcSetting& s = kLdpcSettings[k];
        auto* bar = PanelDebug->bar(QString::fromLatin1(s.name));
        if (bar == nullptr) {
            continue;
        }
        bar->setRange(0, s.maximum);
        if (s.start >= 0) {
            bar->setValue(s.start);
        }
        connect(bar, &QSlider::valueChanged, this, [this, k](int value) {
            userChipSequence([this, p = LdpcSettingWrite{k, value}](boardlink::Stv09xxDriver& d) {
                return [this, logs = writeLdpcSetting(d, p)] {
                    for (const QString& line : logs) {
                        Log(line);
                    }
                };
            });
        });
    }
}

bool TfrmMain::Stop_modcod() {
    return chipCommand([](boardlink::Stv09xxDriver& d) { return receiver::Stop_modcod(d); });
}

ModcodParams TfrmMain::modcodParams() {
    ModcodParams p;
    p.stv0910 = nim.isStv0910();
    p.debug = debugPanelVisible();
    p.fecMode = SelectModRg->itemIndex();
    p.frame = std::max(0, FrameRg->itemIndex());
    p.pilots = std::max(0, PilotsRg->itemIndex());
    p.modulation = ModulationRg->itemIndex();
    p.rate = {FecS2QPSKrg->itemIndex(), Fec8PSKrg->itemIndex(), FEC16APSKrg->itemIndex(),
              FEC32APSKrg->itemIndex()};
    // The DVB-S2 choice is decided on the core, from the standard it shows (onCoreStandard).
    return p;
}

// What the list steps leave for the window: their log lines in order, and the debug texts.
std::function<void()> TfrmMain::showModcodSteps(ModcodResult shown) {
    return [this, shown = std::move(shown)] {
        for (const QString& line : shown.logs) {
            Log(line);
        }
        if (shown.prvit) {
            PanelDebug->showText(DebugReadout::PRVITtxt,
                                 platform::delphiFormat(QStringLiteral("$%.2x"), {*shown.prvit}));
        }
        if (shown.clk2) {
            PanelDebug->showText(DebugReadout::StopClk2txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*shown.clk2}));
        }
    };
}

// A list step on the chip, shown afterwards.
TfrmMain::ChipSteps TfrmMain::modcodSequence(ModcodStep step) {
    receiver::ReceiverCore* const c = core.get();
    return [this, c, step, p = modcodParams(),
            item = DVBmodeRg->itemIndex()](boardlink::Stv09xxDriver& d) {
        return showModcodSteps(step(d, onCoreStandard(*c, p, item)));
    };
}

void TfrmMain::showLdpcStopped(const LdpcStopped& stopped) {
    if (stopped.clk2) {
        PanelDebug->showText(DebugReadout::StopClk2txt,
                             platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk2}));
    }
    if (stopped.clk1) {
        PanelDebug->showText(DebugReadout::StopClk1txt,
                             platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk1}));
    }
}

// The stop on the chip; what it returns shows the clocks read back in the debug panel.
TfrmMain::ChipSteps TfrmMain::stopLdpcSequence(bool stv0910) {
    return [this, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const LdpcStopped stopped = receiver::StopLDPCmode(d, stv0910);
        return [this, stopped] { showLdpcStopped(stopped); };
    };
}

void TfrmMain::Activate_modcod_Full() {
    userChipSequence(modcodSequence(&receiver::Activate_modcod_Full));
}

void TfrmMain::Activate_modcod_Single() {
    userChipSequence(modcodSequence(&receiver::Activate_modcod_Single));
}

void TfrmMain::StopLDPCmode() {
    userChipSequence(stopLdpcSequence(nim.isStv0910()));
}

void TfrmMain::stopLdpcFromTick() {
    // Queued to the core, before a search the same tick queues; the clocks read back follow.
    chipSequence(true, stopLdpcSequence(nim.isStv0910()));
}

void TfrmMain::SetLDPCmode() {
    userChipSequence(modcodSequence(&receiver::SetLDPCmode));
}

bool TfrmMain::setLdpcFromTick() {
    if (!core->threaded()) {
        SetLDPCmode();
        return chipCommand(&receiver::waitLdpcSettled);
    }
    // Queued to the core in order with the ticks, its 5 ms wait with it.
    receiver::ReceiverCore* const c = core.get();
    chipSequence(true, [this, c, p = modcodParams(),
                        item = DVBmodeRg->itemIndex()](boardlink::Stv09xxDriver& d) {
        ModcodResult r = receiver::SetLDPCmode(d, onCoreStandard(*c, p, item));
        receiver::waitLdpcSettled(d);
        return showModcodSteps(std::move(r));
    });
    return true;
}

void TfrmMain::ldpcPathQueued(bool dvbs2) {
    if (!dvbs2) {
        chipSequence(true, stopLdpcSequence(nim.isStv0910()));
        return;
    }
    chipSequence(true, modcodSequence(&receiver::SetLDPCmode));
}

void TfrmMain::getSTV0903FECvalues() {
    userChipSequence(modcodSequence(&receiver::getSTV0903FECvalues));
}

}  // namespace frontpanel
