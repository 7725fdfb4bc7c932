#pragma once
// Register names of the STV0903, STV0913 and STV0910 demodulators (register panel and dump) and
// the register writes that bring each chip into its working configuration at start-up.

#include <cstdint>
#include <span>

namespace boardlink {

struct RegisterContent {
    const char* Name;
    std::uint16_t Address;
    bool ReadOnly;
};

struct RegisterWrite {
    std::uint16_t Address;
    std::uint8_t Value;
};

// Bits of one register (boardlink/stv09xx_fields.h): the register's address (path 1 for a path
// register), the field's lowest bit, its bits in place, and whether the path offset moves it.
struct Field {
    std::uint16_t Address;
    std::uint8_t Shift;
    std::uint8_t Mask;
    bool Path;
};

std::span<const RegisterContent> Stv0903RegisterTable();
std::span<const RegisterContent> Stv0913RegisterTable();
std::span<const RegisterContent> Stv0910RegisterTable();

std::span<const RegisterWrite> Stv0903InitSequence();
std::span<const RegisterWrite> Stv0913InitSequence();
std::span<const RegisterWrite> Stv0910InitSequence();

// Name of the register at this address in the table, or nullptr.
const char* registerName(std::span<const RegisterContent> table, std::uint16_t address);

}  // namespace boardlink
