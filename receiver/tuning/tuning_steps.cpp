/*
 * Carries out the tuning's chip steps through the driver's register reads and writes, and hands
 * each outcome back as a result struct. Path registers go through onPath; SYNTCTRL and the
 * STV0910's P2_TMGCFG3 are read at their own addresses. A failed read or write ends a step early
 * and leaves the later fields at their defaults, so a false flag or an empty optional shows how
 * far the step got.
 */
#include "receiver/tuning/tuning_steps.h"

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv0910_regs.h"

namespace receiver {

namespace {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;
using boardlink::fieldOf;
using boardlink::withField;

std::uint16_t onPath(const boardlink::Stv09xxDriver& d, std::uint16_t address) {
    // Subtracting the driver's path offset gives the register's address on the current demodulator
    // path.
    return static_cast<std::uint16_t>(address - d.DemodPathOffset);
}

// The timing registers; nothing when one could not be read.
std::optional<ClockRangesRead> readClockRanges(boardlink::Stv09xxDriver& d, bool stv0910) {
    ClockRangesRead r;
    std::uint8_t value = 0;
    if (stv0910) {
        if (!d.Read_register(d.DemodAddress, boardlink::stv0910::P2_TMGCFG3, value)) {
            return std::nullopt;
        }
        r.tmgcfg3 = value;
    }
    if (!d.Read_register(d.DemodAddress, onPath(d, reg::TMGCFG), value)) {
        return std::nullopt;
    }
    r.tmgcfg = value;
    r.srMinRange = fieldOf(value, fld::TMGCFG_SR_MIN_RANGE);
    return r;
}

}  // namespace

TunerResult setTunerFrequency(boardlink::Stv09xxDriver& d, const TunerParams& p) {
    TunerResult r;
    const NimProfile& nim = p.nim;
    if (nim.hasTwoTuners()) {
        // On two-tuner NIMs the RF input picks the tuner's address, and each outcome gets a log
        // line naming that input. On single-tuner NIMs the line stays empty.
        r.ok = nim.SetTunerFrequency(d, p.inputA ? nim.tunerAddress : nim.secondTunerAddress, p.khz,
                                     r.actualKhz);
        if (p.inputA) {
            r.line = r.ok ? QStringLiteral("New frequency in STV6111_A OK")
                          : QStringLiteral("PROBLEM writing freq STV6111A_plugA");
        } else {
            r.line = r.ok ? QStringLiteral("New frequency in STV6111_B OK")
                          : QStringLiteral("PROBLEM writing freq STV6111A_plugB");
        }
        return r;
    }
    // A profile with no tuner-setting function reports failure instead of calling it.
    r.ok = nim.SetTunerFrequency != nullptr &&
           nim.SetTunerFrequency(d, nim.tunerAddress, p.khz, r.actualKhz);
    return r;
}

SymbolRateResult writeSymbolRate(boardlink::Stv09xxDriver& d, const SymbolRateParams& p) {
    SymbolRateResult r;
    const std::uint16_t dmdcfgmd = onPath(d, reg::DMDCFGMD);
    std::uint8_t mode = 0;
    if (!d.Read_register(d.DemodAddress, dmdcfgmd, mode)) {
        return r;
    }
    // Read-modify-write: only the range and scan fields change, and the register's other bits are
    // kept as read.
    mode = withField(withField(mode, fld::DMDCFGMD_SR_RANGE, p.srRange), fld::DMDCFGMD_SR_SCAN,
                     p.srScan);
    if (!d.Write_register(d.DemodAddress, dmdcfgmd, mode)) {
        return r;
    }
    r.rangesWritten = true;
    std::uint8_t value = 0;
    // This read only feeds the display, so its failure does not stop the change.
    if (boardlink::ReadPathRegister(d, reg::DMDCFGMD, value)) {
        r.demodModeConfig = RegisterRead{reg::DMDCFGMD, value};
    }
    // In debug mode a failed read-back or timing read returns before the rate is written, so
    // symbolRateWritten stays empty.
    if (p.debug) {
        std::uint8_t readBack = 0;
        if (!d.Read_register(d.DemodAddress, dmdcfgmd, readBack)) {
            return r;
        }
        r.demodModeConfigReadBack = readBack;
        r.clockRanges = readClockRanges(d, p.stv0910);
        // What was read is shown; the change stops here.
        if (!r.clockRanges) {
            return r;
        }
    }
    std::uint32_t sfrInit = 0;
    // Each chip has its own driver call. On the STV0910 the wide flag picks the 50 or 5 argument;
    // otherwise it is passed through as is.
    r.symbolRateWritten =
        p.stv0910 ? boardlink::SetSymbolRateStv0910(d, p.symbolRateKs, p.wide ? 50 : 5, sfrInit)
                  : boardlink::SetSymbolRate(d, p.symbolRateKs, p.wide, sfrInit, d.DemodPathOffset);
    return r;
}

SymbolRateSettleResult settleSymbolRate(boardlink::Stv09xxDriver& d,
                                        const SymbolRateSettleParams& p) {
    SymbolRateSettleResult r;
    // 50,000 µs is 50 ms. If the delay cannot be made, nothing is read and waited stays false.
    if (!d.DelayMicroseconds(50'000)) {
        return r;
    }
    r.waited = true;
    // Without a core, rate stays empty and the window reads the rate itself.
    if (p.core != nullptr) {
        r.rate.emplace();
        p.core->readStep(TickStep::SymbolRate, p.request, *r.rate);
    }
    return r;
}

MasterClockResult setLowSymbolRateClock(boardlink::Stv09xxDriver& d, const MasterClockParams& p) {
    // The result reports the driver's clock and crystal values as they stand after the clock call.
    d.CrystalFrequency = p.crystal;
    d.CrystalFrequencyStv0910 = p.crystalStv0910;
    MasterClockResult r;
    r.ok = true;
    // ok is taken from the call only on the non-STV0910 path; on the STV0910 it stays true.
    if (p.stv0910) {
        boardlink::SetMasterClockStv0910(d, p.nimType, p.low ? 6 : 1);
    } else {
        r.ok = boardlink::SetMasterClock(d, p.nimType, p.low, p.pathOffset);
    }
    r.masterClock = d.MasterClock;
    r.masterClockStv0910 = d.MasterClockStv0910;
    r.crystal = d.CrystalFrequency;
    r.crystalStv0910 = d.CrystalFrequencyStv0910;
    return r;
}

ClockRegisters readClockRegisters(boardlink::Stv09xxDriver& d) {
    ClockRegisters r;
    // If SYNTCTRL cannot be read, read stays false and DEMOD is not tried. A failed DEMOD read
    // only leaves demod empty.
    if (!d.Read_register(d.DemodAddress, reg::SYNTCTRL, r.syntctrl)) {
        return r;
    }
    r.read = true;
    std::uint8_t demod = 0;
    if (d.Read_register(d.DemodAddress, onPath(d, reg::DEMOD), demod)) {
        r.demod = demod;
    }
    return r;
}

std::uint8_t demodModeConfigFor(int standard) {
    switch (standard) {
        case 0:
            return 0x59;
        case 1:
            return 0x99;
        // Any standard other than 0 or 1 gets the value for either standard.
        default:
            return 0xD9;
    }
}

bool writeDemodModeConfig(boardlink::Stv09xxDriver& d, const DemodModeConfigParams& p) {
    return d.Write_register(d.DemodAddress, onPath(d, reg::DMDCFGMD), p.value);
}

std::uint8_t dvbsFecRatesFor(int item) {
    // Items 1 to 6 each set one bit beside 0x40: item 1 gives 0x41 and item 6 gives 0x60. Item 0
    // or any item outside the range gives 0x7F.
    if (item >= 1 && item <= 6) {
        return static_cast<std::uint8_t>(0x40 | (1 << (item - 1)));
    }
    return 0x7F;
}

int dvbsFecRateBits(std::uint8_t prvit) {
    return fieldOf(prvit, fld::PRVIT_RATES);
}

bool writeDvbsFecRates(boardlink::Stv09xxDriver& d, const DvbsFecRatesParams& p) {
    return boardlink::WriteDvbsFecRates(d, p.value, d.DemodPathOffset);
}

}  // namespace receiver
