/*
 * Runs the NIM's chip steps on the board driver, each returning what it read and its log lines.
 * Detection asks the demodulator places in turn, takes the NIM profile of each place that answers,
 * and points the driver's DemodAddress, DemodPathOffset and CrystalFrequency at it. Every later
 * step reads those driver fields, so detection has to run first. The TS-output steps move their
 * register addresses by the driver's path offset. The remaining functions wrap the driver's I2C
 * reads, writes and delays.
 */
#include "receiver/startup/nim_steps.h"

#include <utility>

#include "boardlink/register_fields.h"
#include "boardlink/tuner_tables.h"
#include "boardlink/tuners.h"
#include "platform/delphi_format.h"

namespace receiver {
namespace {

using boardlink::kNoDevice;
namespace reg = boardlink::reg;
namespace stv0910 = boardlink::stv0910;
namespace stv0913 = boardlink::stv0913;
namespace fld = boardlink::fld;

// The pause after each place is asked, 5 ms; a failed pause ends the detection early.
constexpr std::uint32_t kBetweenPlacesUs = 5000;

// Fills the two "%x" places of `text` with the chip-ident and release fields of the MID byte, in
// that order.
QString identificationLine(const char* text, std::uint8_t id) {
    return platform::delphiFormat(QString::fromLatin1(text),
                                  {int{boardlink::fieldOf(id, fld::MID_CHIP_IDENT)},
                                   int{boardlink::fieldOf(id, fld::MID_RELEASE)}});
}

// Moves a register address onto the demodulator path by subtracting the offset, kept to 16 bits:
// an offset of 0 leaves the address as it is, and 0x200 turns 0xF2A0 into 0xF0A0.
std::uint16_t onPath(std::uint16_t address, std::uint16_t offset) {
    return static_cast<std::uint16_t>(address - offset);
}

}  // namespace

NimDetection DetectDemodulateur(boardlink::Stv09xxDriver& d, const NimDetectionParams& p) {
    NimDetection r;
    r.log.push_back(QStringLiteral("             ------ NIM and Demodulator detection  ------"));
    std::uint8_t nimType = p.nimType;
    // Each place that answers replaces what an earlier one set, so the last answering place
    // decides the profile and the driver's place. nimType is passed on, so an unknown
    // identification at 0xD0 keeps the type known before. The bandwidth maximum is replaced only
    // when the new profile gives one.
    auto take = [&](std::uint8_t address, std::uint8_t id) {
        const NimProfile detected = NimProfile::foundAt(address, id, nimType);
        nimType = detected.NimType;
        d.DemodAddress = detected.DemodAddress;
        d.DemodPathOffset = detected.DemodPathOffset;
        d.CrystalFrequency = detected.CrystalFrequency;
        r.detected = detected;
        if (detected.BandwidthBarMaximum) {
            r.bandwidthBarMaximum = detected.BandwidthBarMaximum;
        }
        r.found = true;
    };
    // One place: its identification line, or what it answered instead.
    struct Place {
        std::uint8_t address;
        bool onlyWhileNotFound;
        const char* identified;
        const char* notFound;
    };
    // The order matters: 0xD4 and 0xD6 are asked only while neither 0xD0 nor 0xD2 has answered
    // with a non-zero identification.
    static constexpr Place kPlaces[] = {
        {0xD0, false, "Demodulator Identification : chip_ident($%x), release($%x).",
         "Demodulator chip not found, we got value :"},
        {0xD2, false, "STV0910 Identification correct : chip_ident($%x), release($%x).",
         "STV0910 not found, we got value :"},
        {0xD4, true, "STV0903 Identification correct : chip_ident($%x), release($%x).",
         "STV0903 not found, we got value :"},
        {0xD6, true, "STV0910 Identification correct : chip_ident($%x), release($%x).",
         "STV0910 not found, we got value :"},
    };
    for (const Place& place : kPlaces) {
        std::uint8_t id = 0;
        // A place whose read fails logs nothing. A place that reads 0 logs its not-found line and
        // sets nothing.
        if (!(place.onlyWhileNotFound && r.found) && d.Read_register(place.address, reg::MID, id)) {
            if (id != 0) {
                r.log.push_back(identificationLine(place.identified, id));
                if (place.address == 0xD0 && id == 0x20) {
                    r.log.push_back(QStringLiteral("Demodulator found: STV0903"));
                } else if (place.address == 0xD0 && id == 0x51) {
                    r.log.push_back(QStringLiteral("Demodulator found: STV0913"));
                }
                take(place.address, id);
            } else {
                r.log.push_back(QString::fromLatin1(place.notFound));
            }
        }
        // A failed pause returns at once, without the reset and the write test that follow the
        // loop.
        if (!d.DelayMicroseconds(kBetweenPlacesUs)) {
            return r;
        }
    }

    // The write test runs on whatever address the driver holds after the loop. If no place
    // answered, that is the address it had before. A failed write clears `found`, while a failed
    // read-back returns with `found` left as it was.
    ResetNim(d);
    if (!d.Write_register(d.DemodAddress, reg::VTH34, 0xFF)) {
        r.log.push_back(QStringLiteral("Write_register function failure"));
        r.found = false;
        return r;
    }
    std::uint8_t readBack = 0;
    if (!d.Read_register(d.DemodAddress, reg::VTH34, readBack)) {
        return r;
    }
    if (readBack != 0xFF) {
        r.log.push_back(QStringLiteral("writing test failed: ") + QString::number(readBack));
        r.found = false;
        return r;
    }
    r.log.push_back(QStringLiteral("writing test OK:") + QString::number(readBack));
    return r;
}

// Writes the start-up table for the demodulator at the driver's current address. Success lines are
// logged only when the table write reports success. `initialised` becomes true for any known chip,
// whatever the writes returned, and stays false only for None.
InitDemodResult InitDemod(boardlink::Stv09xxDriver& d, DemodChip demodulator) {
    InitDemodResult r;
    const std::uint8_t address = d.DemodAddress;
    r.log.push_back(QStringLiteral("initializing STV0903STV/0913/0910"));
    switch (demodulator) {
        case DemodChip::Stv0913: {
            if (d.InitStv0913Registers(address)) {
                r.log.push_back(QStringLiteral("STV0913 init OK"));
            }
            // Written in this order after the STV0913 table; TSTRES0 is set to 0x80 and then
            // cleared to 0x00.
            const boardlink::RegisterWrite extras[] = {
                {reg::GENCFG, 0x14},  {reg::I2CRPT, 0x34},    {reg::SYNTCTRL, 0x02},
                {reg::OUTCFG, 0x00},  {reg::TMGTHRISE, 0x1E}, {stv0913::CAR3CFG, 0x02},
                {reg::TSTRES0, 0x80}, {reg::TSTRES0, 0x00},
            };
            d.runInitSequence(address, extras);
            break;
        }
        case DemodChip::Stv0903:
            if (d.InitStv0903Registers(address)) {
                r.log.push_back(QStringLiteral("STV0903 init OK"));
            }
            break;
        case DemodChip::Stv0910:
            if (d.InitStv0910Registers(address)) {
                r.log.push_back(QStringLiteral("STV0910 init OK"));
            }
            // For the STV0910, these lines are logged when the write fails.
            if (!d.Write_register(address, reg::GENCFG, 0x1E)) {
                r.log.push_back(QStringLiteral("Short Frame mode disabled"));
            }
            // The path the receiver does not drive is held in reset.
            if (!d.Write_register(address, reg::DMDISTATE, 0x1F)) {
                r.log.push_back(QStringLiteral("2d Demod not in reset mode"));
            }
            break;
        case DemodChip::None:
            return r;
    }
    r.initialised = true;
    return r;
}

// DetectTuner returns kNoDevice when the tuner does not answer, and otherwise the value that is
// logged. The second tuner is asked only when the profile gives it a non-zero address.
StepLog detectsynthetiseur(boardlink::Stv09xxDriver& d, const NimProfile& nim) {
    StepLog r;
    r.log.push_back(QStringLiteral("                 ------ Synthesizer detection ------"));
    const std::uint8_t first = boardlink::DetectTuner(d, nim.NimType, nim.tunerAddress);
    r.log.push_back(first == kNoDevice
                        ? QStringLiteral("Synthesizer not found : error ")
                        : QStringLiteral("Synthesizer found by reading in  a register ") +
                              QString::number(first));
    if (nim.hasTwoTuners()) {
        const std::uint8_t second = boardlink::DetectTuner(d, nim.NimType, nim.secondTunerAddress);
        r.log.push_back(second == kNoDevice
                            ? QStringLiteral("2nd Synthesizer not found : error ")
                            : QStringLiteral("2nd Synthesizer found by reading in  a register ") +
                                  QString::number(second));
    }
    return r;
}

// Works on a copy of the profile: lnaFound updates the copy that is returned, and `found` reflects
// the first LNA only.
LnaDetection detectLNA(boardlink::Stv09xxDriver& d, const NimProfile& nim) {
    LnaDetection r{false, nim, {}};
    r.log.push_back(QString(70, QLatin1Char('x')));
    r.log.push_back(QStringLiteral("           ------ LNA booster detection ------"));
    const std::uint8_t first = boardlink::DetectVglna(d, r.nim.NimType, r.nim.lnaAddress);
    if (first == kNoDevice) {
        r.log.push_back(QStringLiteral("LNA not found "));
    } else {
        r.log.push_back(QStringLiteral("LNA found by reading in register0 the value : ") +
                        QString::number(first));
        r.nim.lnaFound();
        r.found = true;
    }
    // The second LNA is probed whenever the copy has an LNA after the first probe, so a profile
    // that already has hasLna set probes it even when the first LNA did not answer.
    if (r.nim.hasLna) {
        const std::uint8_t second =
            boardlink::DetectVglna(d, r.nim.NimType, r.nim.secondLnaAddress);
        r.log.push_back(second == kNoDevice
                            ? QStringLiteral("2nd LNA not found ")
                            : QStringLiteral("2nd LNA found by reading in register0 the value: ") +
                                  QString::number(second));
    }
    return r;
}

// Two STV6111 tuners or an STV6120 give an AGC1 reference of 88 with the scope scale off. The
// other tuners give 44 with the scale on. With no tuner, both stay empty and nothing is logged.
TunerInit initTuners(boardlink::Stv09xxDriver& d, const NimProfile& nim) {
    TunerInit r;
    auto initialised = [&r](bool ok, const char* line) {
        if (ok) {
            r.log.push_back(QString::fromLatin1(line));
        }
    };
    const std::uint8_t tuner = nim.tunerAddress;
    switch (nim.tuner) {
        case boardlink::TunerChip::Stv6110:
            initialised(boardlink::InitStv6110(d, tuner), "STV6110 init OK");
            r.agc1Reference = 44;
            r.oscilloScale = true;
            break;
        case boardlink::TunerChip::Stb6100:
            initialised(boardlink::InitStb6100(d, tuner), "STB6100 init OK");
            r.agc1Reference = 44;
            r.oscilloScale = true;
            break;
        case boardlink::TunerChip::Stv6111:
            if (nim.hasTwoTuners()) {
                initialised(boardlink::InitStv6111(d, tuner), "STV6111A init OK");
                initialised(boardlink::InitStv6111(d, nim.secondTunerAddress), "STV6111B init OK");
                r.agc1Reference = 88;
                r.oscilloScale = false;
            } else {
                initialised(boardlink::InitStv6111(d, tuner), "STV6111 init OK");
                r.agc1Reference = 44;
                r.oscilloScale = true;
            }
            break;
        case boardlink::TunerChip::Stv6120:
            initialised(boardlink::InitStv6120(d, tuner), "STV6120 init OK");
            r.agc1Reference = 88;
            r.oscilloScale = false;
            break;
        case boardlink::TunerChip::None:
            break;
    }
    return r;
}

// The four TS-output writes on the path, in this order; the result is the sequence's.
bool InitSTV0903TS(boardlink::Stv09xxDriver& d) {
    const std::uint16_t offset = d.DemodPathOffset;
    const boardlink::RegisterWrite outputs[] = {
        {onPath(reg::TSCFGM, offset), 0x00},
        {onPath(reg::TSCFGL, offset), 0x02},
        {onPath(reg::TSCFGH, offset), 0x80},
        {onPath(reg::TSSTATEM, offset), 0xB0},
    };
    return d.runInitSequence(d.DemodAddress, outputs);
}

// Reads TSCFGH once, then writes it eleven times with only the reset field changed to each value
// of `pulses` in turn. The first failed read or write ends the sequence, and nothing reports it.
void ResetSTV0903Hardware(boardlink::Stv09xxDriver& d) {
    const std::uint16_t tscfgh = onPath(reg::TSCFGH, d.DemodPathOffset);
    std::uint8_t value = 0;
    if (!d.Read_register(d.DemodAddress, tscfgh, value)) {
        return;
    }
    const int pulses[] = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0};
    for (int bit : pulses) {
        if (!d.Write_register(d.DemodAddress, tscfgh,
                              boardlink::withField(value, fld::TSCFGH_RESET, bit))) {
            return;
        }
    }
}

// Waits 50 ms even when nothing is read back.
TsConfiguration readTsConfiguration(boardlink::Stv09xxDriver& d, const TsConfigurationParams& p) {
    TsConfiguration r;
    d.DelayMicroseconds(50'000);
    if (!p.readBack) {
        return r;
    }
    const std::uint16_t offset = d.DemodPathOffset;
    // P2_TSSYNC is read at its own address; the path offset does not move it.
    const std::uint16_t addresses[] = {
        onPath(reg::TSCFGH, offset),
        onPath(reg::TSCFGM, offset),
        onPath(reg::TSCFGL, offset),
        onPath(stv0910::P1_TSCFG4, offset),
        stv0910::P2_TSSYNC,
        onPath(reg::TSDIVN, offset),
        onPath(reg::TSSTATEM, offset),
    };
    // A failed read ends the list, so `values` holds only the registers read before it.
    for (std::uint16_t address : addresses) {
        std::uint8_t value = 0;
        if (!d.Read_register(d.DemodAddress, address, value)) {
            break;
        }
        r.values.push_back(value);
    }
    return r;
}

// Item 1 sets the error bit and item 0 clears the three-bit field. Any other item writes back the
// value as read.
std::optional<std::uint8_t> setTsErrorBit(boardlink::Stv09xxDriver& d, int item) {
    const std::uint16_t tscfgh = onPath(reg::TSCFGH, d.DemodPathOffset);
    std::uint8_t value = 0;
    if (!d.Read_register(d.DemodAddress, tscfgh, value)) {
        return std::nullopt;
    }
    if (item == 1) {
        value = boardlink::withField(value, fld::TSCFGH_ERROR_BIT, 1);
    } else if (item == 0) {
        value = boardlink::withField(value, fld::TSCFGH_BITS2_0, 0);
    }
    if (!d.Write_register(d.DemodAddress, tscfgh, value)) {
        return std::nullopt;
    }
    return value;
}

// A slot is filled only when all four registers of that LNA were read.
LnaRegisters readLnaRegisters(boardlink::Stv09xxDriver& d, const LnaAddresses& addresses) {
    LnaRegisters read;
    for (std::size_t n = 0; n < addresses.size(); ++n) {
        std::array<std::uint8_t, 4> registers{};
        if (boardlink::ReadVglnaRegisters(d, addresses[n], registers)) {
            read[n] = registers;
        }
    }
    return read;
}

// Both addresses are always written, even after a failure; 0 means both LNAs took the bytes.
int initLnas(boardlink::Stv09xxDriver& d, const LnaAddresses& addresses) {
    int failed = 0;
    for (std::uint8_t address : addresses) {
        failed += boardlink::WriteVglnaInit(d, address, boardlink::VglnaInitBytes) ? 0 : 1;
    }
    return failed;
}

std::uint8_t readGpioHigh(boardlink::Stv09xxDriver& d) {
    return d.i2c.ReadGpioHigh();
}

bool retryChannel(boardlink::Stv09xxDriver& d) {
    return d.i2c.RetryChannel();
}

bool waitOnBoard(boardlink::Stv09xxDriver& d, std::uint32_t microseconds) {
    return d.DelayMicroseconds(microseconds);
}

// The result is that of the 10 ms wait after the reset, not of the reset itself.
bool ResetNim(boardlink::Stv09xxDriver& d) {
    d.ResetNim();
    return d.DelayMicroseconds(10'000);
}

}  // namespace receiver
