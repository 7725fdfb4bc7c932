// The NIM's commands decided on the receiver core: the low-symbol-rate clock follows the NIM
// type of the board facts the core holds, and the NIM reset's analysis limit its bounds;
// without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_regs.h"
#include "receiver/receiver_core.h"
#include "receiver/startup/nim_commands.h"
#include "tests/inline_core.h"

namespace {

namespace reg = boardlink::reg;

TEST(CoreNimCommands, TheLowRateClockFollowsTheCoresBoardFactsOnceSent) {
    // NIM type 1 moves the clock (NCOARSE 14 at the low rate); 0 (none) moves nothing.
    const struct Case {
        const char* what;
        std::optional<std::uint8_t> coreNim;  // the board facts sent to the core, if any
        std::uint8_t requestNim;
        bool moved;
    } cases[] = {
        {"nothing sent yet: the request's type", std::nullopt, 1, true},
        {"the core's type over a stale request", 1, 0, true},
        {"the core's type, though the request knew another", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::InlineCore rig("1", 0xD0);
        if (c.coreNim) {
            receiver::ReceiverState board;
            board.NimType = *c.coreNim;
            rig.core.setReceiverState(board);
        }
        rig.chip->setReg(reg::NCOARSE, 0x55);
        rig.chip->clearWrites();
        boardlink::Stv09xxDriver d = rig.core.driverFor(receiver::TickRequest{});
        receiver::MasterClockParams p;
        p.low = true;
        p.nimType = c.requestNim;
        const receiver::MasterClockResult r = receiver::lowSymbolRateClockOnCore(rig.core, d, p);
        EXPECT_EQ(r.ok, c.moved);
        EXPECT_EQ(rig.chip->reg(reg::NCOARSE), c.moved ? 14 : 0x55);
        EXPECT_EQ(rig.chip->writes().empty(), !c.moved);
    }
}

TEST(CoreNimCommands, TheNimResetsAnalysisLimitIsAQuarterOfTheRateAtMost9360) {
    const struct Case {
        std::uint32_t rateKs;
        std::uint16_t limit;
    } cases[] = {{0, 0},          {3, 0},          {4'000, 1'000},        {37'439, 9'359},
                 {37'440, 9'360}, {37'444, 9'360}, {4'000'000'000, 9'360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateKs);
        receiver::TuningState t;
        t.SymbolRateKs = c.rateKs;
        t.AnalysisLimit = 77;
        receiver::nimResetAnalysisLimit(t);
        EXPECT_EQ(t.AnalysisLimit, c.limit);
        EXPECT_EQ(t.SymbolRateKs, c.rateKs);
    }
}

}  // namespace
