// The DVB-S2 MODCOD lists and the switch between the DVB-S decoder and the DVB-S2 LDPC path,
// with the LDPC iteration and gain sliders of the debug panel.

#include <QSlider>
#include <array>
#include <optional>
#include <vector>

#include "boardlink/demod_settings.h"
#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "platform/delphi_format.h"
#include "receiver/modcod_lists.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;

const QString kDashes(50, QLatin1Char('-'));

}  // namespace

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
    struct Slider {
        const char* name;
        int maximum;
        int start;
        std::uint16_t reg;
        bool pathRelative;
        const char* failure;
    };
    const Slider sliders[] = {
        {"CorrelMantBar", 255, -1, reg::CORRELMANT, true, " problem writing CORRELMANT"},
        {"NBITER_NF_QPSK_56TBar", 255, 47, stv0910::P2_NBITER_NF9, false,
         " problem writing CSTV0910_P2_NBITER_NF9"},
        {"GAINLLR_NF_QPSK_56TBar", 127, 32, reg::GAINLLR_NF9, false,
         " problem writing CSTV0910_GAINLLR_NF9"},
        {"NBITER_NF_8PSK_56TBar", 255, 47, stv0910::P2_NBITER_NF15, false,
         " problem writing CSTV0910_P2_NBITER_NF15"},
        {"GAINLLR_NF_8PSK_56TBar", 127, 32, reg::GAINLLR_NF15, false,
         " problem writing CSTV0910_GAINLLR_NF15"},
        {"NBITER_NF_16APSK_56TBar", 255, 58, stv0910::P2_NBITER_NF21, false,
         " problem writing CSTV0910_P2_NBITER_NF21"},
        {"GAINLLR_NF_16APSK_56TBar", 127, 32, stv0910::GAINLLR_NF21, false,
         " problem writing CSTV0910_GAINLLR_NF21"},
        {"NBITER_NF_16APSK_34TBar", 255, 47, stv0910::P2_NBITER_NF19, false,
         " problem writing CSTV0910_P2_NBITER_NF19"},
        {"GAINLLR_NF_16APSK_34TBar", 127, 32, stv0910::GAINLLR_NF19, false,
         " problem writing CSTV0910_GAINLLR_NF19"},
    };
    for (const Slider& s : sliders) {
        auto* bar = PanelDebug->bar(QString::fromLatin1(s.name));
        if (bar == nullptr) {
            continue;
        }
        bar->setRange(0, s.maximum);
        if (s.start >= 0) {
            bar->setValue(s.start);
        }
        const std::uint16_t reg = s.reg;
        const bool path = s.pathRelative;
        const QString failure = QString::fromLatin1(s.failure);
        connect(bar, &QSlider::valueChanged, this, [this, reg, path, failure](int value) {
            const auto address =
                static_cast<std::uint16_t>(path ? reg - driver.DemodPathOffset : reg);
            if (!driver.Write_register(driver.DemodAddress, address,
                                       static_cast<std::uint8_t>(value))) {
                Log(failure);
            }
        });
    }
}

bool TfrmMain::Stop_modcod() {
    return boardlink::WriteModcodList(driver, kModcodStopList, driver.DemodPathOffset);
}

namespace {

// What the MODCOD list steps need of the window, copied before they run on the chip.
struct ModcodChoice {
    bool stv0910 = false;
    bool debug = false;
    int fecMode = 0;
    int frame = 0;
    int pilots = 0;
    int modulation = -1;
    std::array<int, 4> rate{-1, -1, -1, -1};
    // The DVB-S2 lists are read back: DVB-S2 shown or chosen.
    bool s2 = false;
};

ModcodChoice modcodChoice(TfrmMain& w) {
    ModcodChoice c;
    c.stv0910 = w.nim.isStv0910();
    c.debug = w.debugPanelVisible();
    c.fecMode = w.SelectModRg->itemIndex();
    c.frame = std::max(0, w.FrameRg->itemIndex());
    c.pilots = std::max(0, w.PilotsRg->itemIndex());
    c.modulation = w.ModulationRg->itemIndex();
    c.rate = {w.FecS2QPSKrg->itemIndex(), w.Fec8PSKrg->itemIndex(), w.FEC16APSKrg->itemIndex(),
              w.FEC32APSKrg->itemIndex()};
    c.s2 = w.LiveStandard == 2 || w.DVBmodeRg->itemIndex() == 1;
    return c;
}

// What the list steps leave for the window: its log lines in order, and the debug texts.
struct ModcodShown {
    std::vector<QString> logs;
    std::optional<std::uint8_t> prvit;
    std::optional<std::uint8_t> clk2;
};

std::function<void()> showModcodSteps(TfrmMain& w, ModcodShown shown) {
    return [&w, shown = std::move(shown)] {
        for (const QString& line : shown.logs) {
            w.Log(line);
        }
        if (shown.prvit) {
            w.PanelDebug->PRVITtxt->setText(
                platform::delphiFormat(QStringLiteral("$%.2x"), {*shown.prvit}));
        }
        if (shown.clk2) {
            w.PanelDebug->StopClk2txt->setText(
                platform::delphiFormat(QStringLiteral("$%x"), {*shown.clk2}));
        }
    };
}

void readFecValues(boardlink::Stv09xxDriver& d, const ModcodChoice& c, ModcodShown& out) {
    if (c.fecMode == 1) {
        return;
    }
    std::uint8_t prvit = 0;
    if (!boardlink::ReadDvbsFecRates(d, prvit, d.DemodPathOffset)) {
        return;
    }
    if (c.debug) {
        out.logs.push_back(QString(50, QLatin1Char('.')));
        out.logs.push_back(
            QStringLiteral("lecture du registre PRVIT fait par GetSTV0903 fec values"));
        out.prvit = static_cast<std::uint8_t>(prvit & 0x3F);
    }
    if (!c.s2) {
        return;
    }
    ModcodList list{};
    if (!boardlink::ReadModcodList(d, list, d.DemodPathOffset)) {
        out.logs.push_back(QStringLiteral("problem reading fec DVBS2"));
        return;
    }
    if (!c.debug) {
        return;
    }
    out.logs.push_back(kDashes);
    out.logs.push_back(
        QStringLiteral("        Lecture des ModCod fait par GetSTV0903 fec values "));
    const std::pair<int, const char*> lines[] = {
        {1, "32APSK 9/10 modcodlst 1 lu est:          "},
        {4, "16APSK 9/10 et 8/9 modcodlst 4 lu est:"},
        {7, "8PSK 9/10 et 8/9 modcodlst 7 lu est:    "},
        {10, "QPSK 9/10 et 8/9 modcodlst A lu est:   "},
        {-1, ""},
        {2, "32APSK 8/9 et 5/6 modcodlst 2 lu est:  "},
        {3, "32APSK 4/5 et 3/4 modcodlst 3 lu est:  "},
        {5, "16APSK 5/6 et 4/5 modcodlst 5 lu est:  "},
        {6, "16APSK 3/4 et 2/3 modcodlst 6 lu est:  "},
        {8, "8PSK 5/6 et 3/4 modcodlst 8 lu est:      "},
        {9, "8PSK 2/3 et 3/5 modcodlst 9 lu est:      "},
        {11, "QPSK  5/6 et 4/5 modcodlst B lu est:    "},
        {12, "QPSK  3/4 et 2/3 modcodlst C lu est:    "},
        {13, "QPSK  3/5 et 1/2 modcodlst D lu est:    "},
        {14, "QPSK  2/5 et 1/3 modcodlst E lu est:    "},
        {15, "QPSK  1/4 modcodlst F lu est:               "},
    };
    for (const auto& [index, text] : lines) {
        if (index < 0) {
            out.logs.push_back(QString());
            continue;
        }
        out.logs.push_back(
            QString::fromLatin1(text) +
            platform::delphiFormat(QStringLiteral("$%.2x"), {list[std::size_t(index)]}));
    }
}

void activateFull(boardlink::Stv09xxDriver& d, const ModcodChoice& c, ModcodShown& out) {
    if (c.debug) {
        out.logs.push_back(kDashes);
        out.logs.push_back(platform::delphiFormat(
            QStringLiteral("Blind Mode for  Frame and Pilots set using Code4bits  $%x"), {0}));
        out.logs.push_back(
            c.stv0910 ? QString::fromUtf8(
                            "Set registres des fec DVBS2 du STV0910 tous à ON => MODCOSLST=$00")
                      : QStringLiteral("Set registres des fec DVBS2 du STV0903 mode Full"));
    }
    if (c.stv0910) {
        if (!boardlink::WriteModcodList(d, kModcodFullList0910, d.DemodPathOffset)) {
            return;
        }
    } else {
        for (const std::uint8_t index : kFullListOrder0903) {
            if (!d.Write_register(
                    d.DemodAddress,
                    static_cast<std::uint16_t>(reg::MODCODLST0 + index - d.DemodPathOffset),
                    kModcodFullList0903[index])) {
                return;
            }
        }
    }
    d.DelayMicroseconds(100'000);
    readFecValues(d, c, out);
}

void activateSingle(boardlink::Stv09xxDriver& d, const ModcodChoice& c, ModcodShown& out) {
    if (!boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset)) {
        return;
    }
    const std::uint8_t code = ModcodCode4Bits(c.frame, c.pilots);
    if (c.debug) {
        out.logs.push_back(kDashes);
        out.logs.push_back(platform::delphiFormat(
            QStringLiteral("Mode Solo Frame and Pilots set using Code4bits  $%x"), {code}));
    }
    if (c.stv0910 && c.modulation >= 0 && c.modulation < 4) {
        static constexpr int kFirst[] = {1, 12, 18, 24};
        const int item = c.rate[std::size_t(c.modulation)];
        if (item >= 0) {
            if (const auto write = SingleModcodWrite(kFirst[c.modulation] + item, code)) {
                if (!d.Write_register(d.DemodAddress,
                                      static_cast<std::uint16_t>(reg::MODCODLST0 + write->Index -
                                                                 d.DemodPathOffset),
                                      write->Value)) {
                    return;
                }
            }
        }
    }
    if (c.debug) {
        out.logs.push_back(kDashes);
        for (std::uint16_t index = 1; index < 16; ++index) {
            std::uint8_t value = 0;
            if (d.Read_register(
                    d.DemodAddress,
                    static_cast<std::uint16_t>(reg::MODCODLST0 + index - d.DemodPathOffset),
                    value)) {
                out.logs.push_back(platform::delphiFormat(
                    QString::fromUtf8(" modcodlst %x écrit est:  $%.2x"), {index, value}));
            }
        }
    }
    d.DelayMicroseconds(100'000);
}

// The DVB-S2 path on the chip; false when a step failed and ended it.
bool setLdpcPath(boardlink::Stv09xxDriver& d, const ModcodChoice& c, ModcodShown& out) {
    const std::uint8_t address = d.DemodAddress;
    // Pulses a bit of a register: set, a 5 ms wait, cleared.
    auto pulse = [&](std::uint16_t reg, std::uint8_t bit) {
        std::uint8_t value = 0;
        return d.Read_register(address, reg, value) &&
               d.Write_register(address, reg, static_cast<std::uint8_t>(value | bit)) &&
               d.DelayMicroseconds(5000) &&
               d.Write_register(address, reg, static_cast<std::uint8_t>(value & ~bit));
    };
    if (!boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset) ||
        !pulse(reg::TSTRES0, 0x80)) {
        return false;
    }
    if (c.fecMode == 0) {
        activateFull(d, c, out);
    } else {
        activateSingle(d, c, out);
    }
    if (!pulse(static_cast<std::uint16_t>(reg::PDELCTRL1 - d.DemodPathOffset), 0x01)) {
        return false;
    }
    std::uint8_t clk2 = 0;
    if (!d.Read_register(address, reg::STOPCLK2, clk2) ||
        !d.Write_register(address, reg::STOPCLK2,
                          static_cast<std::uint8_t>(clk2 | (c.stv0910 ? 0x0D : 0x04))) ||
        !d.DelayMicroseconds(5000) || !d.Read_register(address, reg::STOPCLK2, clk2)) {
        return false;
    }
    out.clk2 = clk2;
    d.DelayMicroseconds(5000);
    return true;
}

}  // namespace

void TfrmMain::Activate_modcod_Full() {
    userChipSequence([this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        activateFull(d, c, out);
        return showModcodSteps(*this, std::move(out));
    });
}

void TfrmMain::Activate_modcod_Single() {
    userChipSequence([this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        activateSingle(d, c, out);
        return showModcodSteps(*this, std::move(out));
    });
}

namespace {

// The decoder stopped: the stop list, then its clocks. STOPCLK2 and STOPCLK1 as read back
// after, when they were.
struct LdpcStopped {
    std::optional<std::uint8_t> clk2;
    std::optional<std::uint8_t> clk1;
};

LdpcStopped stopLdpcDecoder(boardlink::Stv09xxDriver& d, bool stv0910) {
    LdpcStopped result;
    if (!boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset)) {
        return result;
    }
    std::uint8_t clk2 = 0, clk1 = 0;
    if (!d.Read_register(d.DemodAddress, reg::STOPCLK2, clk2)) {
        return result;
    }
    clk2 = static_cast<std::uint8_t>(clk2 & ~(stv0910 ? 0x0D : 0x04));
    if (!d.Write_register(d.DemodAddress, reg::STOPCLK2, clk2) ||
        !d.Read_register(d.DemodAddress, reg::STOPCLK2, clk2)) {
        return result;
    }
    result.clk2 = clk2;
    if (d.Read_register(d.DemodAddress, reg::STOPCLK1, clk1)) {
        result.clk1 = clk1;
    }
    return result;
}

// The stop on the chip; what it returns shows the clocks read back in the debug panel.
std::function<std::function<void()>(boardlink::Stv09xxDriver&)> stopLdpcSequence(TfrmMain& w,
                                                                                 bool stv0910) {
    return [&w, stv0910](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const LdpcStopped stopped = stopLdpcDecoder(d, stv0910);
        return [&w, stopped] {
            if (stopped.clk2) {
                w.PanelDebug->StopClk2txt->setText(
                    platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk2}));
            }
            if (stopped.clk1) {
                w.PanelDebug->StopClk1txt->setText(
                    platform::delphiFormat(QStringLiteral("$%x"), {*stopped.clk1}));
            }
        };
    };
}

}  // namespace

void TfrmMain::StopLDPCmode() {
    userChipSequence(stopLdpcSequence(*this, nim.isStv0910()));
}

void TfrmMain::stopLdpcFromTick() {
    // Queued to the core, before a search the same tick queues; the clocks read back follow.
    chipSequence(true, stopLdpcSequence(*this, nim.isStv0910()));
}

void TfrmMain::SetLDPCmode() {
    userChipSequence([this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        setLdpcPath(d, c, out);
        return showModcodSteps(*this, std::move(out));
    });
}

bool TfrmMain::setLdpcFromTick() {
    if (!core->threaded()) {
        SetLDPCmode();
        return driver.DelayMicroseconds(5000);
    }
    // Queued to the core in order with the ticks, its 5 ms wait with it.
    chipSequence(true, [this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        setLdpcPath(d, c, out);
        d.DelayMicroseconds(5000);
        return showModcodSteps(*this, std::move(out));
    });
    return true;
}

void TfrmMain::ldpcPathQueued(bool dvbs2) {
    if (!dvbs2) {
        chipSequence(true, stopLdpcSequence(*this, nim.isStv0910()));
        return;
    }
    chipSequence(true, [this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        setLdpcPath(d, c, out);
        return showModcodSteps(*this, std::move(out));
    });
}

void TfrmMain::getSTV0903FECvalues() {
    userChipSequence([this, c = modcodChoice(*this)](boardlink::Stv09xxDriver& d) {
        ModcodShown out;
        readFecValues(d, c, out);
        return showModcodSteps(*this, std::move(out));
    });
}

}  // namespace frontpanel
