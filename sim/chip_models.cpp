#include "chip_models.h"

namespace sim {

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

ChipModel::ChipModel(ChipKind kind, std::uint8_t identification)
    : RegisterFileDevice(isDemodulator(kind) ? 16 : 8),
      m_kind(kind),
      m_identification(identification) {
    powerOn();
}

void ChipModel::powerOn() {
    m_registers.fill(0);
    switch (m_kind) {
        case ChipKind::Stv0903:
        case ChipKind::Stv0913:
        case ChipKind::Stv0910:
            m_registers[kRegMID] = m_identification;
            m_registers[kRegI2CRPT] = 0x38;
            break;
        case ChipKind::Stv6110: {
            const std::uint8_t bytes[] = {0x07, 0x11, 0xDC, 0x85, 0x17, 0x01, 0xE6, 0x1E};
            std::copy(std::begin(bytes), std::end(bytes), m_registers.begin());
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
}

bool ChipModel::addressed(bool read) {
    const bool ack = RegisterFileDevice::addressed(read);
    // The STB6100 reads out all its registers from the first one, without a pointer.
    if (m_kind == ChipKind::Stb6100 && read) {
        setPointer(0);
    }
    return ack;
}

void ChipModel::registerWritten(std::uint16_t address, std::uint8_t value) {
    if (isDemodulator(m_kind) && address == kRegMID) {
        return;  // identification is read-only
    }
    m_registers[address] = value;
    if (m_kind == ChipKind::Stvvglna && address == 1 && (value & 0x20) != 0) {
        // A gain measurement: register 1 bits 0-4 and register 3 bits 0-1 give the result.
        m_registers[1] = static_cast<std::uint8_t>((value & 0xE0) | (m_lnaRow & 0x1F));
        m_registers[3] = static_cast<std::uint8_t>((m_registers[3] & 0xFC) | (m_lnaColumn & 0x03));
    }
}

std::uint8_t ChipModel::registerRead(std::uint16_t address) {
    return m_registers[address];
}

}  // namespace sim
