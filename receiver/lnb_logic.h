#pragma once
// The LNB supply and 22 kHz tone choices: which output of the board they drive, what the board
// remembers for that output, and whether the tone sounds.

#include <cstdint>
#include <optional>

#include "receiver/receiver_state.h"

namespace receiver {

struct LnbVoltageChoice {
    bool outputB = false;
    // The voltage kept for the output, on a two-output board.
    std::optional<std::uint8_t> voltageA;
    std::optional<std::uint8_t> voltageB;
};
// `item` is the LNB choice's item (0, 13 V, 18 V); `captionA` when it is captioned for output A.
LnbVoltageChoice setVoltageLNBClick(const ReceiverState& board, int item, bool captionA);

struct ToneChoice {
    bool outputB = false;
    std::optional<std::uint8_t> toneA;
    std::optional<std::uint8_t> toneB;
    bool on = false;
};
// `item`: "OFF", "ON", or "TS" (on while the TS reader runs); `captionB` when the choice is
// captioned for output B. Only the STV0910 drives a second output.
ToneChoice Switch22kHzOnOffClick(const ReceiverState& board, bool stv0910, int item, bool captionB,
                                 bool tsReaderRunning);

}  // namespace receiver
