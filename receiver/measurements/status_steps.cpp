/*
 * Carries out single chip reads and writes for the status display through a Stv09xxDriver, and
 * decodes the status bytes those reads return. Register addresses are written for the first path
 * and moved to the driver's path by subtracting DemodPathOffset, except for the few STV0910
 * registers read at fixed addresses. The decoders work only on bytes already read. The chip steps
 * report failures as false or as empty optionals instead of stopping.
 */
#include "receiver/measurements/status_steps.h"

#include <algorithm>

#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv0903_regs.h"
#include "boardlink/stv0910_regs.h"
#include "boardlink/stv09xx_regs.h"

namespace receiver {

namespace {

namespace fld = boardlink::fld;
namespace reg = boardlink::reg;
namespace stv0903 = boardlink::stv0903;
namespace stv0910 = boardlink::stv0910;
using boardlink::fieldBits;
using boardlink::fieldOf;

// The MODCOD's bits in each of the three MODCOD registers read.
constexpr std::uint8_t kModcodBits = 0x7F;
// TSSTATUS: the TS output is on (bit 0), beside its lock.
constexpr std::uint8_t kTsOutputOn = 0x01;
// PDELSTATUS1 values with the delineator delivering frames the LDPC decoder corrected.
constexpr std::uint8_t kLdpcDelivering[] = {0x03, 0x07, 0x83};
// CAR2CFG's bit 5, which the demodulator's set-up keeps on.
constexpr std::uint8_t kCar2CfgKept = 0x20;
// The tone's control: on, or off (the 22 kHz output held low).
constexpr std::uint8_t kToneOn = 0;
constexpr std::uint8_t kToneOff = 2;
// The settling wait after the cold start's mode writes.
constexpr std::uint32_t kColdStartSettleUs = 100;

std::uint16_t at(std::uint16_t address, std::uint16_t offset) {
    // Path addresses count down from the first path's: 0x1200 with offset 0x200 becomes 0x1000.
    return static_cast<std::uint16_t>(address - offset);
}

}  // namespace

DemodStatusLevels decodeDemodStatus(const TickReadings& r) {
    DemodStatusLevels s;
    s.header = fieldOf(r.dmdState, fld::DMDSTATE_HEADER_MODE);
    s.carrierLock = fieldOf(r.dStatus, fld::DSTATUS_CARRIER_LOCK) != 0;
    s.timing = fieldOf(r.dStatus, fld::DSTATUS_TIMING_LOCK);
    // Timing lock counts from the field's value 2 upward; 0 and 1 are not locked.
    s.timingLock = s.timing >= 2;
    s.demodLock = fieldOf(r.dStatus, fld::DSTATUS_FINAL_LOCK) != 0;
    s.tsLock = fieldOf(r.tsStatus, fld::TSSTATUS_TS_LOCK) != 0;
    s.viterbiRateKnown = fieldOf(r.vStatusVit, fld::VSTATUSVIT_FEC_LOCK) != 0;
    s.viterbiLock = fieldOf(r.vStatusVit, fld::VSTATUSVIT_VITERBI_LOCK) != 0;
    // The whole register must equal one of the three values; sharing bits with them is not enough.
    s.ldpcLock = std::find(std::begin(kLdpcDelivering), std::end(kLdpcDelivering), r.pdelStatus1) !=
                 std::end(kLdpcDelivering);
    return s;
}

bool modcodSteady(const std::uint8_t (&modcodRegs)[3]) {
    // Only the low seven bits are compared, so 0x85 and 0x05 count as the same MODCOD.
    return (modcodRegs[0] & kModcodBits) == (modcodRegs[1] & kModcodBits) &&
           (modcodRegs[1] & kModcodBits) == (modcodRegs[2] & kModcodBits);
}

bool tsOutputLocked(std::uint8_t tsStatus) {
    const std::uint8_t both = fld::TSSTATUS_TS_LOCK.Mask | kTsOutputOn;
    // The TS lock bit and bit 0 must both be set; either one alone gives false.
    return (tsStatus & both) == both;
}

std::uint8_t viterbiStatusBits(std::uint8_t viterbiStatus) {
    return viterbiStatus & (fld::VSTATUSVIT_VITERBI_LOCK.Mask | fld::VSTATUSVIT_FEC_LOCK.Mask);
}

std::uint8_t car2CfgFor(int loop2Algorithm, bool dvbs2) {
    // A negative algorithm becomes 0; algorithm 3 for DVB-S gives 0x23, and DVB-S2 adds the
    // loop-on bit.
    return static_cast<std::uint8_t>(std::max(0, loop2Algorithm) | kCar2CfgKept |
                                     (dvbs2 ? fieldBits(fld::CAR2CFG_LOOP_ON, 1) : 0));
}

bool writeCar2Cfg(boardlink::Stv09xxDriver& d, std::uint8_t value) {
    return d.Write_register(d.DemodAddress, at(reg::CAR2CFG, d.DemodPathOffset), value);
}

std::optional<std::uint8_t> readSearchMode(boardlink::Stv09xxDriver& d) {
    std::uint8_t mode = 0;
    if (!boardlink::ReadDemodMode(d, mode, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return mode;
}

std::vector<std::optional<std::uint8_t>> coldStartModeWrites(boardlink::Stv09xxDriver& d,
                                                             int writes) {
    std::vector<std::optional<std::uint8_t>> modes;
    for (int i = 0; i < writes; ++i) {
        std::uint8_t mode = 0;
        if (!boardlink::WriteDemodMode(d, kColdStartMode, d.DemodPathOffset)) {
            modes.emplace_back();
        } else if (boardlink::ReadDemodMode(d, mode, d.DemodPathOffset)) {
            modes.emplace_back(mode);
        }
    }
    // The wait runs once after all the writes, also when writes is 0 or every write failed.
    d.DelayMicroseconds(kColdStartSettleUs);
    return modes;
}

std::vector<std::optional<std::uint8_t>> readTsDebugRegisters(boardlink::Stv09xxDriver& d) {
    return ReceiverCore::readRegisters(
        d, {stv0910::P2_TSSTATEL, at(reg::TSSTATUS2, d.DemodPathOffset), stv0910::P2_TSDEBUGL});
}

void showReaderLine(boardlink::Stv09xxDriver& d, const ReaderLineParams& p) {
    boardlink::SetBoardLeds(d.i2c, false, p.on);
    if (p.toneFollowsReader) {
        // On the STV0910, output B takes the first path's tone register and output A the second's;
        // any other demodulator uses the STV0903 control register.
        const std::uint16_t toneControl =
            p.stv0910 ? (p.outputB ? stv0910::P1_DISTXCFG : stv0910::P2_DISTXCFG)
                      : stv0903::DISTXCTL;
        d.Write_register(d.DemodAddress, toneControl, p.on ? kToneOn : kToneOff);
    }
}

DerotatorInit readDerotatorInit(boardlink::Stv09xxDriver& d, bool stv0910) {
    const std::uint16_t offset = d.DemodPathOffset;
    auto read16 = [&](std::uint16_t high) -> std::optional<std::uint16_t> {
        std::uint8_t h = 0, l = 0;
        // The high byte comes from the given register and the low byte from the next address, both
        // moved to the driver's path; either failure gives none.
        if (!d.Read_register(d.DemodAddress, at(high, offset), h) ||
            !d.Read_register(d.DemodAddress, at(static_cast<std::uint16_t>(high + 1), offset), l)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>(h << 8 | l);
    };
    auto toKhz = [&](std::uint16_t word) {
        // The word is signed: 0x1000 with a clock of 135000000 gives 4096 x 135000 / 65536 = 8437
        // after integer division; the other demodulators reverse the sign and give -8437.
        const std::int64_t w = static_cast<std::int16_t>(word);
        return stv0910 ? w * (d.MasterClockStv0910 / 1000) / 65536
                       : -w * (d.MasterClock / 1000) / 65536;
    };
    DerotatorInit r;
    r.init = read16(reg::CFRINIT1);
    // Without the start word the base is not read, and both kHz values stay 0.
    if (!r.init) {
        return r;
    }
    r.initKhz = toKhz(*r.init);
    // Read at the first-path CFRIBASE1 address moved by the path offset, whatever the demodulator;
    // a failed read leaves baseKhz at 0.
    r.base = read16(stv0910::P1_CFRIBASE1);
    if (r.base) {
        r.baseKhz = toKhz(*r.base);
    }
    return r;
}

}  // namespace receiver
