#pragma once
// The LNB supply and 22 kHz tone choices: which output of the board they drive, what the board
// remembers for that output, and whether the tone sounds.

#include <cstdint>
#include <optional>

#include "receiver/receiver_state.h"

namespace boardlink {
class Stv09xxDriver;
}

namespace receiver {

class ReceiverCore;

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

// The LNB choice and the tone choice as their controls stand.
struct LnbVoltageRequest {
    int item = 0;
    bool captionA = true;
};
struct ToneRequest {
    int item = 0;
    bool captionB = false;
};
// Decided from the core's board facts (and, for the tone, whether the TS reader runs), then
// written; what the board should remember comes back for the window to tell the core.
LnbVoltageChoice setVoltageLnb(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               const LnbVoltageRequest& request);
ToneChoice switch22kHz(ReceiverCore& core, boardlink::Stv09xxDriver& d, const ToneRequest& request);

}  // namespace receiver
