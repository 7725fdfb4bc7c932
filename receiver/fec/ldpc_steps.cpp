/*
 * Drives the DVB-S2 decoder's MODCOD list and LDPC settings: opening the list fully or to one
 * MODCOD, stopping it, resetting the LDPC and switching its clocks, and writing the debug panel's
 * LDPC sliders. The steps share a ModcodResult: each sets ok to false at the first failed bus
 * access and returns at once, and appends lines to logs mainly when the debug panel is on.
 * SetLDPCmode runs the whole sequence: stop list, LDPC reset pulse, full or single list, PDELCTRL1
 * reset pulse, then the LDPC clock bits in STOPCLK2, set and read back. StopLDPCmode undoes the
 * list and the clock bits.
 */
#include "receiver/fec/ldpc_steps.h"

#include <utility>

#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "platform/delphi_format.h"
#include "receiver/fec/modcod_lists.h"

namespace receiver {

namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;

// Separator between the blocks of debug output.
const QString kDashes(50, QLatin1Char('-'));

// The LDPC clocks' stop bits in STOPCLK2: the STV0910 has one per path and the shared one.
std::uint8_t ldpcClockBits(bool stv0910) {
    // 0x0D is three bits (0x08, 0x04, 0x01) and 0x04 is one; SetLDPCmode ORs them in and
    // StopLDPCmode clears them, leaving STOPCLK2's other bits as read.
    return stv0910 ? 0x0D : 0x04;
}

// MODCODLST0 plus index gives the path 1 register of that list entry, and subtracting the path
// offset moves it onto the current path.
std::uint16_t modcodListAddress(const boardlink::Stv09xxDriver& d, unsigned index) {
    return static_cast<std::uint16_t>(reg::MODCODLST0 + index - d.DemodPathOffset);
}

// A failed read ends the read-back and marks the result failed.
void readFecValues(boardlink::Stv09xxDriver& d, const ModcodParams& p, ModcodResult& out) {
    // fecMode 1, the single-MODCOD mode in SetLDPCmode, reads nothing back and leaves out.ok as it
    // is.
    if (p.fecMode == 1) {
        return;
    }
    std::uint8_t prvit = 0;
    if (!boardlink::ReadDvbsFecRates(d, prvit, d.DemodPathOffset)) {
        out.ok = false;
        return;
    }
    // The PRVIT rates are kept only for the debug panel; otherwise the read only has to succeed.
    if (p.debug) {
        out.logs.push_back(QString(50, QLatin1Char('.')));
        out.logs.push_back(
            QStringLiteral("lecture du registre PRVIT fait par GetSTV0903 fec values"));
        out.prvit = boardlink::fieldOf(prvit, fld::PRVIT_RATES);
    }
    // DVB-S ends here; the MODCOD list is read only for DVB-S2.
    if (!p.s2) {
        return;
    }
    ModcodList list{};
    if (!boardlink::ReadModcodList(d, list, d.DemodPathOffset)) {
        out.logs.push_back(QStringLiteral("problem reading fec DVBS2"));
        out.ok = false;
        return;
    }
    // The list is read even without the debug panel, so a failed read still fails the result; its
    // values are only logged.
    if (!p.debug) {
        return;
    }
    out.logs.push_back(kDashes);
    out.logs.push_back(
        QStringLiteral("        Lecture des ModCod fait par GetSTV0903 fec values "));
    // The entries in the order they are logged, each followed by its value as $ and two hex
    // digits; index -1 puts a blank line between the first block and the rest.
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

void activateFull(boardlink::Stv09xxDriver& d, const ModcodParams& p, ModcodResult& out) {
    if (p.debug) {
        out.logs.push_back(kDashes);
        out.logs.push_back(platform::delphiFormat(
            QStringLiteral("Blind Mode for  Frame and Pilots set using Code4bits  $%x"), {0}));
        out.logs.push_back(
            p.stv0910 ? QString::fromUtf8(
                            "Set registres des fec DVBS2 du STV0910 tous à ON => MODCOSLST=$00")
                      : QStringLiteral("Set registres des fec DVBS2 du STV0903 mode Full"));
    }
    // The STV0910 takes its full list in one WriteModcodList call. The older NIMs get one register
    // write per entry, in kFullListOrder0903's order, so a failed write stops part way with the
    // earlier entries already written.
    if (p.stv0910) {
        if (!boardlink::WriteModcodList(d, kModcodFullList0910, d.DemodPathOffset)) {
            out.ok = false;
            return;
        }
    } else {
        for (const std::uint8_t index : kFullListOrder0903) {
            if (!d.Write_register(d.DemodAddress, modcodListAddress(d, index),
                                  kModcodFullList0903[index])) {
                out.ok = false;
                return;
            }
        }
    }
    // The 100 ms wait after the list change comes before the read-back; a failed wait skips the
    // read-back.
    if (!d.DelayMicroseconds(100'000)) {
        out.ok = false;
        return;
    }
    readFecValues(d, p, out);
}

// The stop list is written first; only the STV0910 then reopens one MODCOD, so on the older NIMs
// the list stays stopped.
void activateSingle(boardlink::Stv09xxDriver& d, const ModcodParams& p, ModcodResult& out) {
    if (!boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset)) {
        out.ok = false;
        return;
    }
    // The frame and pilots choice becomes the four-bit code that SingleModcodWrite puts into the
    // chosen MODCOD's entry.
    const std::uint8_t code = ModcodCode4Bits(p.frame, p.pilots);
    if (p.debug) {
        out.logs.push_back(kDashes);
        out.logs.push_back(platform::delphiFormat(
            QStringLiteral("Mode Solo Frame and Pilots set using Code4bits  $%x"), {code}));
    }
    // p.modulation 0..3 picks QPSK, 8PSK, 16APSK or 32APSK, and p.rate holds each one's code-rate
    // item: 8PSK with item 2 gives MODCOD 12+2 = 14. A modulation outside 0..3 or a negative item
    // leaves the stop list unchanged.
    if (p.stv0910 && p.modulation >= 0 && p.modulation < 4) {
        // The first MODCOD of each modulation: QPSK 1/4, 8PSK 3/5, 16APSK 2/3, 32APSK 3/4.
        static constexpr int kFirst[] = {1, 12, 18, 24};
        const int item = p.rate[std::size_t(p.modulation)];
        if (item >= 0) {
            // When SingleModcodWrite gives no entry for the MODCOD, nothing is written and the
            // step goes on.
            if (const auto write = SingleModcodWrite(kFirst[p.modulation] + item, code)) {
                if (!d.Write_register(d.DemodAddress, modcodListAddress(d, write->Index),
                                      write->Value)) {
                    out.ok = false;
                    return;
                }
            }
        }
    }
    if (p.debug) {
        out.logs.push_back(kDashes);
        // Entries 1..15 are read back for the log; a failed read fails the result and skips the
        // final wait.
        for (std::uint16_t index = 1; index < 16; ++index) {
            std::uint8_t value = 0;
            if (!d.Read_register(d.DemodAddress, modcodListAddress(d, index), value)) {
                out.ok = false;
                return;
            }
            out.logs.push_back(platform::delphiFormat(
                QString::fromUtf8(" modcodlst %x écrit est:  $%.2x"), {index, value}));
        }
    }
    // The settle wait; its failure alone marks the result failed.
    if (!d.DelayMicroseconds(100'000)) {
        out.ok = false;
    }
}

// Pulses a field's bit: set, a 5 ms wait, cleared.
bool pulse(boardlink::Stv09xxDriver& d, boardlink::Field field) {
    // Both writes derive from the one read, so the register's other bits are written back as they
    // were read and the bit ends cleared. The && stops at the first failure, which can leave the
    // bit set.
    const std::uint16_t address = boardlink::fieldAddress(field, d.DemodPathOffset);
    std::uint8_t value = 0;
    return d.Read_register(d.DemodAddress, address, value) &&
           d.Write_register(d.DemodAddress, address,
                            static_cast<std::uint8_t>(value | field.Mask)) &&
           d.DelayMicroseconds(5000) &&
           d.Write_register(d.DemodAddress, address,
                            static_cast<std::uint8_t>(value & ~field.Mask));
}

}  // namespace

// A fresh result per call, so its logs hold only this step's lines.
ModcodResult Activate_modcod_Full(boardlink::Stv09xxDriver& d, const ModcodParams& p) {
    ModcodResult out;
    activateFull(d, p, out);
    return out;
}

ModcodResult Activate_modcod_Single(boardlink::Stv09xxDriver& d, const ModcodParams& p) {
    ModcodResult out;
    activateSingle(d, p, out);
    return out;
}

ModcodResult getSTV0903FECvalues(boardlink::Stv09xxDriver& d, const ModcodParams& p) {
    ModcodResult out;
    readFecValues(d, p, out);
    return out;
}

// The list is stopped and the LDPC pulsed in reset before the new list goes in; a failure in
// either ends the sequence before any list is written.
ModcodResult SetLDPCmode(boardlink::Stv09xxDriver& d, const ModcodParams& p) {
    ModcodResult out;
    if (!boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset) ||
        !pulse(d, fld::TSTRES0_LDPC_RESET)) {
        out.ok = false;
        return out;
    }
    // A list step that failed leaves the decoder path as it was.
    if (p.fecMode == 0) {
        activateFull(d, p, out);
    } else {
        activateSingle(d, p, out);
    }
    // A failed list step returns before the PDELCTRL1 pulse and the clock bits.
    if (!out.ok) {
        return out;
    }
    if (!pulse(d, fld::PDELCTRL1_RESET)) {
        out.ok = false;
        return out;
    }
    const std::uint8_t address = d.DemodAddress;
    std::uint8_t clk2 = 0;
    // STOPCLK2 is read again after a 5 ms wait, so clk2 reports what the chip holds rather than
    // what was written.
    if (!d.Read_register(address, reg::STOPCLK2, clk2) ||
        !d.Write_register(address, reg::STOPCLK2,
                          static_cast<std::uint8_t>(clk2 | ldpcClockBits(p.stv0910))) ||
        !d.DelayMicroseconds(5000) || !d.Read_register(address, reg::STOPCLK2, clk2)) {
        out.ok = false;
        return out;
    }
    out.clk2 = clk2;
    // A last 5 ms wait; ok is whether it succeeded.
    out.ok = d.DelayMicroseconds(5000);
    return out;
}

// The same 5 ms wait SetLDPCmode uses between steps, for callers that need one.
bool waitLdpcSettled(boardlink::Stv09xxDriver& d) {
    return d.DelayMicroseconds(5000);
}

bool Stop_modcod(boardlink::Stv09xxDriver& d) {
    return boardlink::WriteModcodList(d, kModcodStopList, d.DemodPathOffset);
}

// Any failure before STOPCLK2 is read back returns the result with nothing set. clk2 is the value
// read back after clearing the LDPC clock bits; clk1 is only read, and its failure still returns
// clk2.
LdpcStopped StopLDPCmode(boardlink::Stv09xxDriver& d, bool stv0910) {
    LdpcStopped result;
    if (!Stop_modcod(d)) {
        return result;
    }
    std::uint8_t clk2 = 0, clk1 = 0;
    if (!d.Read_register(d.DemodAddress, reg::STOPCLK2, clk2)) {
        return result;
    }
    clk2 = static_cast<std::uint8_t>(clk2 & ~ldpcClockBits(stv0910));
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

// Rows in the slider order of the debug panel. Only CORRELMANT is path-relative; the others are
// written at the same address on every path. A row's failure text is what writeLdpcSetting returns
// when its write fails.
const std::array<LdpcSetting, 9> kLdpcSettings = {{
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
}};

std::vector<QString> writeLdpcSetting(boardlink::Stv09xxDriver& d, const LdpcSettingWrite& p) {
    // An index past the table writes nothing and returns no message, as a success does.
    if (p.setting >= kLdpcSettings.size()) {
        return {};
    }
    const LdpcSetting& s = kLdpcSettings[p.setting];
    const auto address =
        static_cast<std::uint16_t>(s.pathRelative ? s.reg - d.DemodPathOffset : s.reg);
    // p.value is cast to a byte, so only its low eight bits are written.
    if (!d.Write_register(d.DemodAddress, address, static_cast<std::uint8_t>(p.value))) {
        return {QString::fromLatin1(s.failure)};
    }
    return {};
}

}  // namespace receiver
