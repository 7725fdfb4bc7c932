/*
 * Drives the STV09xx demodulator through the register sequences of a carrier search. Helpers map
 * path-1 addresses onto the driver's path, toggle the TS output reset bit, set the DC offset
 * compensation item and read the derotator start back. A full search start is searchStartSettings
 * followed by searchStartCommand, sharing a SearchStartCarry whose stopped flag makes the second
 * do nothing after the first failed. oneSearch performs the short search in one call through
 * carrierStart, and every step hands its logs and read-backs to the caller instead of showing
 * them.
 */
#include "receiver/search/search_steps.h"

#include <algorithm>
#include <cmath>

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv0910_regs.h"

namespace receiver {

namespace {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;
using boardlink::withField;

// The search mode that resets the demodulator.
constexpr unsigned kDemodReset = 0x1F;

// DMDISTATE value of each search mode item.
constexpr std::uint8_t kSearchModes[kSearchModeItems] = {0x00, 0x01, 0x15, 0x05, 0x18, 0x0A,
                                                         0x0B, 0x1C, 0x1F, 0x14, 0x11};

// The items whose mode the search start writes: the cold and warm starts.
bool startWritesMode(int item) {
    // Four items pass, 2 through 5 inclusive; kColdStartItem is 2 and kWarmStartItem is 4, and
    // items 3 and 5 also pass.
    return item == 2 || item == 3 || item == 4 || item == 5;
}

// A path-1 address on the driver's path.
std::uint16_t onPath(const boardlink::Stv09xxDriver& d, std::uint16_t address) {
    // Subtraction wraps in 16 bits, so with an offset of 0 the address is used as given and every
    // other path shifts each register by the same amount.
    return static_cast<std::uint16_t>(address - d.DemodPathOffset);
}

// The DC offset compensation item set as its control does when clicked: the mode written,
// then the compensation state read back. Nothing when the item is already the one shown.
void setDcOffsetItem(boardlink::Stv09xxDriver& d, DcOffsetItem& item, int value,
                     std::vector<QString>& logs, std::optional<IqCompensation>& shown) {
    // The compare runs before the assignment so a repeated selection does not rewrite the chip;
    // the callers here ask for 0 before a search and 1 after it.
    if (value == item.index) {
        return;
    }
    item.index = value;
    // An index of -1 is written as 0. A failed write is only logged, and the read-back below still
    // runs.
    if (!boardlink::WriteDcOffsetComp(d, static_cast<std::uint8_t>(std::max(0, value)),
                                      d.DemodPathOffset)) {
        logs.push_back(QStringLiteral("Could not set DC Offset Compensation."));
    }
    IqCompensation iq;
    // When this read fails, item.index keeps the requested value and `shown` is left as it was.
    if (!boardlink::ReadIqCompensation(d, iq.dc, iq.amplitude, iq.quadrature, d.DemodPathOffset)) {
        return;
    }
    // The chip's DC value becomes the shown item, clamped to -1..count-1; with count 0 every value
    // clamps to -1.
    item.index = std::clamp(int{iq.dc}, -1, item.count - 1);
    std::uint8_t value8 = 0;
    // A failed AGC1CFG read only logs, so `shown` is still set, with agc1cfg empty.
    if (boardlink::ReadPathRegister(d, reg::AGC1CFG, value8)) {
        iq.agc1cfg = value8;
    } else {
        logs.push_back(QStringLiteral("Could not read AGC1CFG."));
    }
    shown = iq;
}

// setDcOffsetItem with what the window shows of it; nothing when the item stood.
std::optional<DcOffsetShown> dcOffsetItemShown(boardlink::Stv09xxDriver& d, DcOffsetItem& item,
                                               int value, std::vector<QString>& logs) {
    // This check repeats setDcOffsetItem's so that an unchanged item yields nullopt rather than an
    // empty DcOffsetShown.
    if (value == item.index) {
        return std::nullopt;
    }
    DcOffsetShown shown;
    setDcOffsetItem(d, item, value, logs, shown.iq);
    // The clamped read-back when the IQ read worked, otherwise the requested value.
    shown.index = item.index;
    return shown;
}

// The derotator's start and base as read back, each word high byte first.
DerotatorStart readDerotatorStart(boardlink::Stv09xxDriver& d, bool isStv0910,
                                  std::int64_t clockKhz) {
    const auto read16 = [&](std::uint16_t highAddress) -> std::optional<std::uint16_t> {
        std::uint8_t h = 0, l = 0;
        // Either byte failing makes the whole word empty; the high byte is read first.
        if (!d.Read_register(d.DemodAddress, onPath(d, highAddress), h) ||
            !d.Read_register(d.DemodAddress, onPath(d, static_cast<std::uint16_t>(highAddress + 1)),
                             l)) {
            return std::nullopt;
        }
        // h 0x12 and l 0x34 give 0x1234.
        return static_cast<std::uint16_t>(h << 8 | l);
    };
    // The STV0910 turns the derotator the other way.
    const auto toKhz = [isStv0910, clockKhz](std::uint16_t value) {
        // The word is taken as signed 16-bit and scaled by clock/65536, truncating toward zero:
        // with clockKhz 135000, 0x4000 gives 33750 kHz on an STV0910 and -33750 otherwise, and
        // 0xC000 gives the opposite signs.
        const std::int64_t v = static_cast<std::int16_t>(value);
        return isStv0910 ? v * clockKhz / 65536 : -v * clockKhz / 65536;
    };
    DerotatorStart start;
    start.init = read16(reg::CFRINIT1);
    if (start.init) {
        start.initKhz = toKhz(*start.init);
        // The base is read only once the start was, through the path mapping like every other read
        // here.
        start.base = read16(stv0910::P1_CFRIBASE1);
        if (start.base) {
            start.baseKhz = toKhz(*start.base);
        }
    }
    return start;
}

// The TS output's reset bit toggled `times` times; false at the first failed write. A failed
// read toggles what it could not read and adds `readFailure` to the log when it is given.
bool toggleTsReset(boardlink::Stv09xxDriver& d, int times, std::vector<QString>* logs,
                   const QString& readFailure) {
    for (int i = 0; i < times; ++i) {
        std::uint8_t value = 0;
        // With no log a failed read stops the loop. With one, the failure is logged and value
        // stays 0, so the write below sets just the reset bit's mask.
        if (!d.Read_register(d.DemodAddress, onPath(d, reg::TSCFGH), value)) {
            if (logs == nullptr) {
                return false;
            }
            logs->push_back(readFailure);
        }
        if (!d.Write_register(d.DemodAddress, onPath(d, reg::TSCFGH),
                              value ^ fld::TSCFGH_RESET.Mask)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::uint8_t searchModeValue(int item) {
    // Negative items and items from kSearchModeItems up give 0 instead of reading past the table.
    return item >= 0 && item < kSearchModeItems ? kSearchModes[item] : 0;
}

SearchModeResult setSearchMode(boardlink::Stv09xxDriver& d, const SearchModeParams& p) {
    SearchModeResult r;
    // A failed write returns at once with no read-back; a failed read-back leaves demodMode empty
    // without a log line.
    if (!boardlink::WriteDemodMode(d, searchModeValue(p.item), d.DemodPathOffset)) {
        r.logs.push_back(QStringLiteral(" set demode mode raté"));
        return r;
    }
    std::uint8_t mode = 0;
    if (boardlink::ReadDemodMode(d, mode, d.DemodPathOffset)) {
        r.demodMode = mode;
    }
    return r;
}

CarrierWords carrierWords(std::int32_t khz, double masterClockHz, std::uint16_t up,
                          std::uint16_t low) {
    CarrierWords w;
    // init is -round(khz·65536·1000/masterClockHz); the 64-bit product keeps khz·65536000 from
    // overflowing. For example, 1000 kHz on a 135 MHz clock gives -round(485.45) = -485.
    w.init = static_cast<std::int32_t>(
        -std::nearbyint(static_cast<double>(std::int64_t{khz} * 65536 * 1000) / masterClockHz));
    w.up = up;
    w.low = low;
    // The window spans twice the start, on the side the start lies.
    if (w.init >= 0 && w.init < 16384) {
        w.up = static_cast<std::uint16_t>(2 * w.init);
        w.low = 0;
    } else if (w.init >= -16384 && w.init < 0) {
        w.up = 0;
        w.low = static_cast<std::uint16_t>(2 * w.init);
    }
    // The two's-complement bytes: -485 is 0xFE1B, so the high byte is 0xFE and the low byte 0x1B.
    w.initHigh = static_cast<std::uint8_t>((w.init >> 8) & 0xFF);
    w.initLow = static_cast<std::uint8_t>(w.init & 0xFF);
    return w;
}

CarrierStartResult carrierStart(boardlink::Stv09xxDriver& d, const CarrierStartParams& p) {
    CarrierStartResult r;
    const std::uint8_t address = d.DemodAddress;
    // Counts failed writes only; the CARCFG writes below are not passed through it.
    const auto logged = [&r](bool ok) { r.failures += ok ? 0 : 1; };
    const auto writeInit = [&] {
        logged(d.Write_register(address, onPath(d, reg::CFRINIT1), p.initHigh));
        logged(d.Write_register(address, onPath(d, reg::CFRINIT0), p.initLow));
        if (p.stv0910) {
            // On an STV0910 the start is also copied to the path-2 base registers, at their fixed
            // addresses without the path mapping.
            logged(d.Write_register(address, stv0910::P2_CFRIBASE1, p.initHigh));
            logged(d.Write_register(address, stv0910::P2_CFRIBASE0, p.initLow));
        }
    };
    writeInit();
    std::uint8_t carcfg = 0;
    // A failed CARCFG read returns with the start not read back, so r.start.init is empty.
    if (!d.Read_register(address, onPath(d, reg::CARCFG), carcfg)) {
        return r;
    }
    if (p.narrow) {
        if (!p.stv0910) {
            // Narrow mode on other chips clears bit 7 without checking the write; an STV0910
            // leaves CARCFG as read.
            d.Write_register(address, onPath(d, reg::CARCFG),
                             withField(carcfg, fld::CARCFG_BIT7, 0));
        }
        logged(d.Write_register(address, onPath(d, reg::CFRUP1), p.upWord >> 8));
        logged(d.Write_register(address, onPath(d, reg::CFRUP0), p.upWord & 0xFF));
        logged(d.Write_register(address, onPath(d, reg::CFRLOW1), p.lowWord >> 8));
        logged(d.Write_register(address, onPath(d, reg::CFRLOW0), p.lowWord & 0xFF));
        // The start is written a second time after the window bytes, so it is the last derotator
        // write.
        writeInit();
    } else if (!d.Write_register(
                   address, onPath(d, reg::CARCFG),
                   withField(withField(carcfg, fld::CARCFG_BIT7, 1), fld::CARCFG_BIT6, 1))) {
        return r;
    }
    r.start = readDerotatorStart(d, p.stv0910, p.clockKhz);
    return r;
}

SearchSettingsResult searchStartSettings(boardlink::Stv09xxDriver& d, const SearchSettingsParams& p,
                                         SearchStartCarry& carry) {
    SearchSettingsResult r;
    const std::uint8_t address = d.DemodAddress;
    const auto logged = [&r](bool ok) {
        if (!ok) {
            r.logs.push_back(QStringLiteral("raté"));
        }
    };
    // Only ever sets stopped; nothing here clears it, so a carry reused after a stop keeps
    // searchStartCommand skipped.
    const auto stop = [&]() {
        carry.stopped = true;
        r.stopped = true;
        return r;
    };
    // The TS output's reset bit is toggled around the start, four times in all.
    std::uint8_t tscfgh = 0;
    if (!d.Read_register(address, onPath(d, reg::TSCFGH), tscfgh)) {
        return stop();
    }
    // The bit is flipped once here and that byte is written twice, 10 ms apart; searchStartCommand
    // flips it three more times.
    tscfgh ^= fld::TSCFGH_RESET.Mask;
    if (!d.Write_register(address, onPath(d, reg::TSCFGH), tscfgh) ||
        !d.DelayMicroseconds(10'000) ||
        !d.Write_register(address, onPath(d, reg::TSCFGH), tscfgh) ||
        !d.DelayMicroseconds(10'000)) {
        return stop();
    }
    // DC-offset compensation rests while the demodulator searches.
    r.dc = dcOffsetItemShown(d, carry.dc, 0, r.logs);
    std::uint8_t state8 = 0;
    if (!d.Read_register(address, onPath(d, reg::DMDISTATE), state8) ||
        !d.Write_register(address, onPath(d, reg::DMDISTATE),
                          withField(state8, fld::DMDISTATE_MODE, kDemodReset))) {
        return stop();
    }
    d.DelayMicroseconds(10'000);
    std::uint8_t carcfg = 0;
    if (!d.Read_register(address, onPath(d, reg::CARCFG), carcfg)) {
        return stop();
    }
    if (p.narrow) {
        const auto next =
            p.stv0910 ? withField(withField(carcfg, fld::CARCFG_BITS7_4, 0), fld::CARCFG_BIT6, 1)
                      : withField(carcfg, fld::CARCFG_BIT7, 0);
        if (!d.Write_register(address, onPath(d, reg::CARCFG), next)) {
            return stop();
        }
        // Failed window writes log "raté" but do not stop the sequence.
        logged(d.Write_register(address, onPath(d, reg::CFRUP1), p.upWord >> 8));
        logged(d.Write_register(address, onPath(d, reg::CFRUP0), p.upWord & 0xFF));
        logged(d.Write_register(address, onPath(d, reg::CFRLOW1), p.lowWord >> 8));
        logged(d.Write_register(address, onPath(d, reg::CFRLOW0), p.lowWord & 0xFF));
    } else if (!p.stv0910) {
        // Wide on other chips sets bit 7 without checking the write; an STV0910 leaves CARCFG as
        // read.
        d.Write_register(address, onPath(d, reg::CARCFG), withField(carcfg, fld::CARCFG_BIT7, 1));
    }
    std::uint8_t dmdcfgmd = 0;
    // A failed read is logged and the three fields are then merged into 0.
    logged(d.Read_register(address, onPath(d, reg::DMDCFGMD), dmdcfgmd));
    dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_DOPPLER, p.doppler ? 1 : 0);
    dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_SR_SCAN, p.srScan);
    dmdcfgmd = withField(dmdcfgmd, fld::DMDCFGMD_SR_RANGE, p.srRange);
    if (!d.Write_register(address, onPath(d, reg::DMDCFGMD), dmdcfgmd)) {
        return stop();
    }
    std::uint8_t readBack = 0;
    // Recorded with the path-1 address, as RegisterRead expects.
    if (boardlink::ReadPathRegister(d, reg::DMDCFGMD, readBack)) {
        r.demodModeConfig = RegisterRead{reg::DMDCFGMD, readBack};
    }
    logged(d.Write_register(address, onPath(d, reg::DMDCFG2), 0x3B));
    std::uint8_t dmdcfg2 = 0;
    if (d.Read_register(address, onPath(d, reg::DMDCFG2), dmdcfg2)) {
        r.dmdcfg2 = dmdcfg2;
    }
    logged(d.Write_register(address, onPath(d, reg::RTC), 0x68));

    // The carrier loop's bandwidth for the symbol rate. DVB-S2 is wanted when the demodulator
    // decodes it or the mode chosen now allows it; below 160 kS/s "Auto" counts as DVB-S2, up
    // to 260 kS/s only the fixed choice does.
    const std::uint32_t rate = p.symbolRateSps;
    std::uint8_t carfreq = 0;
    std::optional<std::uint8_t> carhdr;
    // Five bands by symbol rate: under 160k, 160k to 260k, 260k to 2M, 2M to 10M, and the rest.
    // For example, 120 kS/s with dvbMode 2 on an STV0910 takes the DVB-S2 value for 100k and up.
    // At 200 kS/s the same mode takes the non-DVB-S2 value unless decodesDvbs2 is set.
    if (rate < 160'000) {
        const bool dvbs2 = p.decodesDvbs2 || p.dvbMode > 0;
        carfreq = !p.stv0910 ? 0x67 : dvbs2 ? (rate < 100'000 ? 0xAC : 0x5A) : 0x4A;
        carhdr = 0x40;
    } else if (rate < 260'000) {
        const bool dvbs2 = p.decodesDvbs2 || p.dvbMode == 1;
        carfreq = !p.stv0910 ? 0x67 : dvbs2 ? 0x9F : 0x7B;
        carhdr = 0x40;
    } else if (rate < 2'000'000) {
        carfreq = p.stv0910 ? 0x3D : 0x1D;
        carhdr = 0x40;
    } else if (rate < 10'000'000) {
        carfreq = p.stv0910 ? 0x2C : 0x1A;
        carhdr = 0x20;
    } else {
        carfreq = p.stv0910 ? 0x19 : 0x2B;
    }
    if (!d.Write_register(address, onPath(d, reg::CARFREQ), carfreq)) {
        return stop();
    }
    if (carhdr) {
        logged(d.Write_register(address, onPath(d, reg::RTC), 0x68));
        if (!d.Write_register(address, onPath(d, reg::CARHDR), *carhdr)) {
            return stop();
        }
    }
    return r;
}

SearchCommandResult searchStartCommand(boardlink::Stv09xxDriver& d, const SearchCommandParams& p,
                                       SearchStartCarry& carry) {
    SearchCommandResult r;
    // With the first half stopped, r.ran stays false and the chip is not touched.
    if (carry.stopped) {
        return r;
    }
    r.ran = true;
    // The derotator is read back before the mode write that starts the search.
    r.start = readDerotatorStart(d, p.stv0910, p.clockKhz);
    // For items outside 2–5 no mode is written, but the TS toggles and the DC restore still run. A
    // failed mode write returns before both.
    if (startWritesMode(p.item) &&
        !boardlink::WriteDemodMode(d, searchModeValue(p.item), d.DemodPathOffset)) {
        return r;
    }
    // With no log, a failed read or write ends the toggling and returns before the DC restore.
    if (!toggleTsReset(d, 3, nullptr, {})) {
        return r;
    }
    // Item 1 is asked for, undoing the 0 set in searchStartSettings.
    r.dc = dcOffsetItemShown(d, carry.dc, 1, r.logs);
    return r;
}

OneSearchResult oneSearch(boardlink::Stv09xxDriver& d, const OneSearchParams& p) {
    OneSearchResult r;
    const std::uint8_t address = d.DemodAddress;
    const std::uint16_t offset = d.DemodPathOffset;
    // Works on a copy of the item; every exit goes through done(), which reports the copy's final
    // index.
    DcOffsetItem dc = p.dc;
    const auto done = [&]() {
        r.dcIndex = dc.index;
        return r;
    };
    // The warm mode goes in before the reset sequence; a failed read-back after a good write
    // leaves demodMode empty.
    if (p.warmModeWrite) {
        std::uint8_t mode = 0;
        if (!boardlink::WriteDemodMode(d, searchModeValue(kWarmStartItem), offset)) {
            r.logs.push_back(QStringLiteral(" set demode mode raté"));
        } else if (boardlink::ReadDemodMode(d, mode, offset)) {
            r.demodMode = mode;
        }
    }
    std::uint8_t tscfgh = 0;
    // Unlike the full start, read failures here are only logged. tscfgh then stays 0, and the
    // write below sets just the reset bit's mask.
    if (!d.Read_register(address, onPath(d, reg::TSCFGH), tscfgh)) {
        r.logs.push_back(QStringLiteral("readS1 raté_proc_minisearch"));
    }
    if (!d.Write_register(address, onPath(d, reg::TSCFGH), tscfgh ^ fld::TSCFGH_RESET.Mask)) {
        return done();
    }
    // DC compensation rests during the reset and is set back to 1 at the end.
    setDcOffsetItem(d, dc, 0, r.logs, r.iq);
    std::uint8_t state8 = 0;
    // A failed read is logged, and the mode field is then merged into 0.
    if (!d.Read_register(address, onPath(d, reg::DMDISTATE), state8)) {
        r.logs.push_back(QStringLiteral("raté1"));
    }
    if (!d.Write_register(address, onPath(d, reg::DMDISTATE),
                          withField(state8, fld::DMDISTATE_MODE, kDemodReset))) {
        r.logs.push_back(QStringLiteral("raté2"));
    }
    // The same sense as the full search, or an inverted NIM restarts on the mirror side.
    r.start = carrierStart(d, p.start);
    // Same item rule as searchStartCommand; a failed write returns before the TS toggles and the
    // DC restore.
    if (startWritesMode(p.item) && !boardlink::WriteDemodMode(d, searchModeValue(p.item), offset)) {
        return done();
    }
    // With a log given, failed reads are logged as "raté" and toggling goes on; only a failed
    // write stops it.
    if (!toggleTsReset(d, 3, &r.logs, QStringLiteral("raté"))) {
        return done();
    }
    setDcOffsetItem(d, dc, 1, r.logs, r.iq);
    return done();
}

}  // namespace receiver
