#pragma once
// Channel A of the simulated FT2232H: an MPSSE engine that runs the command bytes it is sent,
// moves the pins, and queues its replies as the real chip would. The I2C bus sees only the
// resulting SCL and SDA levels.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/i2c_bus.h"

namespace sim {

class MpsseEngine {
  public:
    explicit MpsseEngine(I2cBus& bus) : m_bus(bus) {}

    // Levels of the pins that are inputs on the board: low byte bits 3, 6 and 7, high byte
    // bits 1 to 3 (the board-model signature).
    void setInputs(std::uint8_t lowInputs, std::uint8_t highInputs) {
        m_lowInputs = lowInputs;
        m_highInputs = highInputs;
    }

    // A silent engine takes every command and answers nothing (a chip that never synchronises).
    void setSilent(bool silent) { m_silent = silent; }

    void setBitMode(std::uint8_t mask, std::uint8_t mode);
    void reset();
    void write(const std::uint8_t* data, std::size_t count);

    std::deque<std::uint8_t>& replies() { return m_replies; }

    std::uint8_t lowValue() const { return m_lowValue; }
    std::uint8_t lowDirection() const { return m_lowDir; }
    std::uint8_t highValue() const { return m_highValue; }
    std::uint8_t highDirection() const { return m_highDir; }
    // Called with every new value of the high GPIO byte (the NIM reset line is bit 0).
    std::function<void(std::uint8_t)> onHighByte;

    // Every value the high GPIO byte was set to, in order.
    const std::vector<std::uint8_t>& highHistory() const { return m_highHistory; }
    std::uint16_t clockDivisor() const { return m_divisor; }
    bool threePhase() const { return m_threePhase; }
    // The time the clocking commands have taken on the wire since the engine was made: one
    // clock period per bit at the divisor's rate (half as long again with three-phase data
    // clocking), the no-data clocks 0x8E and 0x8F included. Other commands take no time here.
    std::chrono::nanoseconds streamTime() const {
        return std::chrono::nanoseconds(static_cast<std::int64_t>(m_streamNs));
    }

  private:
    // Length of the command starting at data[0], or 0 when more bytes are needed.
    std::size_t commandLength(const std::uint8_t* data, std::size_t available) const;
    void run(const std::uint8_t* command);
    void clock(std::uint8_t opcode, const std::uint8_t* command);
    bool clockBit(bool outBit, bool outputs, bool inputs, bool sampleOnFalling);
    void pushPins();
    std::uint8_t readLow() const;
    std::uint8_t readHigh() const;

    I2cBus& m_bus;
    bool m_mpsse = false;
    bool m_silent = false;
    std::vector<std::uint8_t> m_pending;
    std::deque<std::uint8_t> m_replies;

    std::uint8_t m_lowValue = 0;
    std::uint8_t m_lowDir = 0;
    std::uint8_t m_highValue = 0;
    std::uint8_t m_highDir = 0;
    std::vector<std::uint8_t> m_highHistory;
    std::uint8_t m_lowInputs = 0xC8;
    std::uint8_t m_highInputs = 0x00;
    std::uint16_t m_divisor = 0;
    bool m_threePhase = false;
    bool m_divideBy5 = true;  // as the chip starts, for its predecessor's rates
    double m_streamNs = 0;
    void clockTime(std::uint32_t bits, bool dataClocking);
};

}  // namespace sim
