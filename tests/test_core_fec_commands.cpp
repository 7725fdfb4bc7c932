// The FEC choices decided on the receiver core: from the standard the core shows, on the core's
// tuning, each command leaves the chip and the tuning as the window's former sequence of
// decision and chip steps did; without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_regs.h"
#include "receiver/fec/fec_commands.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/ldpc_steps.h"
#include "receiver/receiver_core.h"
#include "receiver/tuning/tuning_steps.h"
#include "tests/inline_core.h"

namespace {

namespace reg = boardlink::reg;
using receiver::ModcodParams;
using receiver::ModcodResult;
using receiver::TuningState;

// An STV0903 NIM with the core inline, showing `standard`; its chip's writes cleared.
struct CoreShowing : kvtest::InlineCore {
    // A type 1 board with its demodulator at 0xD0. The standard is set before the writes are
    // cleared, so `writes()` holds only what the test's steps write.
    explicit CoreShowing(int standard) : InlineCore("1", 0xD0) {
        core.setLiveStandard(standard);
        chip->clearWrites();
    }
    // Both the former sequence and the command take their driver this same way, from a default
    // tick request.
    boardlink::Stv09xxDriver driver() { return core.driverFor(receiver::TickRequest{}); }
    // Copies the chip's write log in order into plain pairs, so two runs compare with `==`.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> writes() const {
        std::vector<std::pair<std::uint16_t, std::uint8_t>> out;
        for (const auto& w : chip->writes()) {
            out.emplace_back(w.address, w.value);
        }
        return out;
    }
    // The demodulator answers nothing from now on.
    void silence() {
        // Passes the demodulator's transaction count so far as the point from which its
        // transactions are refused.
        auto& bus = library.board(0).bus();
        bus.nackFrom(0xD0, bus.deviceTransactions(0xD0));
    }
};

// A station whose warm start was possible and armed.
TuningState warmStation() {
    // The symbol rate is given in both units, consistently: 1500 kS/s is 1 500 000 S/s.
    TuningState t;
    t.SymbolRateKs = 1500;
    t.SymbolRateSps = 1'500'000;
    t.WarmStartPossible = true;
    t.WarmStartArmed = true;
    return t;
}

// A manual DVB-S2 choice: 8PSK 3/4, short frames, pilots off.
ModcodParams manualModcod(int fecMode) {
    // Only `fecMode` varies. The DVB-S2 rate test uses 1, and the FEC values test uses both 0 and
    // 1.
    ModcodParams p;
    p.fecMode = fecMode;
    p.modulation = 1;
    p.rate = {-1, 2, -1, -1};
    p.frame = 1;
    p.pilots = 1;
    return p;
}

// Compares the step logs, the PRVIT and CLK2 values and the success flag of two MODCOD list
// results.
void expectSameModcod(const ModcodResult& got, const ModcodResult& want) {
    EXPECT_EQ(got.logs, want.logs);
    EXPECT_EQ(got.prvit, want.prvit);
    EXPECT_EQ(got.clk2, want.clk2);
    EXPECT_EQ(got.ok, want.ok);
}

// Each test crosses these two lists, giving 9 standard/mode pairs.
constexpr int kStandards[] = {0, 1, 2};     // none, DVB-S, DVB-S2 shown
constexpr int kDvbModeItems[] = {0, 1, 2};  // DVB-S, DVB-S2, automatic

// Runs 3 standards × 3 modes × 3 rate items, which is 27 cases, each on a fresh pair of cores.
TEST(CoreFecCommands, ADvbsRateChosenOnTheCoreWritesAndTunesAsTheFormerSequence) {
    for (const int standard : kStandards) {
        for (const int mode : kDvbModeItems) {
            for (const int fecItem : {0, 3, 6}) {
                SCOPED_TRACE(testing::Message() << "standard " << standard << ", mode " << mode
                                                << ", rate item " << fecItem);
                CoreShowing former(standard);
                boardlink::Stv09xxDriver fd = former.driver();
                // A DVB-S rate choice clears both warm start flags in every case, whether or not
                // the rates are applied.
                TuningState expected = warmStation();
                expected.WarmStartPossible = false;
                expected.WarmStartArmed = false;
                // The former sequence stops LDPC only when the plan asks and writes the rates only
                // when it applies.
                const receiver::DvbsFecPlan plan =
                    receiver::FEC_DVBSRgClick(standard, mode, fecItem);
                std::optional<receiver::LdpcStopped> stopped;
                bool written = false;
                if (plan.Apply) {
                    if (plan.StopLdpc) {
                        stopped = receiver::StopLDPCmode(fd, false);
                    }
                    written = receiver::writeDvbsFecRates(fd, {plan.Rates});
                }

                CoreShowing rig(standard);
                rig.core.setTuning(warmStation());
                boardlink::Stv09xxDriver d = rig.driver();
                receiver::DvbsRateOutcome out;
                // The command changes the core's tuning through `decideOnTuning`, and the result
                // is checked afterwards with `tuning()`.
                rig.core.decideOnTuning([&](TuningState& t) {
                    out = receiver::dvbsRateChosen(rig.core, d, t, {mode, fecItem, false});
                });

                EXPECT_EQ(rig.writes(), former.writes());
                EXPECT_EQ(rig.core.tuning(), expected);
                EXPECT_EQ(out.plan.Apply, plan.Apply);
                EXPECT_EQ(out.plan.Rates, plan.Rates);
                EXPECT_EQ(out.stopped.has_value(), stopped.has_value());
                EXPECT_EQ(out.written, written);
                // DVB-S2 shown or chosen: nothing of DVB-S reaches the chip.
                const bool dvbs2 = standard == 2 || mode == 1;
                EXPECT_EQ(out.plan.Apply, !dvbs2);
                if (!dvbs2) {
                    // When applied, PRVIT ends holding the rate mask for the chosen item.
                    EXPECT_EQ(rig.chip->reg(reg::PRVIT), receiver::dvbsFecRatesFor(fecItem));
                }
            }
        }
    }
}

TEST(CoreFecCommands, ADvbs2RateChosenOnTheCoreSetsTheLdpcPathAsTheFormerSequence) {
    for (const int standard : kStandards) {
        for (const int mode : kDvbModeItems) {
            SCOPED_TRACE(testing::Message() << "standard " << standard << ", mode " << mode);
            const ModcodParams chosen = manualModcod(1);
            CoreShowing former(standard);
            boardlink::Stv09xxDriver fd = former.driver();
            // Unlike a DVB-S rate choice, this clears only `WarmStartPossible`, and the warm start
            // stays armed.
            TuningState expected = warmStation();
            expected.WarmStartPossible = false;
            std::optional<ModcodResult> ldpc;
            // The LDPC path is set only for a DVB-S2 choice, with `s2` forced on.
            if (receiver::isDvbs2Choice(standard, mode)) {
                ModcodParams p = chosen;
                p.s2 = true;
                ldpc = receiver::SetLDPCmode(fd, p);
            }

            CoreShowing rig(standard);
            rig.core.setTuning(warmStation());
            boardlink::Stv09xxDriver d = rig.driver();
            receiver::Dvbs2RateOutcome out;
            rig.core.decideOnTuning([&](TuningState& t) {
                out = receiver::dvbs2RateChosen(rig.core, d, t, {mode, chosen});
            });

            EXPECT_EQ(rig.writes(), former.writes());
            EXPECT_EQ(rig.core.tuning(), expected);
            EXPECT_EQ(out.dvbs2, standard == 2 || mode == 1);
            ASSERT_EQ(out.ldpc.has_value(), ldpc.has_value());
            if (ldpc) {
                expectSameModcod(*out.ldpc, *ldpc);
                // When no LDPC step runs, the command must leave the chip with no writes at all.
                EXPECT_FALSE(rig.writes().empty());
            } else {
                EXPECT_TRUE(rig.writes().empty());
            }
        }
    }
}

// Runs 3 × 3 × 2 = 18 cases. The rates written come from rate item 4 when the FEC mode is 1, and
// from item 0 otherwise.
TEST(CoreFecCommands, TheFecValuesFollowTheCoresStandardAsTheFormerSequence) {
    for (const int standard : kStandards) {
        for (const int mode : kDvbModeItems) {
            for (const int fecMode : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "standard " << standard << ", mode " << mode
                                                << ", FEC mode " << fecMode);
                const ModcodParams chosen = manualModcod(fecMode);
                const std::uint8_t rates = receiver::dvbsFecRatesFor(fecMode == 1 ? 4 : 0);
                CoreShowing former(standard);
                boardlink::Stv09xxDriver fd = former.driver();
                // The former sequence writes the rates first. The list step follows only after
                // that write succeeds.
                ASSERT_TRUE(receiver::writeDvbsFecRates(fd, {rates}));
                ModcodParams p = chosen;
                p.s2 = receiver::isDvbs2Choice(standard, mode);
                ModcodResult lists;
                // Exactly one of the three list steps runs, chosen from mode, standard and FEC
                // mode.
                switch (receiver::modcodListStepFor(mode, standard, fecMode)) {
                    case receiver::ModcodListStep::SetLdpc:
                        lists = receiver::SetLDPCmode(fd, p);
                        break;
                    case receiver::ModcodListStep::ActivateSingle:
                        lists = receiver::Activate_modcod_Single(fd, p);
                        break;
                    case receiver::ModcodListStep::ActivateFull:
                        lists = receiver::Activate_modcod_Full(fd, p);
                        break;
                }

                CoreShowing rig(standard);
                boardlink::Stv09xxDriver d = rig.driver();
                // One call does both the rates write and the list step.
                const std::optional<ModcodResult> out =
                    receiver::writeFecValues(rig.core, d, {rates, mode, fecMode, chosen});

                EXPECT_EQ(rig.writes(), former.writes());
                ASSERT_TRUE(out.has_value());
                expectSameModcod(*out, lists);
                EXPECT_EQ(rig.chip->reg(reg::PRVIT), rates);
            }
        }
    }
}

TEST(CoreFecCommands, NoListFollowsRatesThatCouldNotBeWritten) {
    const auto transactions = [](CoreShowing& rig) {
        return rig.library.board(0).bus().deviceTransactions(0xD0);
    };
    CoreShowing former(2);
    former.silence();
    boardlink::Stv09xxDriver fd = former.driver();
    // Only transactions made after this count are compared, so the construction traffic drops out.
    const std::uint64_t formerStart = transactions(former);
    ASSERT_FALSE(receiver::writeDvbsFecRates(fd, {0x2F}));

    CoreShowing rig(2);
    rig.silence();
    boardlink::Stv09xxDriver d = rig.driver();
    const std::uint64_t start = transactions(rig);
    // The refused rate write makes the command return empty, without going on to a list step.
    EXPECT_FALSE(receiver::writeFecValues(rig.core, d, {0x2F, 1, 0, manualModcod(0)}).has_value());
    // The refused tries at the rates, and no list step after them.
    EXPECT_EQ(transactions(rig) - start, transactions(former) - formerStart);
}

}  // namespace
