/*
 * Runs the carrier-loop, derotator and I/Q steps on the demodulator through the boardlink helpers.
 * Write steps return log lines built from the names of registers that failed, and set steps
 * read-modify-write one register and hand back what they wrote. Read-backs return optionals, each
 * left empty when its register could not be read. The item and core wrappers at the end convert a
 * control's item with the loop_controls helpers and pick the chip variant from the core's NIM
 * profile, then call the steps above.
 */
#include "receiver/loops/loop_steps.h"

#include "boardlink/carrier_loop.h"
#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv0910_regs.h"
#include "boardlink/stv09xx_fields.h"
#include "boardlink/stv09xx_regs.h"
#include "receiver/startup/core_nim.h"

namespace receiver {

namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace fld = boardlink::fld;
using boardlink::ReadPathRegister;
using boardlink::Stv09xxDriver;
using boardlink::WritePathRegister;

namespace {

std::optional<std::uint8_t> readPath(boardlink::Stv09xxDriver& d, std::uint16_t path1Address) {
    return boardlink::ReadPathRegister(d, path1Address);
}

// Gives one log line per failed register name, the prefix joined to the name, in the order the
// names were collected; an empty list gives no lines.
std::vector<QString> named(const QString& prefix, const std::vector<const char*>& failed) {
    std::vector<QString> log;
    for (const char* name : failed) {
        log.push_back(prefix + QString::fromLatin1(name));
    }
    return log;
}

}  // namespace

// Bit n of the result comes from bits[n]; with only bits[0] and bits[3] set the result is 0x09.
std::uint8_t carcfgOfBits(const std::array<bool, 8>& bits) {
    std::uint8_t carcfg = 0;
    for (int n = 0; n < 8; ++n) {
        carcfg = static_cast<std::uint8_t>(carcfg | (bits[std::size_t(n)] << n));
    }
    return carcfg;
}

std::vector<QString> ChangeDerotatorConfig(Stv09xxDriver& d,
                                           const boardlink::DerotatorConfig& config) {
    std::vector<const char*> failed;
    boardlink::WriteDerotatorConfig(d, config, failed);
    return named(QStringLiteral(" problème écriture "), failed);
}

std::vector<QString> SetDVBS2LoopCoefs(Stv09xxDriver& d, const boardlink::Dvbs2LoopCoefs& coefs,
                                       bool stv0910) {
    std::vector<const char*> failed;
    boardlink::WriteDvbs2LoopCoefs(d, coefs, stv0910, failed);
    return named(QStringLiteral(" problem writing "), failed);
}

bool switchCarrierLoop(Stv09xxDriver& d, int which, bool on) {
    return boardlink::SwitchCarrierLoop(d, which, on);
}

// Read-modify-write, so only the beta field changes. The write's result is ignored, so the byte
// returned is the one sent, whether or not it landed.
std::optional<std::uint8_t> setCfr2Cfr1Beta(Stv09xxDriver& d, unsigned beta) {
    std::uint8_t value = 0;
    if (!ReadPathRegister(d, stv0910::P1_CFR2CFR1, value)) {
        return std::nullopt;
    }
    value = withField(value, fld::CFR2CFR1_BETA, beta);
    WritePathRegister(d, stv0910::P1_CFR2CFR1, value);
    return value;
}

// Returns the raw DEMOD byte alongside its decoded I/Q mode field.
std::optional<IqMode> AfficheIQmode(Stv09xxDriver& d) {
    const auto value = readPath(d, reg::DEMOD);
    if (!value) {
        return std::nullopt;
    }
    return IqMode{*value, fieldOf(*value, fld::DEMOD_IQ_MODE)};
}

std::optional<IqMode> SetIQswapMode(Stv09xxDriver& d, unsigned mode) {
    std::uint8_t value = 0;
    if (!ReadPathRegister(d, reg::DEMOD, value)) {
        return std::nullopt;
    }
    // The top two bits are forced to 0 and the mode field set, and the whole register is then
    // written in one write.
    value = withField(withField(value, fld::DEMOD_BITS7_6, 0), fld::DEMOD_IQ_MODE, mode);
    if (!WritePathRegister(d, reg::DEMOD, value)) {
        return std::nullopt;
    }
    // Decoded from the byte written, not from a fresh read.
    return IqMode{value, fieldOf(value, fld::DEMOD_IQ_MODE)};
}

std::vector<QString> writeCompensation(Stv09xxDriver& d, Compensation which, std::uint8_t mode) {
    // Each case calls its own boardlink writer on the driver's current demodulator path. A failure
    // returns one line naming that compensation; success returns no lines.
    switch (which) {
        case Compensation::DcOffset:
            if (!boardlink::WriteDcOffsetComp(d, mode, d.DemodPathOffset)) {
                return {QStringLiteral("Could not set DC Offset Compensation.")};
            }
            break;
        case Compensation::IqAmplitude:
            if (!boardlink::WriteIqAmplitudeComp(d, mode, d.DemodPathOffset)) {
                return {QStringLiteral("Could not set IQAmplitude Compensation.")};
            }
            break;
        case Compensation::IqQuadrature:
            if (!boardlink::WriteIqQuadratureComp(d, mode, d.DemodPathOffset)) {
                return {QStringLiteral("Could not set IQ Quadrature Compensation.")};
            }
            break;
    }
    return {};
}

std::optional<IqCompensationState> getIQCompensationState(Stv09xxDriver& d) {
    IqCompensationState r;
    // If the three compensation modes cannot be read, nothing is returned. A later AGC1CFG failure
    // only adds a log line and leaves agc1cfg empty.
    if (!boardlink::ReadIqCompensation(d, r.dcOffset, r.amplitude, r.quadrature,
                                       d.DemodPathOffset)) {
        return std::nullopt;
    }
    r.agc1cfg = readPath(d, reg::AGC1CFG);
    if (!r.agc1cfg) {
        r.log.push_back(QStringLiteral("Could not read AGC1CFG."));
    }
    return r;
}

DerotatorFirst readDerotatorFirst(Stv09xxDriver& d) {
    DerotatorFirst r;
    // Each register here is read on its own. A failed read leaves its optional empty and its
    // decoded fields at their defaults of 0 or false, and the reads after it still happen.
    r.carcfg = readPath(d, reg::CARCFG);
    if (const auto v = r.carcfg) {
        for (int n = 0; n < 8; ++n) {
            r.carcfgBits[std::size_t(n)] = ((*v >> n) & 1) != 0;
        }
        r.loop1On = fieldOf(*v, fld::CARCFG_LOOP_ON);
        r.carcfgRegister = RegisterValue{reg::CARCFG, *v};
    }
    r.car2cfg = readPath(d, reg::CAR2CFG);
    if (const auto v = r.car2cfg) {
        r.loop2On = fieldOf(*v, fld::CAR2CFG_LOOP_ON);
        r.car2cfgRegister = RegisterValue{reg::CAR2CFG, *v};
    }
    r.carfreq = readPath(d, reg::CARFREQ);
    if (const auto v = r.carfreq) {
        r.carFreqExponent = fieldOf(*v, fld::CARFREQ_EXPONENT);
        r.carFreqBeta = fieldOf(*v, fld::CARFREQ_BETA);
    }
    // CARHDR is kept raw, with no decoded fields.
    r.carhdr = readPath(d, reg::CARHDR);
    if (const auto v = readPath(d, reg::ACLC)) {
        r.aclc = boardlink::loopCoefOf(*v);
    }
    if (const auto v = readPath(d, reg::BCLC)) {
        r.bclc = boardlink::loopCoefOf(*v);
    }
    // Only modulations 0 and 1, QPSK and 8PSK, are read, matching the two slots of
    // s2AlphaExponent.
    for (int m = 0; m < 2; ++m) {
        if (const auto v =
                readPath(d, boardlink::s2AlphaRegister(static_cast<boardlink::S2Modulation>(m)))) {
            r.s2AlphaExponent[std::size_t(m)] = boardlink::loopCoefOf(*v).exponent;
        }
    }
    return r;
}

DerotatorRest readDerotatorRest(Stv09xxDriver& d, bool stv0910) {
    DerotatorRest r;
    std::uint8_t v = 0;
    // CAR3CFG is read by its own address at the demodulator, not through the path helper, and only
    // when stv0910 is true. A failure leaves its fields at 0 and the read-back goes on.
    if (stv0910 && d.Read_register(d.DemodAddress, stv0910::P2_CAR3CFG, v)) {
        r.car3cfg = v;
        r.carrier23Mode = fieldOf(v, fld::CAR3CFG_CARRIER23_MODE);
        r.bdAmplifMode = fieldOf(v, fld::CAR3CFG_BDAMPLIF_MODE);
        r.carrier3Alpha = fieldOf(v, fld::CAR3CFG_CARRIER3_ALPHA);
    }
    r.rtc = readPath(d, reg::RTC);
    if (r.rtc) {
        r.rtcAlpha = fieldOf(*r.rtc, fld::RTC_ALPHA);
        r.rtcBeta = fieldOf(*r.rtc, fld::RTC_BETA);
    }
    // SYNTCTRL is also read directly. A failure here, or at CFRICFG below, returns at once with
    // every later field empty.
    if (!d.Read_register(d.DemodAddress, reg::SYNTCTRL, v)) {
        return r;
    }
    r.syntctrl = v;
    r.cfricfg = readPath(d, reg::CFRICFG);
    if (!r.cfricfg) {
        return r;
    }
    // The carrier increment, as the register panel reads it.
    r.cfrinc = readCarrierIncrement(d);
    // LDT, LDT2 and GAUSSR0 are each tried whatever the others gave. CFR2CFR1 is read and decoded
    // only when GAUSSR0 was read.
    r.ldt = readPath(d, reg::LDT);
    r.ldt2 = readPath(d, reg::LDT2);
    r.gaussr0 = readPath(d, reg::GAUSSR0);
    if (r.gaussr0) {
        r.cfr2cfr1 = readPath(d, stv0910::P1_CFR2CFR1);
        if (r.cfr2cfr1) {
            r.s2Car2Center = fieldOf(*r.cfr2cfr1, fld::CFR2CFR1_S2CAR2_CENTER);
            r.cfr2cfr1Beta = fieldOf(*r.cfr2cfr1, fld::CFR2CFR1_BETA);
        }
    }
    return r;
}

std::optional<CarrierLimits> AfficheCarrierDeviationLimit(Stv09xxDriver& d,
                                                          std::uint32_t masterClockHz) {
    CarrierLimits r;
    if (!boardlink::ReadCarrierLimits(d, r.up, r.low, d.DemodPathOffset)) {
        return std::nullopt;
    }
    // Converts a raw limit to kHz. The clock is first cut to whole kHz, then the product is
    // divided by 65536 with truncation toward zero. With a 65536000 Hz clock, a raw 1000 gives
    // 1000 * 65536 / 65536 = 1000 kHz, and -1000 gives -1000.
    auto khz = [masterClockHz](std::int32_t v) {
        return std::int64_t{v} * (masterClockHz / 1000) / 65536;
    };
    r.upKhz = khz(r.up);
    r.lowKhz = khz(r.low);
    return r;
}

// Builds the register values from the controls with the pure overload, then writes them with the
// driver overload. Both the values and any failure lines go back so the window can show them.
DerotatorWrite writeDerotatorControls(Stv09xxDriver& d, const DerotatorControls& c) {
    DerotatorWrite w;
    w.config = ChangeDerotatorConfig(c);
    w.log = ChangeDerotatorConfig(d, w.config);
    return w;
}

std::vector<QString> writeDvbs2LoopCoefs(ReceiverCore& core, Stv09xxDriver& d,
                                         const boardlink::Dvbs2LoopCoefs& coefs) {
    // Whether the core's NIM is an STV0910 decides which variant the boardlink writer uses.
    return SetDVBS2LoopCoefs(d, coefs, coreNimProfile(core).isStv0910());
}

std::optional<LoopSwitch> switchLoopFromItem(Stv09xxDriver& d, const LoopSwitchRequest& request) {
    // A which of 2 selects loop 2; any other value, including 0 or 3, selects loop 1.
    const LoopSwitch s =
        request.which == 2 ? rgDerot2OnOFFClick(request.item) : rgDerot1OnOFFClick(request.item);
    // Returns empty when the chip refused; otherwise returns the switch as requested, including
    // its short-search flag.
    if (!switchCarrierLoop(d, s.Which, s.On)) {
        return std::nullopt;
    }
    return s;
}

std::optional<std::uint8_t> setCfr2Cfr1BetaItem(Stv09xxDriver& d, int item) {
    // selectorValue turns a -1 item into 0 before it is written.
    return setCfr2Cfr1Beta(d, selectorValue(item));
}

std::optional<IqMode> setIqSwapItem(Stv09xxDriver& d, int item) {
    return SetIQswapMode(d, selectorValue(item));
}

std::vector<QString> writeCompensationItem(Stv09xxDriver& d, Compensation which, int item) {
    return writeCompensation(d, which, static_cast<std::uint8_t>(selectorValue(item)));
}

DerotatorRest readDerotatorRest(ReceiverCore& core, Stv09xxDriver& d) {
    return readDerotatorRest(d, coreNimProfile(core).isStv0910());
}

std::optional<CarrierLimits> readCarrierDeviationLimit(ReceiverCore& core, Stv09xxDriver& d) {
    // The master clock comes from the NIM profile, which is given the driver, and is then used for
    // the kHz conversion.
    return AfficheCarrierDeviationLimit(d, coreNimProfile(core).masterClockHz(d));
}

}  // namespace receiver
