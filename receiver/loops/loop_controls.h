#pragma once
// What the carrier-loop controls write: the positions, boxes and items the window copies from
// its controls in, the register values and the steps that follow out.

#include <array>

#include "boardlink/carrier_loop.h"

namespace receiver {

// The derotator's and DVB-S loop's controls as they stand, DVB-S2 modulations in the order
// QPSK, 8PSK, 16APSK, 32APSK.
struct DerotatorControls {
    std::array<bool, 8> CarcfgBits{};  // bit 0 first
    int AclcMantissa = 0;
    int PllCorrectionQpsk = 0;
    int BclcMantissa = 0;
    int BclcExponent = 0;
    std::array<int, 4> S2AlphaMantissa{};
    std::array<int, 4> S2PllCorrection{};
    std::array<int, 4> S2BetaMantissa{};
    std::array<int, 4> S2BetaExponent{};
    int CarFreqExponent = 0;
    int CarFreqBeta = 0;
    int RtcAlpha = 0;
    int RtcBeta = 0;
};

// ChangeDerotatorConfig: the registers' values from the controls. The alpha exponents have no
// say of their own: DVB-S's follows the QPSK PLL correction, each DVB-S2 one its modulation's.
boardlink::DerotatorConfig ChangeDerotatorConfig(const DerotatorControls& c);

// rgDerot1OnOFFClick, rgDerot2OnOFFClick: loop 1 or 2 on for item "On" only; switching a loop
// on starts a short search from the cleared frequency, switching it off does not.
struct LoopSwitch {
    int Which = 1;
    bool On = false;
    bool ShortSearch = false;
};
LoopSwitch rgDerot1OnOFFClick(int item);
LoopSwitch rgDerot2OnOFFClick(int item);

// The value a selector writes (CFR2CFR1 beta, I/Q mode, the compensation modes): its item, 0
// while none is chosen.
unsigned selectorValue(int item);

}  // namespace receiver
