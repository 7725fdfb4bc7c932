/*
 * Reads and writes single demodulator registers and small groups of them. These cover the register
 * panel, symbol-rate words, carrier increment, timing-lock levels, demodulator mode, derotator
 * algorithms, TS crossing, equaliser, constellation probe, AGC1 speed and register dumps. Most
 * steps go through ReadPathRegister and WritePathRegister on the driver's current path and hand
 * back RegisterValue pairs and log lines for the window. Steps that change the loop set-up first
 * stop the demodulator by writing kDemodStopped to DMDISTATE. writeDemodMode restores the saved
 * state itself, while writeDerotatorAlgorithms returns it for restoreSearchState to write back.
 */
#include "receiver/loops/register_steps.h"

#include <cmath>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_dump.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv09xx_fields.h"
#include "boardlink/stv09xx_regs.h"

namespace receiver {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;
using boardlink::ReadPathRegister;
using boardlink::Stv09xxDriver;
using boardlink::WritePathRegister;

namespace {

// DMDISTATE value that holds the demodulator while its loop set-up changes.
constexpr std::uint8_t kDemodStopped = 0x1C;

std::optional<std::uint8_t> readPath(boardlink::Stv09xxDriver& d, std::uint16_t path1Address) {
    return boardlink::ReadPathRegister(d, path1Address);
}

}  // namespace

std::optional<RegisterValue> readPanelRegister(Stv09xxDriver& d, PanelRegister which) {
    std::uint16_t address = 0;
    // Each panel entry maps to one fixed register, and the address goes back with the value so the
    // panel can label it.
    switch (which) {
        case PanelRegister::Kdiv78:
            address = reg::KDIV78;
            break;
        case PanelRegister::Vth78:
            address = reg::VTH78;
            break;
        case PanelRegister::DemodMode:
            address = reg::DMDCFGMD;
            break;
        case PanelRegister::ViterbiConfig:
            address = reg::FECM;
            break;
        case PanelRegister::Equaliser:
            address = reg::EQUALCFG;
            break;
    }
    const auto value = readPath(d, address);
    if (!value) {
        return std::nullopt;
    }
    return RegisterValue{address, *value};
}

bool writePanelRegister(Stv09xxDriver& d, RegisterValue chosen) {
    return WritePathRegister(d, chosen.address, chosen.value);
}

std::optional<SymbolRateReading> readSymbolRateWord(Stv09xxDriver& d, SymbolRateWordOf which,
                                                    double masterClockHz) {
    // The high byte's register is chosen by which, and the low byte is read from the next address,
    // high + 1.
    const std::uint16_t high = which == SymbolRateWordOf::Init ? reg::SFRINIT1
                               : which == SymbolRateWordOf::Up ? reg::SFRUP1
                                                               : reg::SFRLOW1;
    std::uint8_t h = 0;
    std::uint8_t l = 0;
    if (!ReadPathRegister(d, high, h) ||
        !ReadPathRegister(d, static_cast<std::uint16_t>(high + 1), l)) {
        return std::nullopt;
    }
    SymbolRateReading r;
    // Example: h = 0x10 and l = 0x00 give word 4096; with a 65536000 Hz clock the rate is 1000 *
    // 4096 = 4096000, rounded by nearbyint.
    r.word = static_cast<std::uint16_t>((h << 8) | l);
    r.rate = static_cast<std::int64_t>(std::nearbyint(masterClockHz / 65536 * r.word));
    return r;
}

std::optional<CarrierIncrement> readCarrierIncrement(Stv09xxDriver& d) {
    CarrierIncrement r;
    // Both bytes are needed; if CFRINC1 fails, CFRINC0 is not read.
    if (!ReadPathRegister(d, reg::CFRINC1, r.high) || !ReadPathRegister(d, reg::CFRINC0, r.low)) {
        return std::nullopt;
    }
    return r;
}

std::optional<CarrierIncrement> writeCarrierIncrement(Stv09xxDriver& d, int increment) {
    std::uint8_t high = 0;
    // CFRINC1 is read first so that its bits outside the two fields are kept.
    if (!ReadPathRegister(d, reg::CFRINC1, high)) {
        return std::nullopt;
    }
    // Bit 7 set, bit 6 as the chip had it, the increment's top bits below.
    high = withField(withField(high, fld::CFRINC1_BIT7, 1), fld::CFRINC1_INCREMENT,
                     static_cast<unsigned>(increment >> 8));
    // Example: increment 0x1234 puts 0x12 into CFRINC1's increment field and 0x34 into CFRINC0.
    // The high byte is written first, and a failed write there skips the low one.
    if (!WritePathRegister(d, reg::CFRINC1, high) ||
        !WritePathRegister(d, reg::CFRINC0, static_cast<std::uint8_t>(increment & 0xFF))) {
        return std::nullopt;
    }
    // A fresh read reports what the chip kept rather than what was sent.
    return readCarrierIncrement(d);
}

RegisterShown readTimingLockLevels(Stv09xxDriver& d) {
    RegisterShown r;
    std::uint8_t rise = 0;
    std::uint8_t fall = 0;
    // Shows both thresholds or neither.
    if (ReadPathRegister(d, reg::TMGTHRISE, rise) && ReadPathRegister(d, reg::TMGTHFALL, fall)) {
        r.registers = {{reg::TMGTHRISE, rise}, {reg::TMGTHFALL, fall}};
    }
    return r;
}

RegisterShown writeTimingLockLevels(Stv09xxDriver& d, std::uint8_t rise, std::uint8_t fall) {
    RegisterShown r;
    // Rise is written first; if it fails, fall is not tried and nothing is shown. A failed fall
    // write leaves rise alone in the list.
    if (!WritePathRegister(d, reg::TMGTHRISE, rise)) {
        return r;
    }
    r.registers.push_back({reg::TMGTHRISE, rise});
    if (WritePathRegister(d, reg::TMGTHFALL, fall)) {
        r.registers.push_back({reg::TMGTHFALL, fall});
    }
    return r;
}

DemodModeResult writeDemodMode(Stv09xxDriver& d, std::uint8_t bits) {
    DemodModeResult r;
    std::uint8_t searchState = 0;
    // Without the state read there is nothing sound to restore: a guess would start a search.
    if (!ReadPathRegister(d, reg::DMDISTATE, searchState)) {
        // A failed state read is shown with only its log line, and nothing is written.
        r.shown = true;
        r.show.log.push_back(QStringLiteral("failed1"));
        return r;
    }
    // If the stop fails, the function returns with shown false and no log line, and DMDCFGMD is
    // not written.
    if (!WritePathRegister(d, reg::DMDISTATE, kDemodStopped)) {
        return r;
    }
    r.shown = true;
    // DMDCFGMD is read back only after a successful write, so the panel shows the chip's value.
    const bool written = WritePathRegister(d, reg::DMDCFGMD, bits);
    std::uint8_t value = 0;
    if (written && ReadPathRegister(d, reg::DMDCFGMD, value)) {
        r.show.registers.push_back({reg::DMDCFGMD, value});
    }
    if (!written) {
        r.show.log.push_back(QStringLiteral(" problem writing DMDCFGMD"));
    }
    // The saved state is written back whether or not the mode write succeeded, and restored tells
    // whether that worked.
    r.restored = WritePathRegister(d, reg::DMDISTATE, searchState);
    return r;
}

std::optional<DerotatorSetup> readDerotatorSetup(Stv09xxDriver& d) {
    DerotatorSetup r;
    // CARCFG must be read or nothing is returned. A failed CAR2CFG read only leaves it out of the
    // shown registers, with loop2On at its default.
    if (!ReadPathRegister(d, reg::CARCFG, r.carcfg)) {
        return std::nullopt;
    }
    r.show.registers.push_back({reg::CARCFG, r.carcfg});
    r.loop1On = fieldOf(r.carcfg, fld::CARCFG_LOOP_ON);
    if (ReadPathRegister(d, reg::CAR2CFG, r.car2cfg)) {
        r.show.registers.push_back({reg::CAR2CFG, r.car2cfg});
        r.loop2On = fieldOf(r.car2cfg, fld::CAR2CFG_LOOP_ON);
    }
    return r;
}

DerotatorAlgorithmsResult writeDerotatorAlgorithms(Stv09xxDriver& d,
                                                   const DerotatorAlgorithmsParams& p) {
    DerotatorAlgorithmsResult r;
    // The saved state goes back in searchState for restoreSearchState. It is not restored here, so
    // the demodulator stays stopped until that call.
    if (!ReadPathRegister(d, reg::DMDISTATE, r.searchState)) {
        r.log.push_back(QString::fromUtf8("raté1"));
        return r;
    }
    // A failed stop is logged, but the algorithm writes still go ahead.
    if (!WritePathRegister(d, reg::DMDISTATE, kDemodStopped)) {
        r.log.push_back(QString::fromUtf8("raté2"));
    }
    // A loop's algorithm, and its switch when `loopOn` is not negative.
    auto update = [&d](boardlink::Field algo, int algorithm, boardlink::Field loopSwitch,
                       int loopOn) {
        // The algorithm and the switch share one register, so one read and one write cover both.
        std::uint8_t value = 0;
        if (!ReadPathRegister(d, algo.Address, value)) {
            return false;
        }
        value = withField(value, algo, static_cast<unsigned>(algorithm));
        if (loopOn >= 0) {
            value = withField(value, loopSwitch, static_cast<unsigned>(loopOn));
        }
        return WritePathRegister(d, algo.Address, value);
    };
    // With withLoop1 false, loop 1 is skipped and loop 2's switch is left alone (-1), so only its
    // algorithm changes. The && chain stops at the first failed update and then skips the 50 ms
    // delay. done is true only when every step and the delay succeed.
    r.done = (!p.withLoop1 ||
              update(fld::CARCFG_ALGO, p.loop1Algorithm, fld::CARCFG_LOOP_ON, p.loop1On)) &&
             update(fld::CAR2CFG_ALGO, p.loop2Algorithm, fld::CAR2CFG_LOOP_ON,
                    p.withLoop1 ? p.loop2On : -1) &&
             d.DelayMicroseconds(50'000);
    return r;
}

std::vector<QString> restoreSearchState(Stv09xxDriver& d, std::uint8_t searchState) {
    // Success gives no lines; failure gives the same "raté2" line as a failed stop.
    if (WritePathRegister(d, reg::DMDISTATE, searchState)) {
        return {};
    }
    return {QString::fromUtf8("raté2")};
}

std::optional<bool> readIqSwap(Stv09xxDriver& d) {
    const auto value = readPath(d, reg::FECM);
    if (!value) {
        return std::nullopt;
    }
    // A non-zero FECM IQ swap field reads as swapped.
    return fieldOf(*value, fld::FECM_IQ_SWAP) != 0;
}

TsCrossingResult writeTsCrossing(Stv09xxDriver& d, bool crossed, bool logIt) {
    TsCrossingResult r;
    // Nothing is shown when the crossing write failed or logIt is false.
    if (!boardlink::WriteTsCrossing(d, crossed) || !logIt) {
        return r;
    }
    r.shown = true;
    std::uint8_t value = 0;
    // TSGENERAL is read by its address at the demodulator, not through the path helper. The mode
    // line is logged even if that read fails.
    const bool read = d.Read_register(d.DemodAddress, reg::TSGENERAL, value);
    r.show.log.push_back(crossed
                             ? QStringLiteral("STV0910 mode: demod1==> L2 et  demod2==> L1 ")
                             : QStringLiteral("STV0910 mode droit demod1==> L1 et demod2==> L2"));
    if (read) {
        r.show.registers.push_back({reg::TSGENERAL, value});
    }
    return r;
}

std::vector<QString> writeEqualiser(Stv09xxDriver& d, std::uint8_t equalcfg) {
    if (WritePathRegister(d, reg::EQUALCFG, equalcfg)) {
        return {};
    }
    return {QStringLiteral("problem SetEqualizer")};
}

std::optional<ConstellationProbe> readConstellationProbe(Stv09xxDriver& d) {
    ConstellationProbe r;
    // Mode and point are read together; a failed read gives no probe at all.
    if (!boardlink::ReadConstellModeAndPoint(d, r.mode, r.point, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return r;
}

ConstellationProbeResult writeConstellationProbe(Stv09xxDriver& d, ConstellationProbe chosen) {
    ConstellationProbeResult r;
    // The probe is read back even after a failed write, so the window shows what the chip holds.
    if (!boardlink::WriteConstellModeAndPoint(d, chosen.mode, chosen.point, d.DemodPathOffset)) {
        r.log.push_back(QStringLiteral("problem changing constell mode or point of measure"));
    }
    r.readBack = readConstellationProbe(d);
    return r;
}

std::optional<RegisterValue> readConstellationSpeed(Stv09xxDriver& d) {
    std::uint8_t value = 0;
    if (!boardlink::ReadConstellSpeed(d, value, d.DemodPathOffset)) {
        return std::nullopt;
    }
    // The speed is tagged with NOSCFG's address for the panel.
    return RegisterValue{reg::NOSCFG, value};
}

RegisterShown writeConstellationSpeed(Stv09xxDriver& d, std::uint8_t speed) {
    RegisterShown r;
    // A failed write is logged, and the value is then read back and shown whatever the write gave.
    if (!boardlink::WriteConstellSpeed(d, speed, d.DemodPathOffset)) {
        r.log.push_back(QStringLiteral("problem changing constell speed"));
    }
    if (const auto value = readConstellationSpeed(d)) {
        r.registers.push_back(*value);
    }
    return r;
}

std::optional<int> setAgc1Speed(Stv09xxDriver& d, unsigned period) {
    std::uint8_t value = 0;
    // Read-modify-write of the PWM period field alone; either failure returns empty. On success
    // the period is re-read through getAgc1Speed, so the chip's value is reported.
    if (!ReadPathRegister(d, reg::AGC1CN, value) ||
        !WritePathRegister(d, reg::AGC1CN, withField(value, fld::AGC1CN_PWM_PERIOD, period))) {
        return std::nullopt;
    }
    return getAgc1Speed(d);
}

std::optional<int> getAgc1Speed(Stv09xxDriver& d) {
    const auto value = readPath(d, reg::AGC1CN);
    if (!value) {
        return std::nullopt;
    }
    return fieldOf(*value, fld::AGC1CN_PWM_PERIOD);
}

std::vector<QString> dumpRegisters(Stv09xxDriver& d, std::uint8_t nimType, const QDir& folder) {
    // NIM types without a dump target produce no files and no lines.
    const auto target = boardlink::dumpTargetFor(nimType);
    if (!target) {
        return {};
    }
    const boardlink::DemodDump demod =
        boardlink::DumpDemodRegisters(d, target->table, d.DemodAddress);
    boardlink::AppendDumpFile(folder.filePath(QString::fromLatin1(target->demodFile)), demod.lines);
    // The tuner dump is told whether the demodulator dump gave up.
    boardlink::AppendDumpFile(folder.filePath(QString::fromLatin1(target->tunerFile)),
                              boardlink::DumpTunerRegisters(d, nimType, demod.gaveUp));
    // Only a demodulator that stopped answering produces a log line.
    if (!demod.gaveUp) {
        return {};
    }
    return {QStringLiteral("register dump stopped: the demodulator does not answer")};
}

}  // namespace receiver
