/*
 * Models the registers of ST demodulators, tuners and the LNA on top of RegisterFileDevice.
 * Construction sets the kind's comparison frequency and power-on values. Register writes and reads
 * reach registerWritten and registerRead, which keep the demodulator identification fixed, run
 * tuner calibrations that finish after a set number of reads, produce LNA gain readings, and tell
 * a registered ChipObserver. localOscillatorKhz and masterClockHz turn the current divider
 * registers into frequencies.
 */
#include "sim/chip_models.h"

namespace sim {
namespace {

// The register holding a tuner's calibration start bits, and those bits.
struct Calibration {
    std::uint16_t reg;
    std::uint8_t bits;
    std::uint8_t lockBit;  // set once a VCO calibration is done
};

// Only the three STV tuners have a calibration; every other kind gets nullopt, so its writes and
// reads never start or finish one.
std::optional<Calibration> calibrationOf(ChipKind kind) {
    switch (kind) {
        case ChipKind::Stv6120:
            return Calibration{8, 0x06, 0x01};
        case ChipKind::Stv6111:
            return Calibration{9, 0x0C, 0x00};
        case ChipKind::Stv6110:
            return Calibration{5, 0x06, 0x01};
        default:
            return std::nullopt;
    }
}

}  // namespace

// The match is exact and case-sensitive, so "stv0910", or a name with a trailing space, gives
// nullopt.
std::optional<ChipKind> chipKindFromName(const std::string& name) {
    static const std::pair<const char*, ChipKind> kNames[] = {
        {"STV0903", ChipKind::Stv0903}, {"STV0913", ChipKind::Stv0913},
        {"STV0910", ChipKind::Stv0910}, {"STV6110", ChipKind::Stv6110},
        {"STV6111", ChipKind::Stv6111}, {"STV6120", ChipKind::Stv6120},
        {"STB6100", ChipKind::Stb6100}, {"STVVGLNA", ChipKind::Stvvglna},
    };
    for (const auto& [text, kind] : kNames) {
        if (name == text) {
            return kind;
        }
    }
    return std::nullopt;
}

bool isDemodulator(ChipKind kind) {
    return kind == ChipKind::Stv0903 || kind == ChipKind::Stv0913 || kind == ChipKind::Stv0910;
}

// Every enumerator has a case; the final 0 is reached only by a value outside them.
std::uint8_t defaultIdentification(ChipKind kind) {
    switch (kind) {
        case ChipKind::Stv0903:
            return 0x20;
        case ChipKind::Stv0913:
            return 0x51;
        case ChipKind::Stv0910:
            return 0x51;
        case ChipKind::Stv6110:
            return 0x07;
        case ChipKind::Stv6111:
            return 0x08;
        case ChipKind::Stv6120:
            return 0x75;
        case ChipKind::Stb6100:
            return 0x01;
        case ChipKind::Stvvglna:
            return 0x20;
    }
    return 0;
}

// Demodulators, whose registers sit at 16-bit addresses such as kRegMID, pass 16 to the base and
// every other kind passes 8. powerOn runs before any observer can be set, so construction itself
// notifies no one.
ChipModel::ChipModel(ChipKind kind, std::uint8_t identification)
    : RegisterFileDevice(isDemodulator(kind) ? 16 : 8),
      m_kind(kind),
      m_identification(identification) {
    // Demodulators and the LNA keep a comparison frequency of 0.
    switch (kind) {
        case ChipKind::Stv6120:
            m_comparisonKhz = 15000;
            break;  // 30 MHz crystal, R = 2
        case ChipKind::Stv6111:
            m_comparisonKhz = 16000;
            break;
        case ChipKind::Stv6110:
            m_comparisonKhz = 16000;
            break;
        case ChipKind::Stb6100:
            m_comparisonKhz = 27000;
            break;
        default:
            break;
    }
    powerOn();
}

void ChipModel::powerOn() {
    // Values are stored straight into m_registers without going through registerWritten, so the
    // observer hears only the single poweredOn call at the end.
    m_registers.fill(0);
    switch (m_kind) {
        case ChipKind::Stv0903:
        case ChipKind::Stv0913:
        case ChipKind::Stv0910:
            m_registers[kRegMID] = m_identification;
            m_registers[kRegI2CRPT] = 0x38;
            // Out of reset a path searches both standards and the usual DVB-S rates (all but
            // 6/7), as the STV0910's start-up table has them.
            for (std::uint16_t path = 0; path <= (m_kind == ChipKind::Stv0910 ? 512 : 0);
                 path += 512) {
                // The first pass writes the path-1 register; on the STV0910 a second pass 512
                // lower writes path 2, so DMDCFGMD is set at both 0xF414 and 0xF214.
                m_registers[kRegDMDCFGMD - path] = 0xC9;
                m_registers[kRegPRVIT - path] = 0x2F;
            }
            break;
        case ChipKind::Stv6110: {
            const std::uint8_t bytes[] = {0x07, 0x11, 0xDC, 0x85, 0x17, 0x01, 0xE6, 0x1E};
            std::copy(std::begin(bytes), std::end(bytes), m_registers.begin());
            // The table's first byte is overwritten, so the identification given at construction
            // wins.
            m_registers[0] = m_identification;
            break;
        }
        case ChipKind::Stv6111: {
            const std::uint8_t bytes[] = {0x08, 0x41, 0x8F, 0x00, 0xCE, 0x54,
                                          0x55, 0x45, 0x46, 0xBD, 0x11};
            std::copy(std::begin(bytes), std::end(bytes), m_registers.begin());
            m_registers[0] = m_identification;
            break;
        }
        case ChipKind::Stb6100:
            m_registers[0] = m_identification;
            break;
        case ChipKind::Stv6120:
        case ChipKind::Stvvglna:
            m_registers[0] = m_identification;
            break;
    }
    if (m_observer != nullptr) {
        m_observer->poweredOn();
    }
}

bool ChipModel::addressed(bool read) {
    const bool ack = RegisterFileDevice::addressed(read);
    // The STB6100 reads out all its registers from the first one, without a pointer.
    if (m_kind == ChipKind::Stb6100 && read) {
        // Set after the base call, so every read transaction starts at register 0 whatever pointer
        // was left before.
        setPointer(0);
    }
    return ack;
}

void ChipModel::startCalibration(std::uint8_t bits) {
    m_calibrationBits = bits;
    // A new start resets the count. With m_calibrationReads at 0 the pending count stays 0, and
    // registerRead never completes the calibration.
    m_calibrationPending = m_calibrationReads;
}

void ChipModel::registerWritten(std::uint16_t address, std::uint8_t value) {
    if (isDemodulator(m_kind) && address == kRegMID) {
        // The write is dropped before the observer is told.
        return;  // identification is read-only
    }
    m_registers[address] = value;
    // Only the calibration bits of the written value are remembered, so completion clears just
    // those. Writing 0x04 to register 8 of an STV6120 starts a calibration of bit 2 alone.
    if (const auto calibration = calibrationOf(m_kind);
        calibration && address == calibration->reg && (value & calibration->bits) != 0) {
        startCalibration(value & calibration->bits);
    }
    if (m_kind == ChipKind::Stvvglna && address == 1 && (value & 0x20) != 0) {
        // A gain measurement: register 1 bits 0-4 and register 3 bits 0-1 give the result.
        m_registers[1] = static_cast<std::uint8_t>((value & 0xE0) | (m_lnaRow & 0x1F));
        m_registers[3] = static_cast<std::uint8_t>((m_registers[3] & 0xFC) | (m_lnaColumn & 0x03));
    }
    if (m_observer != nullptr) {
        m_observer->written(address, value);
    }
}

std::uint8_t ChipModel::registerRead(std::uint16_t address) {
    if (m_observer != nullptr) {
        m_observer->reading(address);
    }
    const auto calibration = calibrationOf(m_kind);
    // Each read of the calibration register lowers the pending count, and the read that brings it
    // to zero clears the start bits and sets lockBit before returning. With the default of 2, the
    // first read after the write still shows the start bits and the second shows them cleared.
    if (calibration && address == calibration->reg && m_calibrationPending > 0 &&
        --m_calibrationPending == 0) {
        m_registers[address] &= static_cast<std::uint8_t>(~m_calibrationBits);
        m_registers[address] |= calibration->lockBit;
    }
    return m_registers[address];
}

double ChipModel::localOscillatorKhz(int synthesizer) const {
    const auto& r = m_registers;
    // A crystal error of +10 ppm scales every result by 1.00001.
    const double ppm = 1.0 + m_crystalErrorPpm / 1e6;
    switch (m_kind) {
        case ChipKind::Stv6120: {
            const int base = synthesizer == 2 ? 10 : 0;
            // P is 2, 4, 8 or 16 from a two-bit field, and K is an 18-bit fraction of N, hence the
            // division by 262144. At 15000 kHz with P 2, N 100 and K 0 the result is 750000 kHz.
            // Synthesizer 2 uses the same layout ten registers higher.
            const int p = 2 << ((r[base + 6] & 0x60) >> 5);
            const int n = ((r[base + 3] & 1) << 8) | r[base + 2];
            const int k = (r[base + 3] >> 1) | (r[base + 4] << 7) | ((r[base + 5] & 7) << 15);
            return m_comparisonKhz / p * (n + k / 262144.0) * ppm;
        }
        case ChipKind::Stv6111: {
            // Same N and K arithmetic as the STV6120, here from registers 4 to 7, with P 2 or 4
            // from bit 7 of register 3.
            const int p = 2 << (r[3] >> 7);
            const int n = ((r[5] & 1) << 8) | r[4];
            const int k = (r[5] >> 1) | (r[6] << 7) | ((r[7] & 7) << 15);
            return m_comparisonKhz / p * (n + k / 262144.0) * ppm;
        }
        case ChipKind::Stv6110: {
            // N has 12 bits, the divider is 2, 4, 8 or 16 and the prescaler 2 or 4. With N 400 at
            // 16000 kHz and both at 2 the result is 1600000 kHz.
            const int n = ((r[3] & 0x0F) << 8) | r[2];
            const int divider = 2 << (r[3] >> 6);
            const int prescaler = 2 << ((r[3] >> 4) & 1);
            return n * m_comparisonKhz / divider / prescaler * ppm;
        }
        case ChipKind::Stb6100: {
            // F adds F/512 to N, PSD2 doubles the result and ODIV halves it once more. With N 40,
            // F 0 and both bits clear at 27000 kHz the result is 540000 kHz.
            const int n = r[2];
            const int f = ((r[4] & 3) << 8) | r[3];
            const int psd2 = (r[4] >> 2) & 1;
            const int odiv = (r[1] >> 4) & 1;
            return (n + f / 512.0) * m_comparisonKhz * (1 << psd2) / (2 << odiv) * ppm;
        }
        default:
            return 0;
    }
}

double ChipModel::masterClockHz(double crystalHz) const {
    const auto& r = m_registers;
    constexpr std::uint16_t kSyntctrl = 0xF1B6, kNcoarse = 0xF1B3, kNcoarse1 = 0xF1B4;
    switch (m_kind) {
        case ChipKind::Stv0903:
            // SYNTCTRL bit 5 chooses a division by 4, else by 6.
            return (r[kNcoarse] + 1) * crystalHz / ((r[kSyntctrl] & 0x20) != 0 ? 4 : 6);
        case ChipKind::Stv0913:
        case ChipKind::Stv0910:
            // NCOARSE1 multiplies the crystal: 2 x crystal x m, divided by 8.
            return 2.0 * crystalHz * r[kNcoarse1] / 8.0;
        default:
            // Tuners and the LNA have no master clock here and report 0.
            return 0;
    }
}

}  // namespace sim
