/*
 * Turns the window's carrier-loop control positions into register values and switch requests
 * without touching the chip. ChangeDerotatorConfig builds the configuration that the writing steps
 * send, and the click handlers and selectorValue turn list items into values.
 */
#include "receiver/loops/loop_controls.h"

#include <algorithm>

#include "receiver/loops/loop_steps.h"

namespace receiver {

boardlink::DerotatorConfig ChangeDerotatorConfig(const DerotatorControls& c) {
    boardlink::DerotatorConfig d;
    d.carcfg = carcfgOfBits(c.CarcfgBits);
    d.aclc = {c.AclcMantissa, c.PllCorrectionQpsk};
    d.bclc = {c.BclcMantissa, c.BclcExponent};
    for (std::size_t m = 0; m < 4; ++m) {
        d.s2Alpha[m] = {c.S2AlphaMantissa[m], c.S2PllCorrection[m]};
        d.s2Beta[m] = {c.S2BetaMantissa[m], c.S2BetaExponent[m]};
    }
    d.carFreqExponent = c.CarFreqExponent;
    d.carFreqBeta = c.CarFreqBeta;
    d.rtcAlpha = c.RtcAlpha;
    d.rtcBeta = c.RtcBeta;
    return d;
}

namespace {

// Only item 1 switches the loop on, and switching on always asks for the short search; items 0 or
// -1 give {which, false, false}.
LoopSwitch loopSwitch(int which, int item) {
    const bool on = item == 1;
    return {which, on, on};
}

}  // namespace

LoopSwitch rgDerot1OnOFFClick(int item) {
    return loopSwitch(1, item);
}

LoopSwitch rgDerot2OnOFFClick(int item) {
    return loopSwitch(2, item);
}

unsigned selectorValue(int item) {
    // Negative items, such as -1 while nothing is chosen, are clamped to 0 before the unsigned
    // cast so they never wrap.
    return static_cast<unsigned>(std::max(0, item));
}

}  // namespace receiver
