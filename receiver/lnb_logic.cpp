/*
 * Works out which LNB output a voltage or 22 kHz tone choice drives, and what the board keeps for
 * that output. The driver is not touched here.
 */
#include "receiver/lnb_logic.h"

#include "boardlink/lnb_supply.h"

namespace receiver {

LnbVoltageChoice setVoltageLNBClick(const ReceiverState& board, int item, bool captionA) {
    LnbVoltageChoice choice;
    const std::uint8_t volts = boardlink::lnbVoltageOfItem(item);
    // On a one-output board, outputB stays false and neither voltage is set.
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
    const bool twoOutputs = stv0910 && board.twoOutputBoard();
    choice.outputB = twoOutputs && captionB;
    if (twoOutputs) {
        (choice.outputB ? choice.toneB : choice.toneA) = static_cast<std::uint8_t>(item);
    }
    // Item 2 sounds the tone only while the TS reader runs, so item 2 with the reader stopped
    // gives on = false.
    choice.on = item == 1 || (item == 2 && tsReaderRunning);
    return choice;
}

}  // namespace receiver
