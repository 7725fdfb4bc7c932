/*
 * Runs the tuner, AGC, LNB, tone and constellation controls on the demodulator driver. Each setter
 * writes through boardlink and then reads the value back, so a caller gets what the chip holds, or
 * empty when a step fails. The request-level functions take the core's NIM profile from
 * coreNimProfile, convert a control's position into chip units for that tuner, and pass it to the
 * lower-level step. The AGC and constellation steps use the driver's DemodPathOffset. They
 * therefore act on whichever demodulator path the driver is set to at the time of the call.
 */
#include "receiver/loops/chip_controls.h"

#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/stb6100.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6111.h"
#include "boardlink/stv6120.h"
#include "boardlink/tuners.h"
#include "platform/delphi_format.h"
#include "receiver/startup/core_nim.h"

namespace receiver {

using boardlink::Stv09xxDriver;
using boardlink::TunerChip;

namespace {

using ReadOne = bool (*)(Stv09xxDriver&, std::uint8_t&, std::uint16_t);
using WriteOne = bool (*)(Stv09xxDriver&, std::uint8_t, std::uint16_t);

// Reads one register of the current path; a failed read gives empty rather than a zero value.
std::optional<std::uint8_t> readOne(Stv09xxDriver& d, ReadOne read) {
    std::uint8_t value = 0;
    if (!read(d, value, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return value;
}

// The read-back only happens if the write succeeded, so a result is the chip's value, not the
// value asked for.
std::optional<std::uint8_t> writeThenRead(Stv09xxDriver& d, WriteOne write, std::uint8_t value,
                                          ReadOne read) {
    if (!write(d, value, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return readOne(d, read);
}

// Formats each register with the same format string and concatenates them; a count of 0 gives an
// empty string.
QString registerLine(const QString& format, const std::uint8_t* registers, std::size_t count) {
    QString text;
    for (std::size_t i = 0; i < count; ++i) {
        text += platform::delphiFormat(format, {registers[i]});
    }
    return text;
}

// Bit 0 is the lowest bit. For example, 0x24 has bits 2 and 5 set.
bool bit(std::uint8_t value, int n) {
    return ((value >> n) & 1) != 0;
}

// The STV6120's registers of its LNAs (10), RF inputs (9) and paths' synthesisers (1, 11).
constexpr std::uint8_t kStv6120Lna = 10;
constexpr std::uint8_t kStv6120Inputs = 9;
constexpr std::uint8_t kStv6120Path1 = 1;
constexpr std::uint8_t kStv6120Path2 = 11;

}  // namespace

std::optional<std::uint8_t> setAgc1Ref(Stv09xxDriver& d, std::uint8_t value) {
    return writeThenRead(d, &boardlink::WriteAgc1Ref, value, &boardlink::ReadAgc1Ref);
}

std::optional<std::uint8_t> getAgc1Ref(Stv09xxDriver& d) {
    return readOne(d, &boardlink::ReadAgc1Ref);
}

std::optional<std::uint8_t> setAgc2Coef(Stv09xxDriver& d, std::uint8_t coef) {
    return writeThenRead(d, &boardlink::WriteAgc2Coef, coef, &boardlink::ReadAgc2Coef);
}

std::optional<std::uint8_t> getAgc2Coef(Stv09xxDriver& d) {
    return readOne(d, &boardlink::ReadAgc2Coef);
}

std::optional<std::uint8_t> setAgc2Ref(Stv09xxDriver& d, std::uint8_t value) {
    return writeThenRead(d, &boardlink::WriteAgc2Ref, value, &boardlink::ReadAgc2Ref);
}

std::optional<std::uint8_t> getAgc2Ref(Stv09xxDriver& d) {
    return readOne(d, &boardlink::ReadAgc2Ref);
}

// Beta and the PWM period go out in one write. The result comes from a separate read, so a good
// write followed by a failed read also gives empty.
std::optional<Agc1BetaAndPwm> setAgc1BetaAndPwm(Stv09xxDriver& d, const Agc1BetaAndPwm& p) {
    if (!boardlink::WriteAgc1BetaAndPwm(d, p.beta, p.period, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return getAgc1BetaAndPwm(d);
}

std::optional<Agc1BetaAndPwm> getAgc1BetaAndPwm(Stv09xxDriver& d) {
    Agc1BetaAndPwm r;
    if (!boardlink::ReadAgc1BetaAndPwm(d, r.beta, r.period, d.DemodPathOffset)) {
        return std::nullopt;
    }
    return r;
}

// The write's result is not returned and nothing is read back.
void setAgc1PushPull(Stv09xxDriver& d, bool pushPull) {
    boardlink::WriteAgc1PushPull(d, pushPull, d.DemodPathOffset);
}

std::optional<BasebandGain> setBaseBandGain(Stv09xxDriver& d, const BasebandGainParams& p) {
    const bool written = boardlink::WriteTunerBasebandGain(d, p.chip, p.address, p.db);
    // The STV6111 has no gain to write or read back.
    if (!written || p.chip == TunerChip::Stv6111) {
        return std::nullopt;
    }
    return getBaseBandGain(d, p);
}

// getBaseBandGain uses only the chip, address and pushPull of its params. The bar position is
// derived from the dB read back, through the chip's own scale.
std::optional<BasebandGain> getBaseBandGain(Stv09xxDriver& d, const BasebandGainParams& p) {
    BasebandGain r;
    r.pushPull = p.pushPull;
    if (!boardlink::ReadTunerBasebandGain(d, p.chip, p.address, r.db, r.pushPull)) {
        return std::nullopt;
    }
    r.position = boardlink::BasebandGainPosition(p.chip, r.db);
    return r;
}

namespace {

// A true flag picks the read-failure text and false the write-failure text. Any chip other than
// the three named falls through to the STV6111 text.
QString bandwidthLine(TunerChip chip, bool written) {
    if (written) {
        return chip == TunerChip::Stv6110   ? QStringLiteral("Pb get STV6110 bandwidth")
               : chip == TunerChip::Stv6120 ? QStringLiteral("Pb get STV6120 bandwidth")
               : chip == TunerChip::Stb6100 ? QStringLiteral("Pb get STB6100 bandwidth")
                                            : QStringLiteral("Pb get STV6111 bandwidth");
    }
    return chip == TunerChip::Stv6110   ? QStringLiteral("Pb writting STV6110 bandwidth")
           : chip == TunerChip::Stv6120 ? QStringLiteral("Pb writting STV6120 bandwidth")
           : chip == TunerChip::Stb6100 ? QStringLiteral("Pb writing STB6100 bandwidth")
                                        : QStringLiteral("Pb ecriture STV6111 bandwidth");
}

}  // namespace

BandwidthResult getBandWidth(Stv09xxDriver& d, const BandwidthParams& p) {
    BandwidthResult r;
    // The value starts at what the window shows and is passed to the read. The bar position is
    // computed even when the read failed and a log line was added.
    r.mhz = p.shownMhz;
    if (!boardlink::ReadTunerBandwidth(d, p.chip, p.address, r.mhz)) {
        r.log.push_back(bandwidthLine(p.chip, true));
    }
    r.position = boardlink::BandwidthPosition(p.chip, r.mhz);
    return r;
}

// The params are copied so the write can update shownMhz in the copy. The read-back runs even when
// the write failed.
BandwidthResult setBandWidth(Stv09xxDriver& d, const BandwidthParams& p) {
    BandwidthParams after = p;
    const bool written =
        boardlink::WriteTunerBandwidth(d, p.chip, p.address, p.wantedMhz, after.shownMhz);
    BandwidthResult r = getBandWidth(d, after);
    if (!written) {
        // The write-failure line goes first, so the log keeps the order of the steps.
        r.log.insert(r.log.begin(), bandwidthLine(p.chip, false));
    }
    return r;
}

// Reads registers 10, 9, 1 and 11 in that order. The first failed read returns at once, leaving
// that field and every later one empty.
Stv6120LnaAndPaths getSTV6120LNAbandPath(Stv09xxDriver& d) {
    Stv6120LnaAndPaths r;
    std::uint8_t v = 0;
    if (!boardlink::ReadStv6120Register(d, kStv6120Lna, v)) {
        return r;
    }
    // Bits 2 to 5 give lnaAOn, lnaA, lnaB and lnaDOn.
    r.lna = Stv6120LnaState{bit(v, 2), bit(v, 3), bit(v, 4), bit(v, 5)};
    if (!boardlink::ReadStv6120Register(d, kStv6120Inputs, v)) {
        return r;
    }
    // Bits 0-1 hold path 1's input and bits 2-3 hold path 2's. For example, 0x06 gives fields 2
    // and 1 before Stv6120InputItem maps them to items.
    r.inputs = std::array<int, 2>{boardlink::Stv6120InputItem(v & 3),
                                  boardlink::Stv6120InputItem((v >> 2) & 3)};
    if (!boardlink::ReadStv6120Register(d, kStv6120Path1, v)) {
        return r;
    }
    // Bit 6 gives sdOff and bit 5 gives syn.
    r.path1 = Stv6120PathState{bit(v, 6), bit(v, 5)};
    if (boardlink::ReadStv6120Register(d, kStv6120Path2, v)) {
        r.path2 = Stv6120PathState{bit(v, 6), bit(v, 5)};
    }
    return r;
}

Stv6120LnaResult setSTV6120LNAandBandPath(Stv09xxDriver& d, const Stv6120LnaParams& p) {
    Stv6120LnaResult r;
    std::uint8_t lna = 0;
    // This read checks that the chip answers. If it does not, nothing is written and written stays
    // false.
    if (!boardlink::ReadStv6120Register(d, kStv6120Lna, lna)) {
        return r;
    }
    r.written = true;
    // The packed byte holds path1 in bit 0, path2 in bit 1 and the LNA flags in bits 2 to 5. For
    // example, path1 with lnaB gives 1+16 = 17.
    const auto enables =
        static_cast<std::uint8_t>(p.path1 + 2 * p.path2 + 4 * p.lna.lnaAOn + 8 * p.lna.lnaA +
                                  16 * p.lna.lnaB + 32 * p.lna.lnaDOn);
    boardlink::WriteStv6120LnaAndBandPath(d, enables);
    // Each path is passed with its enable flag and that flag's complement. p.address is used only
    // by this write.
    if (!boardlink::WriteStv6120PathEnables(d, p.address, p.path1, !p.path1, p.path2, !p.path2)) {
        r.log.push_back(QStringLiteral("pb with SYN_SDoff"));
    }
    // The read-back runs even when the path-enable write failed.
    r.readBack = getSTV6120LNAbandPath(d);
    return r;
}

bool setSTV6120RFinputPath(Stv09xxDriver& d, int path1Input, int path2Input) {
    return boardlink::WriteStv6120RfInputPath(d, path1Input, path2Input);
}

std::optional<TunerFrequency> AfficheFrequency(Stv09xxDriver& d, const NimProfile& profile,
                                               std::uint8_t address) {
    TunerFrequency r;
    bool ok = false;
    // Only the STV6111 reads at the address passed in; the other tuners use the profile's
    // tunerAddress. Only the STV6120 reports lock, so the others keep TunerFrequency's default of
    // true. A tuner not listed gives empty.
    switch (profile.tuner) {
        case TunerChip::Stv6110:
            ok = boardlink::ReadStv6110Frequency(d, profile.tunerAddress, r.khz);
            break;
        case TunerChip::Stb6100:
            ok = boardlink::ReadStb6100Frequency(d, profile.tunerAddress, r.khz);
            break;
        case TunerChip::Stv6111:
            ok = boardlink::ReadStv6111Frequency(d, address, r.khz);
            break;
        case TunerChip::Stv6120:
            ok = boardlink::ReadStv6120Frequency(d, profile.tunerAddress, r.khz, r.locked);
            break;
        default:
            break;
    }
    if (!ok) {
        return std::nullopt;
    }
    return r;
}

std::optional<TunerFrequency> AfficheFrequency2(Stv09xxDriver& d, std::uint8_t address) {
    TunerFrequency r;
    // This starts false, so the result reads as unlocked unless the read sets it.
    r.locked = false;
    if (!boardlink::ReadStv6120Frequency2(d, address, r.khz, r.locked)) {
        return std::nullopt;
    }
    return r;
}

TunerContents AfficheContenuTuner(Stv09xxDriver& d, const NimProfile& profile) {
    const QString plain = QStringLiteral(" %x - ");
    TunerContents r;
    r.shown = true;
    // Register counts per tuner are 8, 25, 11 (for each STV6111) and 12. Except for the STB6100, a
    // failed read leaves the text empty without a log line.
    switch (profile.tuner) {
        case TunerChip::Stv6110: {
            std::array<std::uint8_t, 8> regs{};
            if (boardlink::ReadStv6110Registers(d, profile.tunerAddress, regs)) {
                r.text = registerLine(plain, regs.data(), regs.size());
            }
            break;
        }
        case TunerChip::Stv6120: {
            std::array<std::uint8_t, 25> regs{};
            if (boardlink::ReadStv6120Registers(d, profile.tunerAddress, regs)) {
                r.text = registerLine(plain, regs.data(), regs.size());
            }
            break;
        }
        case TunerChip::Stv6111: {
            std::array<std::uint8_t, 11> regs{};
            if (boardlink::ReadStv6111Registers(d, profile.tunerAddress, regs)) {
                r.text = registerLine(plain, regs.data(), regs.size());
            }
            // " et " is always appended. The second tuner's registers follow only on a NIM with
            // two tuners, reusing the same buffer.
            r.text += QStringLiteral(" et ");
            if (profile.hasTwoTuners() &&
                boardlink::ReadStv6111Registers(d, profile.secondTunerAddress, regs)) {
                r.text += registerLine(plain, regs.data(), regs.size());
            }
            break;
        }
        case TunerChip::Stb6100: {
            std::array<std::uint8_t, 12> regs{};
            // The STB6100 is read through d.i2c directly, and it is the only chip whose failure is
            // logged.
            if (!d.i2c.ReadStb6100Registers(profile.tunerAddress, regs)) {
                r.log.push_back(QStringLiteral("pb lecture registres du STB6100"));
                break;
            }
            r.text = registerLine(QStringLiteral(" $%x - "), regs.data(), regs.size());
            break;
        }
        default:
            r.shown = false;
            break;
    }
    return r;
}

void setVoltageLNB(Stv09xxDriver& d, const LnbVoltageParams& p) {
    // Output B is driven through the low/upper GPIO write and output A through the high GPIO
    // write, each with its own value for the item. Neither result is checked.
    if (p.outputB) {
        d.i2c.WriteGpioLowUpper(boardlink::lnbLowGpioValue(p.item));
    } else {
        d.i2c.WriteGpioHigh(boardlink::lnbHighGpioValue(p.item), false, true);
    }
}

void Switch22kHzOnOff(Stv09xxDriver& d, const ToneParams& p) {
    // Both registers come from the NIM type and output and are written at DemodAddress, not at a
    // path offset.
    const boardlink::ToneRegisters registers = boardlink::toneRegisters(p.nimType, p.outputB);
    if (d.Write_register(d.DemodAddress, registers.divider,
                         boardlink::toneDivider(p.masterClockHz))) {
        // The switch is written only after the divider write succeeds, so a failed divider write
        // leaves the control register untouched.
        d.Write_register(d.DemodAddress, registers.control,
                         p.on ? boardlink::kToneContinuous : boardlink::kToneOff);
    }
}

ConstellationSample readConstellationSample(Stv09xxDriver& d) {
    ConstellationSample r;
    // The read flags mark which of the sixteen symbols came back.
    boardlink::ReadIqSymbols(d, r.symbolsI, r.symbolsQ, r.read, d.DemodPathOffset);
    return r;
}

std::optional<BasebandGainShown> setBaseBandGainFromBar(ReceiverCore& core,
                                                        boardlink::Stv09xxDriver& d,
                                                        const BasebandGainRequest& request) {
    const NimProfile nim = coreNimProfile(core);
    // An empty outer result means the NIM has no tuner. An empty gain inside means the write or
    // the read-back failed, which is always the case for an STV6111.
    if (nim.tuner == boardlink::TunerChip::None) {
        return std::nullopt;
    }
    const BasebandGainParams p{nim.tuner, nim.tunerAddress,
                               boardlink::BasebandGainDb(nim.tuner, request.barPosition),
                               request.pushPull};
    return BasebandGainShown{nim.tuner, setBaseBandGain(d, p)};
}

BasebandGainShown readBaseBandGain(ReceiverCore& core, boardlink::Stv09xxDriver& d, bool pushPull) {
    const NimProfile nim = coreNimProfile(core);
    // The 0 dB is never used, because getBaseBandGain reads only the chip, address and pushPull.
    // This path does not check for a missing tuner; readTunerBack guards it with known().
    return {nim.tuner, getBaseBandGain(d, {nim.tuner, nim.tunerAddress, 0, pushPull})};
}

std::uint8_t bandwidthTunerAddress(const NimProfile& nim, bool secondInput) {
    // On a one-tuner NIM the second input still uses tunerAddress.
    return nim.hasTwoTuners() && secondInput ? nim.secondTunerAddress : nim.tunerAddress;
}

std::optional<BandwidthResult> setBandWidthFromBar(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                                   const BandwidthRequest& request) {
    const NimProfile nim = coreNimProfile(core);
    if (nim.tuner == boardlink::TunerChip::None) {
        return std::nullopt;
    }
    // The bar position is turned into MHz for this tuner. shownMhz is carried through so that the
    // window's value is the starting point for the read-back.
    return setBandWidth(
        d, {nim.tuner, bandwidthTunerAddress(nim, request.secondInput),
            boardlink::BandwidthMhz(nim.tuner, request.barPosition), request.shownMhz});
}

BandwidthResult readBandWidth(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                              const BandwidthRequest& request) {
    const NimProfile nim = coreNimProfile(core);
    // wantedMhz is 0 because getBandWidth does not use it.
    return getBandWidth(
        d, {nim.tuner, bandwidthTunerAddress(nim, request.secondInput), 0, request.shownMhz});
}

Stv6120LnaResult setStv6120LnaAndPaths(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                       const Stv6120LnaRequest& request) {
    Stv6120LnaParams p;
    p.path1 = request.path1;
    p.path2 = request.path2;
    p.lna = request.lna;
    // The address is the NIM's first tuner. Within setSTV6120LNAandBandPath only the path-enable
    // write takes it.
    p.address = coreNimProfile(core).tunerAddress;
    return setSTV6120LNAandBandPath(d, p);
}

std::optional<TunerReadBack> readTunerBack(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           const TunerReadBackRequest& request) {
    // The gain is always read once the NIM is known. The bandwidth is read only when withBandwidth
    // is set.
    if (!coreNimProfile(core).known()) {
        return std::nullopt;
    }
    TunerReadBack r;
    r.gain = readBaseBandGain(core, d, request.pushPull);
    if (request.withBandwidth) {
        r.bandwidth = readBandWidth(core, d, request.bandwidth);
    }
    return r;
}

std::optional<TunerFrequency> readFrequency2(ReceiverCore& core, boardlink::Stv09xxDriver& d) {
    // This reads at the profile's tunerAddress, not at secondTunerAddress.
    return AfficheFrequency2(d, coreNimProfile(core).tunerAddress);
}

TunerContents readTunerContents(ReceiverCore& core, boardlink::Stv09xxDriver& d) {
    return AfficheContenuTuner(d, coreNimProfile(core));
}

}  // namespace receiver
