/*
 * Decides which board output the LNB voltage and 22 kHz tone choices drive and what the board
 * should remember, then writes them through the driver. The core's board state feeds each
 * decision, or a default state when the core has none yet.
 */
#include "receiver/tuning/lnb_logic.h"

#include "boardlink/lnb_supply.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/core_nim.h"

namespace receiver {

LnbVoltageChoice setVoltageLNBClick(const ReceiverState& board, int item, bool captionA) {
    LnbVoltageChoice choice;
    const std::uint8_t volts = boardlink::lnbVoltageOfItem(item);
    // Output B is used only on a two-output board whose choice isn't captioned for A; a
    // single-output board remembers no voltage.
    choice.outputB = board.twoOutputBoard() && !captionA;
    if (choice.outputB) {
        choice.voltageB = volts;
    } else if (board.twoOutputBoard()) {
        choice.voltageA = volts;
    }
    return choice;
}

ToneChoice Switch22kHzOnOffClick(const ReceiverState& board, bool stv0910, int item, bool captionB,
                                 bool tsReaderRunning) {
    ToneChoice choice;
    // Only an STV0910 on a two-output board drives output B, and the raw item is what the chosen
    // output remembers.
    const bool twoOutputs = stv0910 && board.twoOutputBoard();
    choice.outputB = twoOutputs && captionB;
    if (twoOutputs) {
        (choice.outputB ? choice.toneB : choice.toneA) = static_cast<std::uint8_t>(item);
    }
    // Item 2 sounds the tone only while the TS reader runs, so the same choice gives a different
    // result as the reader starts or stops.
    choice.on = item == 1 || (item == 2 && tsReaderRunning);
    return choice;
}

LnbVoltageChoice setVoltageLnb(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                               const LnbVoltageRequest& request) {
    const ReceiverState board = core.receiverState().value_or(ReceiverState{});
    const LnbVoltageChoice choice = setVoltageLNBClick(board, request.item, request.captionA);
    setVoltageLNB(d, {choice.outputB, request.item});
    return choice;
}

ToneChoice switch22kHz(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                       const ToneRequest& request) {
    const ReceiverState board = core.receiverState().value_or(ReceiverState{});
    const NimProfile nim = coreNimProfile(core);
    const ToneChoice choice = Switch22kHzOnOffClick(
        board, nim.isStv0910(), request.item, request.captionB, core.lockLevels().TsReaderRunning);
    Switch22kHzOnOff(d, {.nimType = board.NimType,
                         .outputB = choice.outputB,
                         .masterClockHz = nim.masterClockHz(d),
                         .on = choice.on});
    return choice;
}

}  // namespace receiver
