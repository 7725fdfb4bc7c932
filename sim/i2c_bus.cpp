/*
 * Decodes I2C traffic from the two line levels alone and plays the slave side for attached
 * devices. update resolves SDA as an open-drain line and passes each level change to lineChanged,
 * which tells START and STOP apart from clock edges. Rising edges sample bits, and falling edges
 * step a state machine through the address, acknowledge, write and read phases. On those falling
 * edges it calls the active device and sets m_slavePull for the device's acknowledge or data bits.
 * Devices are keyed by address with bit 0 cleared, so the read and write forms of an address reach
 * the same entry.
 */
#include "sim/i2c_bus.h"

namespace sim {

void I2cBus::attach(std::uint8_t address8, I2cDevice* device) {
    // operator[] creates the entry on first use; an existing entry keeps its transaction count,
    // nackFrom and any gate set earlier.
    m_devices[address8 & 0xFE].device = device;
}

void I2cBus::attachBehind(std::uint8_t address8, I2cDevice* device,
                          std::function<bool()> gateOpen) {
    Attached& attached = m_devices[address8 & 0xFE];
    attached.device = device;
    attached.gateOpen = std::move(gateOpen);
}

void I2cBus::detach(std::uint8_t address8) {
    // Erasing drops the counters and nack setting too, so deviceTransactions reads 0 afterwards.
    m_devices.erase(address8 & 0xFE);
}

void I2cBus::nackFrom(std::uint8_t address8, std::uint64_t fromTransaction) {
    m_devices[address8 & 0xFE].nackFrom = fromTransaction;
}

void I2cBus::update(bool scl, bool masterDrivesSda, bool masterSda) {
    m_masterDrives = masterDrivesSda;
    m_masterSda = masterSda;
    const bool sda = m_masterDrives ? m_masterSda : !m_slavePull;
    if (scl == m_scl && sda == m_sda) {
        return;
    }
    // When both lines move at once, the data line moves while the clock is low, as a real
    // master's would: such a change is never a START or a STOP.
    if (scl != m_scl && !scl) {
        lineChanged(false, m_sda);
        lineChanged(false, sda);
    } else if (scl != m_scl) {
        lineChanged(false, sda);
        lineChanged(true, sda);
    } else {
        lineChanged(scl, sda);
    }
}

void I2cBus::lineChanged(bool scl, bool sda) {
    if (scl == m_scl && sda == m_sda) {
        return;
    }
    const bool sclWas = m_scl;
    const bool sdaWas = m_sda;
    m_scl = scl;
    m_sda = sda;
    if (onLines) {
        onLines(m_scl, m_sda);
    }
    // SDA moving while SCL stays high is a STOP when it rises and a START when it falls. A
    // repeated START drops the active device through start() without calling stopped().
    if (sclWas && scl && sdaWas != sda) {
        if (sda) {
            stop();
        } else {
            start();
        }
    } else if (!sclWas && scl) {
        sclRising();
    } else if (sclWas && !scl) {
        sclFalling();
        // A device may have taken or let go of the data line on the falling edge.
        const bool line = m_masterDrives ? m_masterSda : !m_slavePull;
        if (line != m_sda) {
            m_sda = line;
            if (onLines) {
                onLines(m_scl, m_sda);
            }
        }
    }
}

void I2cBus::start() {
    m_state = State::Address;
    m_active = nullptr;
    m_bits = 0;
    m_shift = 0;
    m_slavePull = false;
}

void I2cBus::stop() {
    if (m_active != nullptr) {
        m_active->stopped();
    }
    m_active = nullptr;
    m_state = State::Idle;
    m_slavePull = false;
}

void I2cBus::sclRising() {
    switch (m_state) {
        case State::Address:
        case State::Write:
            m_shift = static_cast<std::uint8_t>((m_shift << 1) | (m_sda ? 1 : 0));
            ++m_bits;
            break;
        case State::Read:
            ++m_bits;
            break;
        case State::MasterAck:
            m_masterAcked = !m_sda;
            break;
        default:
            break;
    }
}

void I2cBus::driveReadBit() {
    // m_bits counts the bits the master has already clocked, so the mask walks down from 0x80, and
    // a 0 bit is driven by pulling the line low. Example: m_shift 0xA5 with m_bits 1 gives mask
    // 0x40, which is clear, so the device pulls.
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> m_bits);
    m_slavePull = (m_shift & bit) == 0;
}

void I2cBus::sclFalling() {
    switch (m_state) {
        case State::Address: {
            if (m_bits < 8) {
                break;
            }
            ++m_transactions;
            ++m_bytes;
            m_read = (m_shift & 1) != 0;
            auto it = m_devices.find(m_shift & 0xFE);
            bool ack = false;
            if (it != m_devices.end() && it->second.device != nullptr &&
                (!it->second.gateOpen || it->second.gateOpen())) {
                // The comparison comes before the increment, so transactions count from 0. With
                // nackFrom 2, the first two addressings can be acknowledged, while the third and
                // later get no answer and the device is not even asked. Only addressings that
                // reach a present device with an open gate are counted.
                const bool faulty = it->second.transactions >= it->second.nackFrom;
                ++it->second.transactions;
                if (!faulty) {
                    ack = it->second.device->addressed(m_read);
                }
            }
            if (ack) {
                m_active = it->second.device;
                m_slavePull = true;
                m_state = State::AckAddress;
            } else {
                m_state = State::Ignore;
            }
            break;
        }
        case State::Write:
            if (m_bits == 8) {
                ++m_bytes;
                m_slavePull = m_active->received(m_shift);
                m_state = State::AckWrite;
            }
            break;
        case State::AckAddress:
            m_bits = 0;
            if (m_read) {
                // The first bit of a read byte must be on the line before the next rising edge, so
                // the byte is fetched and its MSB driven right after the acknowledge clock.
                m_shift = m_active->transmit();
                ++m_bytes;
                m_state = State::Read;
                driveReadBit();
            } else {
                m_shift = 0;
                m_slavePull = false;
                m_state = State::Write;
            }
            break;
        case State::AckWrite:
            m_bits = 0;
            m_shift = 0;
            m_slavePull = false;
            m_state = State::Write;
            break;
        case State::Read:
            if (m_bits < 8) {
                driveReadBit();
            } else {
                m_slavePull = false;
                m_state = State::MasterAck;
            }
            break;
        case State::MasterAck:
            if (m_masterAcked) {
                m_bits = 0;
                m_shift = m_active->transmit();
                ++m_bytes;
                m_state = State::Read;
                driveReadBit();
            } else {
                m_state = State::Ignore;
            }
            break;
        case State::Idle:
        case State::Ignore:
            break;
    }
}

}  // namespace sim
