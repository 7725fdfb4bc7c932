// The standard and the code rate shown, as the receiver core keeps them, and the C/N margin a
// tick decides against them right after its C/N read; without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_regs.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/measurements/measurements.h"
#include "receiver/receiver_core.h"
#include "tests/inline_core.h"

namespace {

namespace reg = boardlink::reg;
using receiver::CnMarginShown;
using receiver::TickStep;
using receiver::VberShown;

// Status register values.
constexpr std::uint8_t kHeaderNone = 0x00;
constexpr std::uint8_t kHeaderDvbs2 = 0x40;
constexpr std::uint8_t kHeaderDvbs = 0x60;
// Carrier lock, timing locked, final lock; and nothing locked.
constexpr std::uint8_t kAllLocked = 0xE8;
constexpr std::uint8_t kNothingLocked = 0x00;
// The two values differ only in bit 4 (0x10). The row using 0x08 keeps a rate set by hand.
constexpr std::uint8_t kViterbiLockedRateKnown = 0x18;
constexpr std::uint8_t kViterbiLockedRateUnknown = 0x08;
constexpr std::uint8_t kLdpcDelivering = 0x03;
// VITCURPUN codes of the DVB-S rates.
constexpr std::uint8_t kPuncture12 = 13;
constexpr std::uint8_t kPuncture78 = 26;

// Indexes passed as dvbModeIndex in the tick request.
constexpr int kDvbsItem = 0;
constexpr int kDvbs2Item = 1;
constexpr int kAutoItem = 2;
// FecSQPSKrg: automatic, and 3/4 chosen by hand.
constexpr int kRateAuto = 0;
constexpr int kRate34 = 3;

// TMGOBS with its valid pattern and roll-off 0.35.
constexpr std::uint8_t kRollOff35 = 0x12;

// The noise registers' values for a clean and a noisy carrier.
constexpr std::uint8_t kCleanNoise = 0x08;
constexpr std::uint8_t kHeavyNoise = 0xF0;

// A core on scenario "1" with its demodulator at 0xD0. The helpers below set that chip model's
// registers directly.
struct CoreOnStv0903 : kvtest::InlineCore {
    CoreOnStv0903() : InlineCore("1", 0xD0) {}

    // Sets each pair on the chip model in list order.
    void setRegs(std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> values) {
        for (const auto& [address, value] : values) {
            chip->setReg(address, value);
        }
    }
    // Both noise measurements get the same level as high byte and 0 as low byte, with AGC2REF
    // fixed at 87, so only the level varies between rows.
    void setNoise(std::uint8_t level) {
        setRegs({{reg::AGC2REF, 87},
                 {reg::NOSDATAT1, level},
                 {reg::NOSDATAT0, 0},
                 {reg::NNOSPLHT1, level},
                 {reg::NNOSPLHT0, 0}});
    }
    // The MODCOD display's read-out, as the window sends it after a DVB-S2 lock.
    void showModCod(std::uint8_t modcod, bool fecKnown) {
        // The MODCOD sits above bits 1-0: 4 is written as 0x10 and 14 as 0x38.
        setRegs({{reg::PDELSTATUS2, static_cast<std::uint8_t>(modcod << 2)},
                 {reg::TMGOBS, kRollOff35}});
        boardlink::Stv09xxDriver d = core.driverFor(receiver::TickRequest{});
        // The read-out runs through a driver from a default tick request. Its decision sets the
        // code rate the core keeps for the next tick's margin.
        core.readAndDecideModCod(d, {{fecKnown, false}, adjustments(), 250'000});
    }
    // The same QPSK and 8PSK adjustments feed both the read-out and the rows' CnNeededDvbs2 calls,
    // so the expected needs match what the core computed.
    static receiver::Adjustments adjustments() {
        receiver::Adjustments a;
        a.AdjustQPSK = 0.5;
        a.Adjust8PSK = 0.2;
        return a;
    }
};

// The DVB-S needs: 1/2 easily met, 7/8 beyond any carrier.
receiver::CnrMinimums cnrMinimums() {
    // The needs are strings with a dB suffix. The rows read 0.5 for code 13 and 60.0 for code 26.
    return {QStringLiteral("0.5dB"), QStringLiteral("4.2dB"), QStringLiteral("5.3dB"),
            QStringLiteral("6.4dB"), QStringLiteral("7.5dB"), QStringLiteral("60.0dB")};
}

// A tick request for NIM type 1 at 250 ks, with the mode item and the rate item under test.
receiver::TickRequest tickRequest(int dvbModeItem, int fecSItem = kRateAuto) {
    receiver::TickRequest q;
    q.nimType = 1;
    q.symbolRateKs = 250;
    q.dvbModeIndex = dvbModeItem;
    q.fec = {fecSItem, cnrMinimums()};
    return q;
}

// In each row, the tick's C/N step must hand the margin a code rate equal to the one the core
// keeps. Its decision must match what CnMargin gives for that rate.
TEST(CoreCnMargin, EachTickComparesItsCnWithTheCodeRateShown) {
    enum class Between { Nothing, ModCodQpsk12, ModCod8psk34, ModCodFecUnknown, RateByHand };
    struct Case {
        const char* what;
        Between before;
        std::uint8_t header;
        std::uint8_t dStatus;
        std::uint8_t vStatusVit;
        std::uint8_t puncture;
        int dvbModeItem;
        int fecSItem;
        std::uint8_t noise;
        // The code rate the margin is decided against, and what it gives.
        bool fecKnown;
        double cnNeededDb;
        bool s2;
        CnMarginShown margin;
        VberShown vber;
    };
    // One core through the rows: each row's code rate follows from the rows before it.
    const Case cases[] = {
        {"nothing shown yet", Between::Nothing, kHeaderNone, kNothingLocked,
         kViterbiLockedRateKnown, kPuncture12, kAutoItem, kRateAuto, kCleanNoise, false, 0, false,
         CnMarginShown::Hidden, VberShown::Untouched},
        {"DVB-S 1/2, a clean carrier: enough", Between::Nothing, kHeaderDvbs, kAllLocked,
         kViterbiLockedRateKnown, kPuncture12, kDvbsItem, kRateAuto, kCleanNoise, true, 0.5, false,
         CnMarginShown::Enough, VberShown::Untouched},
        {"DVB-S 1/2, a noisy carrier: too low", Between::Nothing, kHeaderDvbs, kAllLocked,
         kViterbiLockedRateKnown, kPuncture12, kDvbsItem, kRateAuto, kHeavyNoise, true, 0.5, false,
         CnMarginShown::TooLow, VberShown::Shown},
        {"DVB-S 7/8: too low", Between::Nothing, kHeaderDvbs, kAllLocked, kViterbiLockedRateKnown,
         kPuncture78, kDvbsItem, kRateAuto, kCleanNoise, true, 60.0, false, CnMarginShown::TooLow,
         VberShown::Shown},
        {"the lock lost: the rate forgotten, its need kept", Between::Nothing, kHeaderDvbs,
         kNothingLocked, kViterbiLockedRateKnown, kPuncture78, kDvbsItem, kRateAuto, kCleanNoise,
         false, 60.0, false, CnMarginShown::Hidden, VberShown::Untouched},
        {"a rate chosen by hand between the ticks, still unlocked", Between::RateByHand,
         kHeaderDvbs, kNothingLocked, kViterbiLockedRateKnown, kPuncture78, kDvbsItem, kRate34,
         kCleanNoise, true, 5.3, false, CnMarginShown::Enough, VberShown::Untouched},
        {"a rate chosen by hand between locked ticks whose rate is not read", Between::RateByHand,
         kHeaderDvbs, kAllLocked, kViterbiLockedRateUnknown, kPuncture78, kDvbsItem, kRateAuto,
         kHeavyNoise, true, 5.3, false, CnMarginShown::TooLow, VberShown::Shown},
        {"DVB-S2 QPSK 1/2 shown, a clean carrier", Between::ModCodQpsk12, kHeaderDvbs2, kAllLocked,
         kViterbiLockedRateKnown, kPuncture12, kDvbs2Item, kRateAuto, kCleanNoise, true,
         receiver::CnNeededDvbs2(4, CoreOnStv0903::adjustments()), true, CnMarginShown::Enough,
         VberShown::Shown},
        {"DVB-S2 8PSK 3/4 shown, a noisy carrier", Between::ModCod8psk34, kHeaderDvbs2, kAllLocked,
         kViterbiLockedRateKnown, kPuncture12, kDvbs2Item, kRateAuto, kHeavyNoise, true,
         receiver::CnNeededDvbs2(14, CoreOnStv0903::adjustments()), true, CnMarginShown::TooLow,
         VberShown::Shown},
        {"DVB-S2, the code rate not known: hidden, the bit errors full", Between::ModCodFecUnknown,
         kHeaderDvbs2, kAllLocked, kViterbiLockedRateKnown, kPuncture12, kDvbs2Item, kRateAuto,
         kCleanNoise, false, receiver::CnNeededDvbs2(14, CoreOnStv0903::adjustments()), true,
         CnMarginShown::Hidden, VberShown::HiddenAndFull},
    };
    // One rig serves every row, so the kept need carries over. The lock-lost row keeps 60.0 from
    // the 7/8 row before it.
    CoreOnStv0903 rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.before) {
            case Between::Nothing:
                break;
            case Between::ModCodQpsk12:
                rig.showModCod(4, true);
                break;
            case Between::ModCod8psk34:
                rig.showModCod(14, true);
                break;
            case Between::ModCodFecUnknown:
                rig.showModCod(14, false);
                break;
            case Between::RateByHand:
                // Stands for a rate the window set by hand: known, with 5.3 dB needed.
                rig.core.setCodeRateShown({true, 5.3});
                break;
        }
        // TSSTATUS and PDELSTATUS1 are the same in every row; only the header, status, Viterbi
        // state and puncture code vary.
        rig.setRegs({{reg::DMDSTATE, c.header},
                     {reg::DSTATUS, c.dStatus},
                     {reg::VSTATUSVIT, c.vStatusVit},
                     {reg::PDELSTATUS1, kLdpcDelivering},
                     {reg::VITCURPUN, c.puncture},
                     {reg::TSSTATUS, 0x81}});
        rig.setNoise(c.noise);
        const receiver::TickReadings r =
            rig.core.measureTuned(tickRequest(c.dvbModeItem, c.fecSItem));
        // In every row, hidden ones included, the C/N read must succeed and a margin must be
        // decided.
        ASSERT_TRUE(r.ok(TickStep::CarrierToNoise));
        ASSERT_TRUE(r.measured.cnMargin);
        const receiver::CnMarginInput& from = r.measured.cnMargin->from;
        EXPECT_EQ(from.rate.fecKnown, c.fecKnown);
        EXPECT_DOUBLE_EQ(from.rate.cnNeededDb, c.cnNeededDb);
        // The margin's rate equals what the core keeps after the tick, so the display and the core
        // agree.
        EXPECT_EQ(from.rate, rig.core.codeRateShown());
        EXPECT_EQ(from.s2, c.s2);
        EXPECT_EQ(from.cnrTenths, r.measured.cn.cnrTenths);

        // Shown as the display's own margin step shows it.
        receiver::CnDisplay expected = r.measured.cn;
        receiver::CnMargin(expected, c.s2, c.fecKnown, c.cnNeededDb);
        const receiver::CnMarginDecision& decided = r.measured.cnMargin->decision;
        EXPECT_EQ(decided.margin, expected.margin);
        EXPECT_EQ(decided.marginText, expected.marginText);
        EXPECT_EQ(decided.vber, expected.vber);
        EXPECT_EQ(decided.margin, c.margin) << "C/N " << r.measured.cn.cnrTenths << " tenths";
        EXPECT_EQ(decided.vber, c.vber);
    }
}

// The kept standard reads 0 before any tick, then follows each tick's header: DVB-S gives 1,
// DVB-S2 gives 2, none gives 0.
TEST(CoreCnMargin, TheStandardShownFollowsTheStatusAndTheWindowsCommands) {
    CoreOnStv0903 rig;
    const auto tick = [&](std::uint8_t header) {
        rig.setRegs({{reg::DMDSTATE, header},
                     {reg::DSTATUS, kAllLocked},
                     {reg::PDELSTATUS1, kLdpcDelivering},
                     {reg::TSSTATUS, 0x81}});
        return rig.core.measureTuned(tickRequest(kAutoItem));
    };
    EXPECT_EQ(rig.core.liveStandard(), 0);
    tick(kHeaderDvbs);
    EXPECT_EQ(rig.core.liveStandard(), 1);
    tick(kHeaderDvbs2);
    EXPECT_EQ(rig.core.liveStandard(), 2);
    tick(kHeaderNone);
    EXPECT_EQ(rig.core.liveStandard(), 0);

    // The window's own change between two ticks: a tick whose status read fails measures the
    // C/N for the standard it was left at.
    struct Case {
        const char* what;
        std::optional<int> command;
        bool s2;
    };
    const Case cases[] = {
        {"no command: DVB-S2 as the last status showed", std::nullopt, true},
        {"DVB-S shown by the window", 1, false},
    };
    // Each row gets a fresh rig locked on DVB-S2, which the window may switch to DVB-S before it
    // is silenced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnStv0903 silenced;
        silenced.setRegs({{reg::DMDSTATE, kHeaderDvbs2}, {reg::DSTATUS, kAllLocked}});
        silenced.core.measureTuned(tickRequest(kAutoItem));
        if (c.command) {
            silenced.core.setLiveStandard(*c.command);
        }
        EXPECT_EQ(silenced.core.liveStandard(), c.command.value_or(2));
        auto& bus = silenced.library.board(0).bus();
        // From now on the demodulator at 0xD0 NACKs, so the next tick's status read fails.
        bus.nackFrom(0xD0, bus.deviceTransactions(0xD0));
        const receiver::TickReadings r = silenced.core.measureTuned(tickRequest(kAutoItem));
        ASSERT_FALSE(r.ok(TickStep::DemodStatus));
        // The margin is still decided, for the standard the core was left at. The failed read
        // leaves the kept standard unchanged.
        ASSERT_TRUE(r.measured.cnMargin);
        EXPECT_EQ(r.measured.cnMargin->from.s2, c.s2);
        EXPECT_EQ(silenced.core.liveStandard(), c.command.value_or(2));
    }
}

}  // namespace
