// The FEC and MODCOD display the receiver core decides: the DVB-S code rate right after a tick's
// puncture rate read, the DVB-S2 MODCOD read-out and its display in one command, each published
// with what it was decided from, and the MODCOD facts the core keeps; without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "boardlink/stv09xx_regs.h"
#include "receiver/fec/fec_decisions.h"
#include "receiver/fec/fec_logic.h"
#include "receiver/receiver_core.h"
#include "tests/inline_core.h"

namespace {

namespace reg = boardlink::reg;
using receiver::TickStep;

// Status register values.
constexpr std::uint8_t kHeaderDvbs2 = 0x40;
constexpr std::uint8_t kHeaderDvbs = 0x60;
// Carrier lock, timing locked, final lock.
constexpr std::uint8_t kAllLocked = 0xE8;
// The two Viterbi states differ only in bit 0x10: 0x18 with the rate known, 0x08 without.
constexpr std::uint8_t kViterbiLockedRateKnown = 0x18;
constexpr std::uint8_t kViterbiLockedRateUnknown = 0x08;
constexpr std::uint8_t kLdpcDelivering = 0x03;
// VITCURPUN codes of the DVB-S rates.
constexpr std::uint8_t kPuncture12 = 13;
constexpr std::uint8_t kPuncture34 = 21;
constexpr std::uint8_t kPuncture78 = 26;
// A code outside the rate table, shown as an error with no C/N.
constexpr std::uint8_t kPunctureNone = 0;

// Items of the DVB mode selector.
constexpr int kDvbsItem = 0;
constexpr int kDvbs2Item = 1;

// The core inline on a simulated STV0903 whose search was never started, so its registers hold
// what the test writes.
struct CoreOnStv0903 : kvtest::InlineCore {
    CoreOnStv0903() : InlineCore("1", 0xD0) {}
};

// The demodulator answers nothing from now on.
void silenceDemod(kvtest::InlineCore& rig) {
    auto& bus = rig.library.board(0).bus();
    bus.nackFrom(0xD0, bus.deviceTransactions(0xD0));
}

// Six C/N texts, one per DVB-S rate. The cases show 1/2 taking the first, 3/4 the third and 7/8
// the sixth.
receiver::CnrMinimums cnrMinimums() {
    return {QStringLiteral("3.1dB"), QStringLiteral("4.2dB"), QStringLiteral("5.3dB"),
            QStringLiteral("6.4dB"), QStringLiteral("7.5dB"), QStringLiteral("8.6dB")};
}

void expectSameShown(const receiver::FecShown& a, const receiver::FecShown& b) {
    EXPECT_EQ(a.Unknown, b.Unknown);
    EXPECT_EQ(a.Fec, b.Fec);
    EXPECT_EQ(a.CnText, b.CnText);
    EXPECT_EQ(a.ComputeBitrate, b.ComputeBitrate);
}

// Each case writes the status and puncture registers, runs one measuring tick, and checks whether
// a code rate was published and, if so, what it shows.
TEST(CoreFecDisplay, ADvbsTickPublishesTheCodeRateItsPunctureReadShows) {
    struct Case {
        const char* what;
        std::uint8_t header;
        std::uint8_t vStatusVit;
        std::uint8_t vitcurpun;
        int dvbModeItem;
        // Nothing: no display decided in this tick.
        const char* fec;
        const char* cnText;
    };
    const Case cases[] = {
        {"1/2 with its C/N", kHeaderDvbs, kViterbiLockedRateKnown, kPuncture12, kDvbsItem, "1/2",
         "3.1dB"},
        {"3/4 with its C/N", kHeaderDvbs, kViterbiLockedRateKnown, kPuncture34, kDvbsItem, "3/4",
         "5.3dB"},
        {"7/8, the last rate, with its C/N", kHeaderDvbs, kViterbiLockedRateKnown, kPuncture78,
         kDvbsItem, "7/8", "8.6dB"},
        {"a code outside the rates: an error, no C/N", kHeaderDvbs, kViterbiLockedRateKnown,
         kPunctureNone, kDvbsItem, "    ERR", nullptr},
        {"DVB-S chosen, a DVB-S2 signal: the DVB-S decoder is still shown", kHeaderDvbs2,
         kViterbiLockedRateKnown, kPuncture34, kDvbsItem, "3/4", "5.3dB"},
        {"the rate not known yet: nothing read, nothing shown", kHeaderDvbs,
         kViterbiLockedRateUnknown, kPuncture12, kDvbsItem, nullptr, nullptr},
        {"DVB-S2 chosen and on air: no puncture rate", kHeaderDvbs2, kViterbiLockedRateKnown,
         kPuncture12, kDvbs2Item, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnStv0903 rig;
        // Written directly, since the search never ran and the registers keep what is set here.
        for (const auto& [address, value] :
             {std::pair{reg::DMDSTATE, c.header}, std::pair{reg::DSTATUS, kAllLocked},
              std::pair{reg::VSTATUSVIT, c.vStatusVit},
              std::pair{reg::PDELSTATUS1, kLdpcDelivering}, std::pair{reg::VITCURPUN, c.vitcurpun},
              std::pair{reg::TSSTATUS, std::uint8_t{0x81}}}) {
            rig.chip->setReg(address, value);
        }
        receiver::TickRequest q;
        q.nimType = 1;
        q.symbolRateKs = 250;
        q.dvbModeIndex = c.dvbModeItem;
        q.fec = {0, cnrMinimums()};
        // The code rate not known before: the status read makes it known.
        q.lock.firstLockPending = true;
        const receiver::TickReadings r = rig.core.measure(q);
        ASSERT_TRUE(r.ok(TickStep::DemodStatus));
        // Cases with the rate unknown, or with DVB-S2 chosen and on air, must publish nothing.
        if (c.fec == nullptr) {
            EXPECT_FALSE(r.fecShown);
            continue;
        }
        ASSERT_TRUE(r.ok(TickStep::PunctureRate));
        ASSERT_TRUE(r.fecShown);
        // The published input must be exactly the known flag, the puncture read, the mode item,
        // FEC item 0 and the minimums. The decision must equal `AfficheFec` on that input.
        const receiver::FecDvbsInput in{true, r.puncture, c.dvbModeItem, 0, cnrMinimums()};
        EXPECT_EQ(r.fecShown->from, in);
        expectSameShown(r.fecShown->decision, receiver::AfficheFec(in));
        const receiver::FecShown& shown = r.fecShown->decision;
        EXPECT_FALSE(shown.Unknown);
        EXPECT_EQ(shown.Fec, QString::fromLatin1(c.fec));
        // The C/N text is present only when the case gives one, and bitrate computation follows
        // it.
        EXPECT_EQ(shown.CnText, c.cnText ? std::optional(QString::fromLatin1(c.cnText))
                                         : std::optional<QString>());
        EXPECT_EQ(shown.ComputeBitrate, c.cnText != nullptr);
    }
}

// Runs only the puncture rate step, so the known flag comes from the level kept on the core rather
// than from a status read.
TEST(CoreFecDisplay, APunctureReadAloneIsDecidedFromTheKeptLevels) {
    struct Case {
        const char* what;
        bool fecKnown;
        int dvbModeItem;
        int fecSItem;
        bool unknown;
        QString fec;
        std::optional<QString> cnText;
    };
    const Case cases[] = {
        {"known: the rate read", true, kDvbsItem, 0, false, QStringLiteral("3/4"),
         QStringLiteral("5.3dB")},
        {"unknown, nothing chosen", false, kDvbsItem, 0, true, receiver::kFecUnknown, std::nullopt},
        {"unknown, 2/3 chosen by hand on DVB-S", false, kDvbsItem, 2, true, QStringLiteral("2/3"),
         std::nullopt},
        {"unknown, a rate chosen but DVB-S2 chosen", false, kDvbs2Item, 2, true,
         receiver::kFecUnknown, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnStv0903 rig;
        rig.chip->setReg(reg::VITCURPUN, kPuncture34);
        receiver::TickRequest q;
        q.nimType = 1;
        q.dvbModeIndex = c.dvbModeItem;
        q.fec = {c.fecSItem, cnrMinimums()};
        // Sets the level the step reads in place of a tick's first-lock status read.
        rig.core.setLevel(&receiver::LockLevels::FecKnown, c.fecKnown);
        receiver::TickReadings r;
        rig.core.readStep(TickStep::PunctureRate, q, r);
        ASSERT_TRUE(r.fecShown);
        EXPECT_EQ(r.fecShown->from, (receiver::FecDvbsInput{c.fecKnown, 0x34, c.dvbModeItem,
                                                            c.fecSItem, cnrMinimums()}));
        EXPECT_EQ(r.fecShown->decision.Unknown, c.unknown);
        EXPECT_EQ(r.fecShown->decision.Fec, c.fec);
        EXPECT_EQ(r.fecShown->decision.CnText, c.cnText);
    }

    // A failed read decides nothing.
    CoreOnStv0903 rig;
    silenceDemod(rig);
    receiver::TickReadings r;
    rig.core.readStep(TickStep::PunctureRate, receiver::TickRequest{}, r);
    EXPECT_FALSE(r.ok(TickStep::PunctureRate));
    EXPECT_FALSE(r.fecShown);
}

// PDELSTATUS2: the MODCOD in bits 2-6, the frame type in bits 0-1.
std::uint8_t pdelStatus2(std::uint8_t modcod, std::uint8_t frameType) {
    return static_cast<std::uint8_t>((modcod << 2) | frameType);
}
// TMGOBS with its valid pattern and a roll-off code: 0 is 0.35, 1 is 0.25.
constexpr std::uint8_t kRollOff35 = 0x12;
constexpr std::uint8_t kRollOff25 = 0x52;
constexpr std::uint8_t kRollOffInvalid = 0x13;
// ACLC: exponent 11.
constexpr std::uint8_t kAclc = 0x2B;

// Only the QPSK and 8PSK adjustments are set, and both are passed with every MODCOD request.
receiver::Adjustments adjustments() {
    receiver::Adjustments a;
    a.AdjustQPSK = 0.5;
    a.Adjust8PSK = 0.2;
    return a;
}

// Compares every shown field and, when present, all five PLL corrections.
void expectSameDecision(const receiver::ModCodDecision& a, const receiver::ModCodDecision& b) {
    EXPECT_EQ(a.shown.KeepModcod, b.shown.KeepModcod);
    EXPECT_EQ(a.shown.Unknown, b.shown.Unknown);
    EXPECT_EQ(a.shown.Fec, b.shown.Fec);
    EXPECT_EQ(a.shown.RollOff, b.shown.RollOff);
    EXPECT_EQ(a.shown.CnNeeded, b.shown.CnNeeded);
    EXPECT_EQ(a.shown.CnText, b.shown.CnText);
    EXPECT_EQ(a.shown.CodeRate, b.shown.CodeRate);
    EXPECT_EQ(a.shown.ShortFrame, b.shown.ShortFrame);
    EXPECT_EQ(a.shown.Pilots, b.shown.Pilots);
    EXPECT_EQ(a.shown.Bits, b.shown.Bits);
    ASSERT_EQ(a.pll.has_value(), b.pll.has_value());
    if (a.pll) {
        EXPECT_EQ(a.pll->Qpsk, b.pll->Qpsk);
        EXPECT_EQ(a.pll->Qpsk2, b.pll->Qpsk2);
        EXPECT_EQ(a.pll->Psk8, b.pll->Psk8);
        EXPECT_EQ(a.pll->Apsk16, b.pll->Apsk16);
        EXPECT_EQ(a.pll->Apsk32, b.pll->Apsk32);
    }
}

// Each case writes PDELSTATUS2, TMGOBS and ACLC, then reads and decides the MODCOD in one call. It
// checks both the published inputs and the shown result.
TEST(CoreFecDisplay, TheModcodReadOutIsShownAsItsDecisionGivesIt) {
    struct Case {
        const char* what;
        std::uint8_t modcod;
        std::uint8_t frameType;
        std::uint8_t tmgobs;
        bool fecKnown;
        bool optimize;
        QString fec;  // empty: the unknown steps
        QString cnText;
        bool shortFrame;
        bool pilots;
        std::uint8_t bits;
        // The PLL corrections of QPSK 2 and 8PSK at 250 kS/s, when they are moved.
        std::optional<int> qpsk2;
        std::optional<int> psk8;
    };
    const Case cases[] = {
        {"QPSK 1/2, long frames, roll-off 0.35", 4, 0, kRollOff35, true, true,
         QStringLiteral("QPSK 1/2_L35"), QStringLiteral("1.5 dB"), false, false, 2, 11,
         std::nullopt},
        {"8PSK 3/4, long frames with pilots, roll-off 0.25", 14, 1, kRollOff25, true, true,
         QStringLiteral("8PSK 3/4_LP25"), QStringLiteral("8.1 dB"), false, true, 3, 12, 8},
        {"16APSK 2/3, short frames: the loops are left alone", 18, 2, kRollOff25, true, true,
         QStringLiteral("16APSK 2/3_S25"), QStringLiteral("9.0 dB"), true, false, 4, std::nullopt,
         std::nullopt},
        {"32APSK 8/9, short frames with pilots", 27, 3, kRollOff35, true, false,
         QStringLiteral("32APSK 8/9_SP35"), QStringLiteral("15.7 dB"), true, true, 5, std::nullopt,
         std::nullopt},
        {"a roll-off read without its pattern: no roll-off", 4, 0, kRollOffInvalid, true, false,
         QStringLiteral("QPSK 1/2_L"), QStringLiteral("1.5 dB"), false, false, 2, std::nullopt,
         std::nullopt},
        {"optimisation off: the loops are left alone", 14, 0, kRollOff35, true, false,
         QStringLiteral("8PSK 3/4_L35"), QStringLiteral("8.1 dB"), false, false, 3, std::nullopt,
         std::nullopt},
        {"the FEC not known: the unknown steps, the loops still follow", 14, 0, kRollOff35, false,
         true, QString(), QString(), false, false, 0, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnStv0903 rig;
        rig.chip->setReg(reg::PDELSTATUS2, pdelStatus2(c.modcod, c.frameType));
        rig.chip->setReg(reg::TMGOBS, c.tmgobs);
        rig.chip->setReg(reg::ACLC, kAclc);
        receiver::TickRequest path;
        boardlink::Stv09xxDriver d = rig.core.driverFor(path);
        // The request carries the FEC known flag, the optimisation flag, the adjustments and 250
        // 000 S/s.
        const receiver::ModCodRequest q{{c.fecKnown, c.optimize}, adjustments(), 250'000};
        const auto published = rig.core.readAndDecideModCod(d, q);

        const receiver::ModCodRead& read = published.from.read;
        ASSERT_TRUE(read.decoded);
        EXPECT_EQ(read.modcod, c.modcod);
        EXPECT_EQ(read.frameType, c.frameType);
        // TMGOBS is read only when the FEC is known, and ACLC only when optimising.
        EXPECT_EQ(read.tmgobs.has_value(), c.fecKnown);
        EXPECT_EQ(read.aclc.has_value(), c.optimize);
        EXPECT_EQ(published.from.fecKnown, c.fecKnown);
        EXPECT_EQ(published.from.symbolRateSps, 250'000u);
        // The published decision must equal `decideModCod` run on the published input.
        expectSameDecision(published.decision, receiver::decideModCod(published.from));

        const receiver::ModCodShown& shown = published.decision.shown;
        EXPECT_TRUE(shown.KeepModcod);
        EXPECT_EQ(shown.Unknown, c.fec.isEmpty());
        EXPECT_EQ(shown.Fec, c.fec);
        EXPECT_EQ(shown.CnText, c.cnText);
        EXPECT_EQ(shown.ShortFrame, c.shortFrame);
        EXPECT_EQ(shown.Pilots, c.pilots);
        EXPECT_EQ(shown.Bits, c.bits);
        const std::optional<receiver::PllCorrections>& pll = published.decision.pll;
        ASSERT_EQ(pll.has_value(), c.qpsk2.has_value());
        if (pll) {
            // Every case with corrections gives QPSK 11.
            EXPECT_EQ(pll->Qpsk, 11);
            EXPECT_EQ(pll->Qpsk2, c.qpsk2);
            EXPECT_EQ(pll->Psk8, c.psk8);
        }
    }
}

// The steps share one core, so each read-out is checked against what the previous ones left kept.
TEST(CoreFecDisplay, TheKeptModcodFactsFollowTheReadOuts) {
    CoreOnStv0903 rig;
    boardlink::Stv09xxDriver d = rig.core.driverFor(receiver::TickRequest{});
    const auto readOut = [&](std::uint8_t modcod, std::uint8_t frameType, std::uint8_t tmgobs,
                             bool fecKnown) {
        rig.chip->setReg(reg::PDELSTATUS2, pdelStatus2(modcod, frameType));
        rig.chip->setReg(reg::TMGOBS, tmgobs);
        return rig.core.readAndDecideModCod(d, {{fecKnown, false}, adjustments(), 250'000});
    };
    struct Kept {
        std::uint8_t modcod;
        std::uint8_t frameType;
        double rollOff;
        double cnNeeded;
    };
    const auto expectKept = [&](const Kept& k) {
        const receiver::KeptModCod kept = rig.core.keptModCod();
        EXPECT_EQ(kept.ModcodType, k.modcod);
        EXPECT_EQ(kept.FrameType, k.frameType);
        EXPECT_DOUBLE_EQ(kept.RollOff, k.rollOff);
        EXPECT_DOUBLE_EQ(kept.CnNeeded, k.cnNeeded);
    };
    // Before any read-out, the core keeps MODCOD 0, frame 0, roll-off 0.35 and C/N 0.
    expectKept({0, 0, 0.35, 0});

    {
        SCOPED_TRACE("8PSK 3/4 shown: all four kept");
        readOut(14, 1, kRollOff25, true);
        expectKept({14, 1, 0.25, 8.1});
    }
    {
        SCOPED_TRACE(
            "the MODCOD changes to QPSK 1/2 short frames, no roll-off read: kept as before");
        readOut(4, 2, kRollOffInvalid, true);
        // The MODCOD, frame and C/N follow the new read. The roll-off keeps the earlier 0.25.
        expectKept({4, 2, 0.25, 1.5});
    }
    {
        SCOPED_TRACE("the FEC not known: the MODCOD and frame kept, not what it would show");
        readOut(27, 0, kRollOff35, false);
        // The MODCOD and frame change, while the roll-off and C/N stay from the previous read-out.
        expectKept({27, 0, 0.25, 1.5});
    }
    {
        SCOPED_TRACE("a failed read: nothing kept, nothing shown");
        silenceDemod(rig);
        const auto published = readOut(14, 1, kRollOff35, true);
        EXPECT_FALSE(published.from.read.decoded);
        EXPECT_FALSE(published.decision.shown.KeepModcod);
        EXPECT_FALSE(published.decision.pll);
        // The failed read leaves the facts from the previous step unchanged.
        expectKept({27, 0, 0.25, 1.5});
    }
}

}  // namespace
