#pragma once
// The simulated board's I2C bus. It sees only the two line levels, decodes START, STOP, bytes
// and acknowledges from their edges, and dispatches to the devices attached at each address.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sim {

class I2cDevice {
  public:
    virtual ~I2cDevice() = default;
    // The device's address went by with the read/write bit; returns whether it acknowledges.
    virtual bool addressed(bool read) = 0;
    // A byte from the master; returns whether it acknowledges.
    virtual bool received(std::uint8_t byte) = 0;
    // The next byte for the master to read.
    virtual std::uint8_t transmit() = 0;
    // A STOP ended the device's transaction.
    virtual void stopped() {}
};

class I2cBus {
  public:
    // address8 is the 8-bit write address (bit 0 clear).
    void attach(std::uint8_t address8, I2cDevice* device);
    // A device reachable only while `gateOpen` says so (a tuner behind a demodulator's
    // repeater); with the gate shut its address goes unanswered.
    void attachBehind(std::uint8_t address8, I2cDevice* device, std::function<bool()> gateOpen);
    void detach(std::uint8_t address8);
    // The device stops acknowledging from its transaction number `fromTransaction` on
    // (counted from 0, one transaction per time its address is sent).
    void nackFrom(std::uint8_t address8, std::uint64_t fromTransaction);

    // New levels of the master's side: SCL, and SDA when the master drives it.
    // The master's push-pull driver wins over a device pulling the line down.
    void update(bool scl, bool masterDrivesSda, bool masterSda);
    bool scl() const { return m_scl; }
    bool sda() const { return m_sda; }

    // Every change of the line levels, for tests that read the waveform themselves.
    std::function<void(bool scl, bool sda)> onLines;

    std::uint64_t transactions() const { return m_transactions; }
    // Times the address of this device was sent.
    std::uint64_t deviceTransactions(std::uint8_t address8) const {
        auto it = m_devices.find(address8 & 0xFE);
        return it == m_devices.end() ? 0 : it->second.transactions;
    }
    std::uint64_t bytesOnBus() const { return m_bytes; }

  private:
    enum class State { Idle, Address, AckAddress, Write, AckWrite, Read, MasterAck, Ignore };

    void lineChanged(bool scl, bool sda);
    void start();
    void stop();
    void sclRising();
    void sclFalling();
    void driveReadBit();

    struct Attached {
        I2cDevice* device = nullptr;
        std::uint64_t transactions = 0;
        std::uint64_t nackFrom = UINT64_MAX;
        std::function<bool()> gateOpen;
    };
    std::map<std::uint8_t, Attached> m_devices;

    bool m_scl = true;
    bool m_sda = true;
    bool m_masterDrives = false;
    bool m_masterSda = true;
    bool m_slavePull = false;

    State m_state = State::Idle;
    I2cDevice* m_active = nullptr;
    bool m_read = false;
    int m_bits = 0;
    std::uint8_t m_shift = 0;
    bool m_masterAcked = false;

    std::uint64_t m_transactions = 0;
    std::uint64_t m_bytes = 0;
};

}  // namespace sim
