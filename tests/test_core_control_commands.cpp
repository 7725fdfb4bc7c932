// The chip-control commands decided on the core give the chips the same writes as the window's
// old way: the control's value converted by the caller, with the caller's NIM and lock levels,
// then the chip step. Each case runs both ways on two boards of one NIM and compares every
// chip's writes and the GPIO lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "boardlink/tuner_controls.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/loops/loop_controls.h"
#include "receiver/loops/loop_steps.h"
#include "receiver/startup/nim_profile.h"
#include "receiver/tuning/lnb_logic.h"
#include "tests/inline_core.h"

namespace {

using receiver::NimProfile;

// Holds each chip's writes, keyed by bus address, plus the two GPIO line values. The defaulted
// `==` compares the ordered map, each chip's writes in their order, and both GPIO values. Two
// boards therefore match only if every chip got the same registers and values in the same
// sequence.
struct BusWrites {
    std::map<int, std::vector<std::pair<int, int>>> chips;
    int gpioLow = 0, gpioHigh = 0;
    bool operator==(const BusWrites&) const = default;
};

// gtest calls this to print a `BusWrites` when an expectation fails. `std::hex` stays set on the
// stream, so addresses, registers, values and GPIO values all print in hex.
void PrintTo(const BusWrites& w, std::ostream* os) {
    for (const auto& [address, writes] : w.chips) {
        *os << "\n  chip " << std::hex << address << ":";
        for (const auto& [reg, value] : writes) {
            *os << " " << reg << "=" << value;
        }
    }
    *os << "\n  gpio " << std::hex << w.gpioLow << "/" << w.gpioHigh;
}

// A board of one NIM type with the core told of it, as detection leaves it.
class Board {
  public:
    // Builds the profile for the type and an inline core named by the type in decimal, copies the
    // demodulator address and path offset into the driver, then gives the core a receiver state
    // with that NIM type and output count. It clears every chip's write log last, so `writes()`
    // later holds only the writes made by the test's own steps.
    Board(std::uint8_t nimType, bool twoOutputs)
        : nim(NimProfile::forType(nimType)), c(std::to_string(nimType), nim.DemodAddress) {
        c.core.driver.DemodAddress = nim.DemodAddress;
        c.core.driver.DemodPathOffset = nim.DemodPathOffset;
        board.NimType = nimType;
        board.IsNox2Board = twoOutputs;
        c.core.setReceiverState(board);
        forEachChip([](sim::RegisterFileDevice& chip) { chip.clearWrites(); });
    }

    // Copies each chip's write log, in order, into `w.chips` under that chip's address. A chip
    // with an empty log gets no map entry, because an entry is made only when a write is added.
    // The GPIO values are then read from board 0's engine.
    BusWrites writes() {
        BusWrites w;
        forEachChip([&w](sim::RegisterFileDevice& chip, int address) {
            for (const auto& write : chip.writes()) {
                w.chips[address].emplace_back(write.address, write.value);
            }
        });
        w.gpioLow = c.library.board(0).engine().lowValue();
        w.gpioHigh = c.library.board(0).engine().highValue();
        return w;
    }

    receiver::ReceiverCore& core() { return c.core; }
    // The same driver serves the old chip steps and the new commands, so both ways write through
    // identical paths.
    boardlink::Stv09xxDriver& d() { return c.core.driver; }

    // The NIM profile. The old way reads from it the chip kind, master clock and tuner addresses
    // that the commands take from the core.
    NimProfile nim;
    // The receiver state handed to the core at construction. The old-way decision functions read
    // it directly, where the commands read the core's copy.
    receiver::ReceiverState board;

  private:
    // Probes the even addresses from 0 to 0xFE on board 0 and skips those with no device.
    // `is_invocable_v` picks at compile time whether the visitor is also given the address.
    template <typename Visit>
    void forEachChip(Visit visit) {
        for (int address = 0; address < 0x100; address += 2) {
            if (auto* chip = c.library.board(0).device(static_cast<std::uint8_t>(address))) {
                if constexpr (std::is_invocable_v<Visit, sim::RegisterFileDevice&, int>) {
                    visit(*chip, address);
                } else {
                    visit(*chip);
                }
            }
        }
    }

    // The inline core, with its driver and simulated device library. It is reached only through
    // `core()`, `d()` and `writes()`.
    kvtest::InlineCore c;
};

// Two boards of one NIM: `before` the old way, `after` through the command.
struct BothWays {
    // Two boards built from the same arguments, so any difference in their writes comes from the
    // two ways of running a step. Two outputs is the default.
    BothWays(std::uint8_t nimType, bool twoOutputs = true)
        : before(nimType, twoOutputs), after(nimType, twoOutputs) {}
    // The `before` board's writes are the expected value, and the whole `BusWrites`, chips and
    // GPIO, is compared at once.
    void expectSameWrites() {
        const BusWrites old = before.writes();
        EXPECT_EQ(after.writes(), old);
    }
    Board before, after;
};

// Every test below runs once for each of these NIM types.
const std::uint8_t kNimTypes[] = {1, 2, 3, 5, 6, 7};

// Runs 6 types × 2 output counts × 3 items × 2 captions × 2 TS states, which is 144 cases, each on
// fresh boards.
TEST(CoreControlCommands, LnbVoltageAndToneWriteAsTheWindowDecidedThem) {
    for (const std::uint8_t type : kNimTypes) {
        for (const bool twoOutputs : {false, true}) {
            for (const int item : {0, 1, 2}) {
                for (const bool otherCaption : {false, true}) {
                    for (const bool tsRunning : {false, true}) {
                        SCOPED_TRACE(testing::Message()
                                     << "NIM " << int{type} << " two outputs " << twoOutputs
                                     << " item " << item << " other caption " << otherCaption
                                     << " TS " << tsRunning);
                        BothWays w(type, twoOutputs);
                        // Only the `after` core is told the TS reader state, because the command
                        // reads it from the core, while the old tone decision at 123 is given
                        // `tsRunning` as an argument.
                        w.after.core().setLevel(&receiver::LockLevels::TsReaderRunning, tsRunning);

                        Board& b = w.before;
                        // The old voltage decision is given `!otherCaption`. The command at 129
                        // gets the same negated value, so both ways see the same input.
                        const auto voltage =
                            receiver::setVoltageLNBClick(b.board, item, !otherCaption);
                        receiver::setVoltageLNB(b.d(), {voltage.outputB, item});
                        // The old tone decision takes the chip kind, the caption flag and the TS
                        // state from the caller. The command gets only the item and the caption
                        // and finds the rest on the core.
                        const auto tone = receiver::Switch22kHzOnOffClick(
                            b.board, b.nim.isStv0910(), item, otherCaption, tsRunning);
                        receiver::Switch22kHzOnOff(
                            b.d(), {type, tone.outputB, b.nim.masterClockHz(b.d()), tone.on});

                        Board& a = w.after;
                        // The commands run in the same order as the old steps, voltage then tone,
                        // so the write sequences can match.
                        const auto voltageNow =
                            receiver::setVoltageLnb(a.core(), a.d(), {item, !otherCaption});
                        const auto toneNow =
                            receiver::switch22kHz(a.core(), a.d(), {item, otherCaption});

                        // Beyond the bus writes, the outputs chosen and the per-output voltage and
                        // tone results must agree.
                        w.expectSameWrites();
                        EXPECT_EQ(voltageNow.outputB, voltage.outputB);
                        EXPECT_EQ(voltageNow.voltageA, voltage.voltageA);
                        EXPECT_EQ(voltageNow.voltageB, voltage.voltageB);
                        EXPECT_EQ(toneNow.outputB, tone.outputB);
                        EXPECT_EQ(toneNow.toneA, tone.toneA);
                        EXPECT_EQ(toneNow.toneB, tone.toneB);
                        EXPECT_EQ(toneNow.on, tone.on);
                    }
                }
            }
        }
    }
}

// Spreads `pattern` deterministically over every derotator field. Its low 8 bits become the eight
// CARCFG bits, and each modulus keeps a value inside its field's range (0–3, 0–14, 0–6, 0–15,
// 0–7). For example, 37 is 0b100101, so bits 0, 2 and 5 are set, AclcMantissa is 37 % 4 = 1,
// PllCorrectionQpsk is 37 % 15 = 7, BclcMantissa is 38 % 4 = 2, BclcExponent is 37 % 7 = 2, and
// RtcBeta is 40 % 8 = 0.
receiver::DerotatorControls derotatorControls(int pattern) {
    receiver::DerotatorControls c;
    for (std::size_t n = 0; n < 8; ++n) {
        c.CarcfgBits[n] = ((pattern >> n) & 1) != 0;
    }
    c.AclcMantissa = pattern % 4;
    c.PllCorrectionQpsk = pattern % 15;
    c.BclcMantissa = (pattern + 1) % 4;
    c.BclcExponent = pattern % 7;
    // The per-index offsets make the four MODCOD-class entries differ from one another within one
    // pattern.
    for (std::size_t m = 0; m < 4; ++m) {
        c.S2AlphaMantissa[m] = (pattern + int(m)) % 4;
        c.S2PllCorrection[m] = (pattern + 2 * int(m)) % 15;
        c.S2BetaMantissa[m] = (pattern + 3 * int(m)) % 4;
        c.S2BetaExponent[m] = (pattern + int(m)) % 7;
    }
    c.CarFreqExponent = pattern % 16;
    c.CarFreqBeta = pattern % 8;
    c.RtcAlpha = pattern % 8;
    c.RtcBeta = (pattern + 3) % 8;
    return c;
}

// Fills the DVB-S2 loop coefficients the same way. For pattern 170: delinUnlock is 170 % 32 = 10,
// delinLock is 175 % 32 = 15, rtcs2Alpha is 170 % 8 = 2 and rtcs2Beta is 171 % 8 = 3.
boardlink::Dvbs2LoopCoefs dvbs2LoopCoefs(int pattern) {
    boardlink::Dvbs2LoopCoefs coefs;
    coefs.delinUnlock = pattern % 32;
    coefs.delinLock = (pattern + 5) % 32;
    coefs.rtcs2Alpha = pattern % 8;
    coefs.rtcs2Beta = (pattern + 1) % 8;
    for (int m = 0; m < 4; ++m) {
        coefs.s2Alpha[m] = {(pattern + m) % 4, (pattern + m) % 15};
        coefs.s2Beta[m] = {(pattern + 2 * m) % 4, (pattern + m) % 7};
    }
    coefs.aclcS2 = {pattern % 4, pattern % 7};
    coefs.bclcS2 = {(pattern + 1) % 4, (pattern + 2) % 7};
    return coefs;
}

// Runs 6 types × 4 patterns, with every loop control step done both ways on each pair of boards.
TEST(CoreControlCommands, LoopControlsWriteAsTheWindowConvertedThem) {
    for (const std::uint8_t type : kNimTypes) {
        for (const int pattern : {0, 37, 170, 255}) {
            SCOPED_TRACE(testing::Message() << "NIM " << int{type} << " pattern " << pattern);
            BothWays w(type);
            const receiver::DerotatorControls controls = derotatorControls(pattern);
            const boardlink::Dvbs2LoopCoefs coefs = dvbs2LoopCoefs(pattern);
            // The patterns give item 0 % 5 − 1 = −1, 37 % 5 − 1 = 1, 170 % 5 − 1 = −1 and 255 % 5
            // − 1 = −1. Both the no-item case and a chosen item are therefore covered.
            const int item = pattern % 5 - 1;  // -1 while no item is chosen

            Board& b = w.before;
            // The old way converts the controls to a register configuration in the caller and then
            // writes it. The command at 219 is given the raw controls.
            const boardlink::DerotatorConfig config = receiver::ChangeDerotatorConfig(controls);
            const auto derotLog = receiver::ChangeDerotatorConfig(b.d(), config);
            const auto s2Log = receiver::SetDVBS2LoopCoefs(b.d(), coefs, b.nim.isStv0910());
            // The old switch decisions come from the item alone. `switchCarrierLoop` reports
            // whether a switch was written, and that result is compared with whether the command
            // returned a value.
            const receiver::LoopSwitch loop1 = receiver::rgDerot1OnOFFClick(item);
            const bool switched1 = receiver::switchCarrierLoop(b.d(), loop1.Which, loop1.On);
            const receiver::LoopSwitch loop2 = receiver::rgDerot2OnOFFClick(item);
            const bool switched2 = receiver::switchCarrierLoop(b.d(), loop2.Which, loop2.On);
            // One raw selector value, derived from the item, feeds the beta, IQ-swap and
            // compensation steps. The compensation steps receive it narrowed to 8 bits.
            const unsigned value = receiver::selectorValue(item);
            const auto beta = receiver::setCfr2Cfr1Beta(b.d(), value);
            const auto iq = receiver::SetIQswapMode(b.d(), value);
            std::vector<QString> compensationLog;
            for (const auto which :
                 {receiver::Compensation::DcOffset, receiver::Compensation::IqAmplitude,
                  receiver::Compensation::IqQuadrature}) {
                for (const QString& line :
                     receiver::writeCompensation(b.d(), which, static_cast<std::uint8_t>(value))) {
                    compensationLog.push_back(line);
                }
            }
            // The old reads are given the chip kind and master clock from the profile. The
            // commands at 234 and 235 take them from the core.
            const auto rest = receiver::readDerotatorRest(b.d(), b.nim.isStv0910());
            const auto limits =
                receiver::AfficheCarrierDeviationLimit(b.d(), b.nim.masterClockHz(b.d()));

            Board& a = w.after;
            const receiver::DerotatorWrite written =
                receiver::writeDerotatorControls(a.d(), controls);
            const auto s2LogNow = receiver::writeDvbs2LoopCoefs(a.core(), a.d(), coefs);
            // The first field picks carrier loop 1 or 2. The same item goes to both, as the old
            // way did with its two click decisions.
            const auto loop1Now = receiver::switchLoopFromItem(a.d(), {1, item});
            const auto loop2Now = receiver::switchLoopFromItem(a.d(), {2, item});
            const auto betaNow = receiver::setCfr2Cfr1BetaItem(a.d(), item);
            const auto iqNow = receiver::setIqSwapItem(a.d(), item);
            std::vector<QString> compensationLogNow;
            for (const auto which :
                 {receiver::Compensation::DcOffset, receiver::Compensation::IqAmplitude,
                  receiver::Compensation::IqQuadrature}) {
                for (const QString& line : receiver::writeCompensationItem(a.d(), which, item)) {
                    compensationLogNow.push_back(line);
                }
            }
            const auto restNow = receiver::readDerotatorRest(a.core(), a.d());
            const auto limitsNow = receiver::readCarrierDeviationLimit(a.core(), a.d());

            w.expectSameWrites();
            // Of the converted configuration, only the ACLC and BCLC exponents are compared
            // directly. The rest shows up in the bus writes and in the log.
            EXPECT_EQ(written.config.aclc.exponent, config.aclc.exponent);
            EXPECT_EQ(written.config.bclc.exponent, config.bclc.exponent);
            EXPECT_EQ(written.log, derotLog);
            EXPECT_EQ(s2LogNow, s2Log);
            // These are ASSERTs because `loop1Now` is dereferenced below.
            ASSERT_EQ(loop1Now.has_value(), switched1);
            ASSERT_EQ(loop2Now.has_value(), switched2);
            if (loop1Now) {
                EXPECT_EQ(loop1Now->ShortSearch, loop1.ShortSearch);
            }
            EXPECT_EQ(betaNow, beta);
            ASSERT_EQ(iqNow.has_value(), iq.has_value());
            if (iq) {
                EXPECT_EQ(iqNow->demod, iq->demod);
                EXPECT_EQ(iqNow->mode, iq->mode);
            }
            EXPECT_EQ(compensationLogNow, compensationLog);
            EXPECT_EQ(restNow.car3cfg, rest.car3cfg);
            EXPECT_EQ(restNow.cfr2cfr1, rest.cfr2cfr1);
            ASSERT_EQ(limitsNow.has_value(), limits.has_value());
            if (limits) {
                EXPECT_EQ(limitsNow->upKhz, limits->upKhz);
                EXPECT_EQ(limitsNow->lowKhz, limits->lowKhz);
            }
        }
    }
}

// Runs 6 types × 4 bar positions × 2 inputs, which is 48 cases.
TEST(CoreControlCommands, TunerControlsWriteToTheCoresTuner) {
    for (const std::uint8_t type : kNimTypes) {
        for (const int position : {0, 7, 15, 31}) {
            for (const bool secondInput : {false, true}) {
                SCOPED_TRACE(testing::Message() << "NIM " << int{type} << " bar " << position
                                                << " second input " << secondInput);
                BothWays w(type);
                // A displayed bandwidth passed unchanged to every bandwidth step and read on both
                // boards.
                const std::uint8_t shownMhz = 20;

                Board& b = w.before;
                const NimProfile& nim = b.nim;
                // NIMs with no tuner chip skip both old writes, and the commands are then expected
                // to return nothing (323–324).
                const bool tuner = nim.tuner != boardlink::TunerChip::None;
                std::optional<receiver::BasebandGain> gain;
                std::optional<receiver::BandwidthResult> bandwidth;
                // The bandwidth goes to the second tuner only when the NIM has two tuners and the
                // second input is chosen. The gain steps always address the first tuner and carry
                // the input as a flag.
                const std::uint8_t bandwidthAddress =
                    nim.hasTwoTuners() && secondInput ? nim.secondTunerAddress : nim.tunerAddress;
                if (tuner) {
                    // The old way converts the bar position to dB and MHz in the caller. The
                    // commands at 303 and 305 are given the raw position.
                    gain = receiver::setBaseBandGain(
                        b.d(), {nim.tuner, nim.tunerAddress,
                                boardlink::BasebandGainDb(nim.tuner, position), secondInput});
                    bandwidth = receiver::setBandWidth(
                        b.d(), {nim.tuner, bandwidthAddress,
                                boardlink::BandwidthMhz(nim.tuner, position), shownMhz});
                }
                // The reads run on every NIM, tuner or not, and only their results are compared.
                const auto gainRead =
                    receiver::getBaseBandGain(b.d(), {nim.tuner, nim.tunerAddress, 0, secondInput});
                const auto bandwidthRead =
                    receiver::getBandWidth(b.d(), {nim.tuner, bandwidthAddress, 0, shownMhz});
                // The two paths are set opposite to each other and follow `secondInput`. The
                // command at 310 gets the same paths and LNA flags, and takes the address from the
                // core.
                receiver::Stv6120LnaParams lna;
                lna.path1 = secondInput;
                lna.path2 = !secondInput;
                lna.lna = {true, secondInput, !secondInput, false};
                lna.address = nim.tunerAddress;
                const auto lnaResult = receiver::setSTV6120LNAandBandPath(b.d(), lna);
                const auto frequency2 = receiver::AfficheFrequency2(b.d(), nim.tunerAddress);
                const auto contents = receiver::AfficheContenuTuner(b.d(), nim);

                Board& a = w.after;
                const auto gainNow =
                    receiver::setBaseBandGainFromBar(a.core(), a.d(), {position, secondInput});
                const auto bandwidthNow = receiver::setBandWidthFromBar(
                    a.core(), a.d(), {position, secondInput, shownMhz});
                const auto gainReadNow = receiver::readBaseBandGain(a.core(), a.d(), secondInput);
                const auto bandwidthReadNow =
                    receiver::readBandWidth(a.core(), a.d(), {0, secondInput, shownMhz});
                const auto lnaNow = receiver::setStv6120LnaAndPaths(
                    a.core(), a.d(), {lna.path1, lna.path2, lna.lna});
                const auto frequency2Now = receiver::readFrequency2(a.core(), a.d());
                const auto contentsNow = receiver::readTunerContents(a.core(), a.d());
                // The settings' read-back of both, after the writes above on both boards.
                const auto gainReadAgain =
                    receiver::getBaseBandGain(b.d(), {nim.tuner, nim.tunerAddress, 0, secondInput});
                const auto bandwidthReadAgain =
                    receiver::getBandWidth(b.d(), {nim.tuner, bandwidthAddress, 0, shownMhz});
                // Compared against the old getters run again on `before`, after both boards have
                // taken the same writes, so the read-back reflects the current tuner state.
                const auto readBackNow = receiver::readTunerBack(
                    a.core(), a.d(), {secondInput, {0, secondInput, shownMhz}, true});

                w.expectSameWrites();
                // These are ASSERTs because both results are dereferenced when a tuner is present.
                ASSERT_EQ(gainNow.has_value(), tuner);
                ASSERT_EQ(bandwidthNow.has_value(), tuner);
                if (tuner) {
                    EXPECT_EQ(gainNow->chip, nim.tuner);
                    ASSERT_EQ(gainNow->gain.has_value(), gain.has_value());
                    if (gain) {
                        EXPECT_EQ(gainNow->gain->db, gain->db);
                        EXPECT_EQ(gainNow->gain->position, gain->position);
                    }
                    EXPECT_EQ(bandwidthNow->mhz, bandwidth->mhz);
                    EXPECT_EQ(bandwidthNow->position, bandwidth->position);
                    EXPECT_EQ(bandwidthNow->log, bandwidth->log);
                }
                // For the gain read, only whether a gain was found is compared.
                EXPECT_EQ(gainReadNow.gain.has_value(), gainRead.has_value());
                EXPECT_EQ(bandwidthReadNow.mhz, bandwidthRead.mhz);
                EXPECT_EQ(lnaNow.written, lnaResult.written);
                EXPECT_EQ(lnaNow.log, lnaResult.log);
                ASSERT_EQ(frequency2Now.has_value(), frequency2.has_value());
                if (frequency2) {
                    EXPECT_EQ(frequency2Now->khz, frequency2->khz);
                }
                EXPECT_EQ(contentsNow.text, contents.text);
                // The read-back is expected to give a value with a bandwidth on every NIM type in
                // the list, tuner or not.
                ASSERT_TRUE(readBackNow.has_value());
                EXPECT_EQ(readBackNow->gain.gain.has_value(), gainReadAgain.has_value());
                ASSERT_TRUE(readBackNow->bandwidth.has_value());
                EXPECT_EQ(readBackNow->bandwidth->mhz, bandwidthReadAgain.mhz);
                EXPECT_EQ(readBackNow->bandwidth->log, bandwidthReadAgain.log);
            }
        }
    }
}

// A core not yet told of a NIM writes nothing to a tuner and reads none back: the window's old
// copy had none either.
TEST(CoreControlCommands, NoTunerBeforeTheNimIsKnown) {
    // Built without `setReceiverState`, so the core has no NIM type. A tuner device still sits at
    // type 1's tuner address on the simulated board.
    kvtest::InlineCore c("1", 0xD0);
    auto* tuner = c.library.board(0).device(NimProfile::forType(1).tunerAddress);
    ASSERT_NE(tuner, nullptr);
    tuner->clearWrites();
    // Both bar commands return empty, and the write check below confirms that the tuner's log
    // stayed empty.
    EXPECT_FALSE(receiver::setBaseBandGainFromBar(c.core, c.core.driver, {10, true}));
    EXPECT_FALSE(receiver::setBandWidthFromBar(c.core, c.core.driver, {10, false, 20}));
    EXPECT_TRUE(tuner->writes().empty());
    // Nor does it read one back: a read of no tuner would log a failed bandwidth read.
    EXPECT_FALSE(receiver::readTunerBack(c.core, c.core.driver, {true, {0, false, 20}, true}));
}

}  // namespace
