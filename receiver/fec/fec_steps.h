#pragma once
// The chip steps of the FEC display: the MODCOD read-out, the error counters' set-up and reads,
// the demodulator's TS packet count and TS rate read-outs. Each returns what it read; the
// window shows it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boardlink/stv09xx_driver.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

// What the MODCOD read-out reads besides the MODCOD: the roll-off when the FEC is shown, the
// carrier loop's coefficient when the loops are optimised.
struct ModCodParams {
    bool fecShown = false;
    bool optimize = false;
};
struct ModCodRead {
    bool decoded = false;
    std::string modulation;
    std::string codeRate;
    std::uint8_t modcod = 0;
    std::uint8_t frameType = 0;
    std::optional<std::uint8_t> tmgobs;
    std::optional<std::uint8_t> aclc;
    bool operator==(const ModCodRead&) const = default;
};
ModCodRead readModCod(boardlink::Stv09xxDriver& d, const ModCodParams& p);

// The error counters: counter 1 counts the chosen error type over the chosen number of events.
struct ErrorCounterParams {
    int type = 0;    // item of the error type group
    int events = 0;  // item of the event count group
    bool debug = false;
};
struct ErrorCounterResult {
    bool written = false;
    // ERRCTRL1 and ERRCTRL2 read back (debug panel shown only).
    std::optional<std::uint8_t> ctrl1;
    std::optional<std::uint8_t> ctrl2;
};
ErrorCounterResult setErrorCounters(boardlink::Stv09xxDriver& d, const ErrorCounterParams& p);

// The older NIMs' LDPC error counter counts from zero: cleared after each read.
bool clearLdpcErrors(boardlink::Stv09xxDriver& d);
// The BCH error count.
std::optional<std::uint8_t> readBchErrors(boardlink::Stv09xxDriver& d);

// Counter 1 counting TS packets: restarted, then read in one go. The path is the one the
// window saw when it restarted the count, so the read is of the same counter.
struct PacketCounterPath {
    std::uint8_t address = 0;
    std::uint16_t offset = 0;
};
bool restartPacketCounter(boardlink::Stv09xxDriver& d, const PacketCounterPath& p);
// ERRCNT12, ERRCNT11, ERRCNT10.
std::optional<std::array<std::uint8_t, 3>> readPacketCounter(boardlink::Stv09xxDriver& d,
                                                             const PacketCounterPath& p);

// The TS output's rate as the demodulator's FIFO measures it (bit/s).
std::optional<double> readTsBitrate(boardlink::Stv09xxDriver& d, std::uint8_t nimType);
struct TsSpeed {
    std::uint32_t clockHz = 0;
    std::uint8_t speed = 0;
};
std::optional<TsSpeed> readTsSpeed(boardlink::Stv09xxDriver& d, std::uint8_t nimType);

// The debug panel's decoder read-out: the registers it reads, in the order it reads them, and
// how each value shows. Rows of the same name show in the same place on different NIMs.
enum class ReadoutNims { All, Stv0903Family, Stv0910 };
enum class ReadoutKind {
    Hex,        // the byte
    BchErrors,  // the BCH error count
    Nibbles,    // two four-bit settings
    Loop,       // a loop coefficient: mantissa and exponent
    HexBar,     // the byte, on a bar too
};
struct DecoderReadout {
    std::uint16_t reg;  // path 1 when path-relative
    bool pathRelative;
    ReadoutNims nims;
    ReadoutKind kind;
    const char* name;
};
extern const std::array<DecoderReadout, 38> kDecoderReadouts;

// The rows read on a NIM (indices in kDecoderReadouts), and their addresses on the path.
std::vector<std::size_t> decoderReadoutsFor(const NimProfile& nim);
std::vector<std::uint16_t> decoderReadoutAddresses(const NimProfile& nim, std::uint16_t pathOffset);

std::uint8_t bchErrorCount(std::uint8_t bchErr);
struct Nibbles {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
};
Nibbles nibblesOf(std::uint8_t value);
struct LoopCoefficient {
    std::uint8_t mantissa = 0;
    std::uint8_t exponent = 0;
};
LoopCoefficient loopCoefficientOf(std::uint8_t value);

}  // namespace receiver
