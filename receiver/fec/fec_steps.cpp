/*
 * Wraps the FEC display's chip accesses into small steps that each return what they read, as an
 * optional value or a result struct, so a failed bus access shows as an empty field or a false
 * flag. The MODCOD read-out decodes first and only then reads TMGOBS and ACLC, as the caller asks.
 * The error-counter set-up builds ERRCTRL1 from the chosen items and reads both controls back only
 * for the debug panel. kDecoderReadouts lists the debug panel's registers: decoderReadoutsFor
 * picks a NIM's rows, decoderReadoutAddresses places them on the current path, and the field
 * helpers split the values read.
 */
#include "receiver/fec/fec_steps.h"

#include <algorithm>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"

namespace receiver {

namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;

// ERRCTRL2 while the counters run: counter 2 counts as the chip starts it.
constexpr std::uint8_t kErrCtrl2 = 0xC0;

// The register is given by its path 1 address; the result of boardlink::ReadPathRegister is passed
// on unchanged.
std::optional<std::uint8_t> readPath(boardlink::Stv09xxDriver& d, std::uint16_t path1Address) {
    return boardlink::ReadPathRegister(d, path1Address);
}

}  // namespace

// The extra reads run only after DecodeModcod succeeded, so tmgobs and aclc stay empty both when
// they are not wanted and when the MODCOD could not be decoded; a failed extra read leaves its
// field empty without clearing decoded.
ModCodRead readModCod(boardlink::Stv09xxDriver& d, const ModCodParams& p) {
    ModCodRead r;
    r.decoded = boardlink::DecodeModcod(d, r.modulation, r.codeRate, r.modcod, r.frameType,
                                        d.DemodPathOffset);
    if (r.decoded && p.fecShown) {
        r.tmgobs = readPath(d, reg::TMGOBS);
    }
    if (r.decoded && p.optimize) {
        r.aclc = readPath(d, reg::ACLC);
    }
    return r;
}

ErrorCounterResult setErrorCounters(boardlink::Stv09xxDriver& d, const ErrorCounterParams& p) {
    ErrorCounterResult r;
    // The error type goes in the high nibble and the event count item in the low one: type 3 with
    // events item 5 gives 3*16+5 = 0x35. A negative events item counts as 0.
    const auto errCtrl1 = static_cast<std::uint8_t>(p.type * 16 + std::max(0, p.events));
    r.written = boardlink::WriteErrorCounterControl(d, errCtrl1, kErrCtrl2, d.DemodPathOffset);
    // Both a failed write and a hidden debug panel end here, leaving ctrl1 and ctrl2 empty.
    if (!r.written || !p.debug) {
        return r;
    }
    r.ctrl1 = readPath(d, reg::ERRCTRL1);
    r.ctrl2 = readPath(d, reg::ERRCTRL2);
    return r;
}

// The && stops at the first failed write, so LDPCERR0 is not written when LDPCERR1 could not be.
// Both are written at their fixed addresses, with no path offset.
bool clearLdpcErrors(boardlink::Stv09xxDriver& d) {
    return d.Write_register(d.DemodAddress, reg::LDPCERR1, 0) &&
           d.Write_register(d.DemodAddress, reg::LDPCERR0, 0);
}

// Empty when the field read fails, otherwise the BCHERR_COUNT field.
std::optional<std::uint8_t> readBchErrors(boardlink::Stv09xxDriver& d) {
    std::uint8_t bch = 0;
    if (!boardlink::ReadField(d, fld::BCHERR_COUNT, bch)) {
        return std::nullopt;
    }
    return bch;
}

// The address and offset come from p, not from the driver's current path, so the restart and the
// later readPacketCounter reach the same counter even if the window has changed path in between.
bool restartPacketCounter(boardlink::Stv09xxDriver& d, const PacketCounterPath& p) {
    return d.Write_register(p.address, static_cast<std::uint16_t>(reg::ERRCNT10 - p.offset), 0xFF);
}

std::optional<std::array<std::uint8_t, 3>> readPacketCounter(boardlink::Stv09xxDriver& d,
                                                             const PacketCounterPath& p) {
    std::array<std::uint8_t, 3> bytes{};
    // A single three-byte read starting at ERRCNT12 keeps the three bytes of one count together.
    if (!d.i2c.ReadRegister16Bytes3(p.address, static_cast<std::uint16_t>(reg::ERRCNT12 - p.offset),
                                    bytes[0], bytes[1], bytes[2])) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<double> readTsBitrate(boardlink::Stv09xxDriver& d, std::uint8_t nimType) {
    double bitsPerSecond = 0;
    // Empty on a failed read; the rate is measured on the driver's current path.
    if (!boardlink::ReadTsBitrate(d, nimType, bitsPerSecond, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return bitsPerSecond;
}

std::optional<TsSpeed> readTsSpeed(boardlink::Stv09xxDriver& d, std::uint8_t nimType) {
    TsSpeed s;
    // Empty on a failed read; the clock and speed come back together.
    if (!boardlink::ReadTsSpeed(d, nimType, s.clockHz, s.speed, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return s;
}

namespace {

// Short names that keep each row of the table below on one line: kPath marks a register given by
// its path 1 address, kFixed one read at the same address on every path.
constexpr auto kAll = ReadoutNims::All;
constexpr auto kOlder = ReadoutNims::Stv0903Family;
constexpr auto kStv0910 = ReadoutNims::Stv0910;
constexpr auto kHex = ReadoutKind::Hex;
constexpr auto kLoop = ReadoutKind::Loop;
constexpr auto kHexBar = ReadoutKind::HexBar;
constexpr bool kPath = true, kFixed = false;

}  // namespace

// The STV0910 keeps the loop coefficients and iteration counts at other addresses and has more
// of them; the older NIMs have the QPSK and 8PSK 5/6 LDPC settings only.
const std::array<DecoderReadout, 38> kDecoderReadouts = {{
    {reg::PDELSTATUS1, kPath, kAll, kHex, "PdelStatus1Txt"},
    {reg::PDELSTATUS2, kPath, kAll, kHex, "PdelStatus2Txt"},
    {reg::DMDPLHSTAT, kPath, kAll, kHex, "DMDPlhStatTxt"},
    {reg::PLHMODCOD, kPath, kAll, kHex, "PLHMODCODtxt"},
    {reg::DMDMODCOD, kPath, kAll, kHex, "DMDmodcodTxt"},
    {reg::TMGOBS, kPath, kAll, kHex, "TMGOBStxt"},
    {reg::BCHERR, kFixed, kAll, ReadoutKind::BchErrors, "BCHerrTxt"},
    {reg::HYSTTHRESH, kPath, kAll, ReadoutKind::Nibbles, "HYSTTHRESH"},
    {reg::RTCS2, kPath, kAll, ReadoutKind::Nibbles, "RTCS2"},
    {reg::ACLC2S2Q, kFixed, kOlder, kLoop, "ACLC2S2Q"},
    {stv0910::P2_ACLC2S2Q, kFixed, kStv0910, kLoop, "ACLC2S2Q"},
    {reg::BCLC2S2Q, kFixed, kOlder, kLoop, "BCLC2S2Q"},
    {stv0910::P2_BCLC2S2Q, kFixed, kStv0910, kLoop, "BCLC2S2Q"},
    {reg::ACLC2S28, kFixed, kOlder, kLoop, "ACLC2S28"},
    {stv0910::P2_ACLC2S28, kFixed, kStv0910, kLoop, "ACLC2S28"},
    {reg::BCLC2S28, kFixed, kOlder, kLoop, "BCLC2S28"},
    {stv0910::P2_BCLC2S28, kFixed, kStv0910, kLoop, "BCLC2S28"},
    {stv0910::P2_ACLCS2, kFixed, kStv0910, kLoop, "ACLCS2"},
    {stv0910::P2_BCLCS2, kFixed, kStv0910, kLoop, "BCLCS2"},
    {stv0910::P2_ACLC2S216A, kFixed, kStv0910, kLoop, "ACLC2S216A"},
    {stv0910::P2_BCLC2S216A, kFixed, kStv0910, kLoop, "BCLC2S216A"},
    {stv0910::P2_ACLC2S232A, kFixed, kStv0910, kLoop, "ACLC2S232A"},
    {stv0910::P2_BCLC2S232A, kFixed, kStv0910, kLoop, "BCLC2S232A"},
    {stv0910::P2_DSTATUS4, kFixed, kStv0910, kHex, "DSTATUS4txt"},
    {reg::CORRELMANT, kPath, kAll, kHexBar, "CorrelMant"},
    {reg::GENCFG, kFixed, kAll, kHex, "GENCFGtxt"},
    {reg::NBITER_NF9, kFixed, kOlder, kHexBar, "NBITER_NF_QPSK_56"},
    {stv0910::P2_NBITER_NF9, kFixed, kStv0910, kHexBar, "NBITER_NF_QPSK_56"},
    {reg::GAINLLR_NF9, kFixed, kOlder, kHexBar, "GAINLLR_NF_QPSK_56"},
    {reg::GAINLLR_NF9, kFixed, kStv0910, kHexBar, "GAINLLR_NF_QPSK_56"},
    {reg::NBITER_NF15, kFixed, kOlder, kHexBar, "NBITER_NF_8PSK_56"},
    {stv0910::P2_NBITER_NF15, kFixed, kStv0910, kHexBar, "NBITER_NF_8PSK_56"},
    {reg::GAINLLR_NF15, kFixed, kOlder, kHexBar, "GAINLLR_NF_8PSK_56"},
    {reg::GAINLLR_NF15, kFixed, kStv0910, kHexBar, "GAINLLR_NF_8PSK_56"},
    {stv0910::P2_NBITER_NF21, kFixed, kStv0910, kHexBar, "NBITER_NF_16APSK_56"},
    {stv0910::GAINLLR_NF21, kFixed, kStv0910, kHexBar, "GAINLLR_NF_16APSK_56"},
    {stv0910::P2_NBITER_NF19, kFixed, kStv0910, kHexBar, "NBITER_NF_16APSK_34"},
    {stv0910::GAINLLR_NF19, kFixed, kStv0910, kHexBar, "GAINLLR_NF_16APSK_34"},
}};

// Rows marked All are always taken. A one-family row is taken only when its family matches the
// NIM: the Stv0903Family rows when the NIM is not an STV0910, the Stv0910 rows when it is. The two
// rows sharing a name therefore never both appear, and the indices come out in table order.
std::vector<std::size_t> decoderReadoutsFor(const NimProfile& nim) {
    // A NIM not known yet reads the older rows.
    const bool older = !nim.isStv0910();
    std::vector<std::size_t> rows;
    for (std::size_t k = 0; k < kDecoderReadouts.size(); ++k) {
        const ReadoutNims nims = kDecoderReadouts[k].nims;
        if (nims == ReadoutNims::All || (nims == ReadoutNims::Stv0903Family) == older) {
            rows.push_back(k);
        }
    }
    return rows;
}

// The addresses match decoderReadoutsFor's indices one for one. Path-relative rows subtract the
// path offset from their path 1 address; with an offset of 0x200, 0xF600 becomes 0xF400. Fixed
// rows keep their address.
std::vector<std::uint16_t> decoderReadoutAddresses(const NimProfile& nim,
                                                   std::uint16_t pathOffset) {
    std::vector<std::uint16_t> addresses;
    for (const std::size_t k : decoderReadoutsFor(nim)) {
        const DecoderReadout& row = kDecoderReadouts[k];
        addresses.push_back(
            static_cast<std::uint16_t>(row.pathRelative ? row.reg - pathOffset : row.reg));
    }
    return addresses;
}

// The count field of a BCHERR value already read.
std::uint8_t bchErrorCount(std::uint8_t bchErr) {
    return boardlink::fieldOf(bchErr, fld::BCHERR_COUNT);
}

// Neither nibble is interpreted; the caller shows both.
Nibbles nibblesOf(std::uint8_t value) {
    // HYSTTHRESH and RTCS2 share the layout: unlock/alpha high, lock/beta low.
    return {boardlink::fieldOf(value, fld::RTCS2_ALPHA),
            boardlink::fieldOf(value, fld::RTCS2_BETA)};
}

// Mantissa and exponent of an ACLC or BCLC style byte; the caller formats them.
LoopCoefficient loopCoefficientOf(std::uint8_t value) {
    return {boardlink::fieldOf(value, fld::ACLC_MANTISSA),
            boardlink::fieldOf(value, fld::ACLC_EXPONENT)};
}

}  // namespace receiver
