// The MODCOD list, LDPC path and FEC display chip steps against the simulated demodulators,
// without a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "receiver/fec/fec_logic.h"
#include "receiver/fec/fec_steps.h"
#include "receiver/fec/ldpc_steps.h"
#include "receiver/fec/modcod_lists.h"
#include "tests/sim_fixture.h"

using namespace receiver;

namespace {

// The MODCOD list start and PDELCTRL1 are path-1 addresses, moved to the rig's path with at().
// TSTRES0 and the two stop-clock registers are checked at these addresses as they stand, whichever
// path the rig uses.
constexpr std::uint16_t kModcodLst0 = 0xF4B0;
constexpr std::uint16_t kStopClk1 = 0xF1C2;
constexpr std::uint16_t kStopClk2 = 0xF1C3;
constexpr std::uint16_t kTstRes0 = 0xFF11;
constexpr std::uint16_t kPdelCtrl1 = 0xF550;

// A started board with the driver on one demodulator path; path registers are given by their
// path-1 address and moved to the path in use.
struct Nim : kvtest::DemodRig {
    using DemodRig::DemodRig;
    // path and setPath go through at(), so a test names the path-1 address and lands on path 2
    // when the rig's offset is 512.
    std::uint8_t path(std::uint16_t path1Address) const { return chip->reg(at(path1Address)); }
    void setPath(std::uint16_t path1Address, std::uint8_t value) {
        chip->setReg(at(path1Address), value);
    }
    // Reads the 16 consecutive list registers on the path. A test can then compare the whole list
    // with kModcodStopList or a full-list constant in one check.
    ModcodList list() const {
        ModcodList l{};
        for (std::uint16_t i = 0; i < 16; ++i) {
            l[i] = path(static_cast<std::uint16_t>(kModcodLst0 + i));
        }
        return l;
    }
    // Collects, in write order, every value the chip logged at one address. A pulse shows as its
    // set and clear values, which the final register value alone would hide.
    std::vector<std::uint8_t> writesTo(std::uint16_t address) const {
        std::vector<std::uint8_t> values;
        for (const auto& w : chip->writes()) {
            if (w.address == address) {
                values.push_back(w.value);
            }
        }
        return values;
    }
};

// Default parameters with only the chip choice set. Tests that need debug output, DVB-S2 or manual
// FEC change those fields afterwards.
ModcodParams fullParams(bool stv0910) {
    ModcodParams p;
    p.stv0910 = stv0910;
    return p;
}

// Each NIM runs on its own path: NIM 5 at 0xD2 on path 2 with the STV0910 list, and NIM 1 at 0xD0
// on path 1 with the STV0903 list. clocks is the bit mask SetLDPCmode ORs into STOPCLK2.
TEST(LdpcSteps, SetLDPCmodeOpensTheDecoderPathOnTheNimsPath) {
    const struct {
        const char* nim;
        std::uint8_t demod;
        std::uint16_t offset;
        bool stv0910;
        ModcodList full;
        std::uint8_t clocks;
    } cases[] = {
        {"5", 0xD2, 512, true, kModcodFullList0910, 0x0D},
        {"1", 0xD0, 0, false, kModcodFullList0903, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nim);
        Nim n(c.nim, c.demod, c.offset);
        // The preset bits 0x01, 0x40 and 0x10 make any write that clobbers the rest of a register
        // show up in the write log or the final value.
        n.chip->setReg(kTstRes0, 0x01);
        n.setPath(kPdelCtrl1, 0x40);
        n.chip->setReg(kStopClk2, 0x10);
        const ModcodResult r = SetLDPCmode(n.driver, fullParams(c.stv0910));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(n.list(), c.full);
        // Both resets are pulses that leave the other bits as they were.
        EXPECT_EQ(n.writesTo(kTstRes0), (std::vector<std::uint8_t>{0x81, 0x01}));
        EXPECT_EQ(n.writesTo(n.at(kPdelCtrl1)), (std::vector<std::uint8_t>{0x41, 0x40}));
        // 0x10 | 0x0D is 0x1D on the STV0910 and 0x10 | 0x04 is 0x14 on the STV0903; the preset
        // bit 4 survives in both.
        EXPECT_EQ(n.chip->reg(kStopClk2), 0x10 | c.clocks);
        ASSERT_TRUE(r.clk2);
        // clk2 carries the STOPCLK2 value read back after the write, so it must match the
        // register.
        EXPECT_EQ(*r.clk2, 0x10 | c.clocks);
        // Not in debug: nothing logged.
        EXPECT_TRUE(r.logs.empty());
        // On path 2, no write may land in 0xF4B0–0xF4BF, the path-1 list. A write made without the
        // path offset would reach that range.
        if (c.offset != 0) {
            for (const auto& w : n.chip->writes()) {
                EXPECT_FALSE(w.address >= kModcodLst0 && w.address < kModcodLst0 + 16)
                    << "path 1 list written at " << std::hex << w.address;
            }
        }
    }
}

// Each case makes one path-2 read fail: the PRVIT rates or the list in automatic FEC (fecMode 0),
// or one list register in manual FEC (fecMode 1). Debug and DVB-S2 are on, the settings under
// which the steps read the list back.
TEST(LdpcSteps, AFailedListStepEndsSetLDPCmodeBeforeTheDecoderPath) {
    constexpr std::uint16_t kPrvit = 0xF53C;
    const struct {
        const char* what;
        int fecMode;
        std::uint16_t unreadable;  // path-1 address
    } cases[] = {
        {"automatic, the DVB-S rates unread", 0, kPrvit},
        {"automatic, the lists unread", 0, kModcodLst0},
        {"manual, one list register unread", 1, kModcodLst0 + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Nim n("5", 0xD2, 512);
        n.chip->setReg(kStopClk2, 0x10);
        n.chip->refuseReadsAt(n.at(c.unreadable));
        ModcodParams p = fullParams(true);
        p.debug = true;
        p.s2 = true;
        p.fecMode = c.fecMode;
        p.modulation = 0;
        p.rate[0] = 6;
        const ModcodResult r = SetLDPCmode(n.driver, p);
        EXPECT_FALSE(r.ok);
        // Neither the delineator reset nor the LDPC clocks follow.
        EXPECT_TRUE(n.writesTo(n.at(kPdelCtrl1)).empty());
        EXPECT_TRUE(n.writesTo(kStopClk2).empty());
        // STOPCLK2 keeps its preset 0x10, because the failure ends the call before the clock bits
        // are ORed in. No read-back is reported either.
        EXPECT_EQ(n.chip->reg(kStopClk2), 0x10);
        EXPECT_FALSE(r.clk2);
    }
}

// On NIM 1, Activate_modcod_Full writes nothing but list registers on path 1. Every logged write,
// taken as an offset from 0xF4B0, must therefore follow kFullListOrder0903, and any other write
// would break the sequence.
TEST(LdpcSteps, TheStv0903FullListGoesOutInItsOwnOrder) {
    Nim n("1", 0xD0, 0);
    const ModcodResult r = Activate_modcod_Full(n.driver, fullParams(false));
    EXPECT_TRUE(r.ok);
    std::vector<std::uint16_t> order;
    for (const auto& w : n.chip->writes()) {
        order.push_back(static_cast<std::uint16_t>(w.address - kModcodLst0));
    }
    EXPECT_EQ(order,
              std::vector<std::uint16_t>(kFullListOrder0903.begin(), kFullListOrder0903.end()));
    EXPECT_EQ(n.list(), kModcodFullList0903);
}

// StopLDPCmode clears the bits SetLDPCmode sets. For the STV0910 (flag true), 0xFF & ~0x0D is
// 0xF2; for the older chip (flag false), 0xFF & ~0x04 is 0xFB. STOPCLK1 is reported as read and
// stays 0x21.
TEST(LdpcSteps, StopLDPCmodeStopsTheListAndOnlyTheLdpcClocks) {
    Nim n("5", 0xD2, 512);
    n.chip->setReg(kStopClk2, 0xFF);
    n.chip->setReg(kStopClk1, 0x21);
    const LdpcStopped stopped = StopLDPCmode(n.driver, true);
    EXPECT_EQ(n.list(), kModcodStopList);
    EXPECT_EQ(n.chip->reg(kStopClk2), 0xF2);
    ASSERT_TRUE(stopped.clk2 && stopped.clk1);
    EXPECT_EQ(*stopped.clk2, 0xF2);
    EXPECT_EQ(*stopped.clk1, 0x21);

    Nim old("1", 0xD0, 0);
    old.chip->setReg(kStopClk2, 0xFF);
    EXPECT_TRUE(StopLDPCmode(old.driver, false).clk2);
    EXPECT_EQ(old.chip->reg(kStopClk2), 0xFB);
}

// Manual FEC on the STV0910 writes the stop list with entry C replaced; the other fifteen entries
// keep their stop values.
TEST(LdpcSteps, ASingleModcodIsOneFieldOverTheStopListAndItsReadBackIsLoggedInOrder) {
    Nim n("5", 0xD2, 512);
    ModcodParams p = fullParams(true);
    p.debug = true;
    p.fecMode = 1;
    p.modulation = 0;  // QPSK
    p.rate[0] = 6;     // 3/4
    const ModcodResult r = Activate_modcod_Single(n.driver, p);
    EXPECT_TRUE(r.ok);
    ModcodList want = kModcodStopList;
    want[0xC] = 0xDF;  // long frames with pilots
    EXPECT_EQ(n.list(), want);
    const QString dashes(50, QLatin1Char('-'));
    // There are eighteen lines: a separator, the mode line and a separator, then one read-back
    // line for each of entries 1 to F. Entry k sits at index k + 2 (C at 14, F at 17), and entry 0
    // is not logged.
    ASSERT_EQ(r.logs.size(), 18u);
    EXPECT_EQ(r.logs[0], dashes);
    EXPECT_EQ(r.logs[1], "Mode Solo Frame and Pilots set using Code4bits  $D");
    EXPECT_EQ(r.logs[2], dashes);
    EXPECT_EQ(r.logs[3], QString::fromUtf8(" modcodlst 1 écrit est:  $F7"));
    EXPECT_EQ(r.logs[14], QString::fromUtf8(" modcodlst C écrit est:  $DF"));
    EXPECT_EQ(r.logs[17], QString::fromUtf8(" modcodlst F écrit est:  $FF"));

    // The older NIMs take no single MODCOD: the stop list only.
    Nim old("1", 0xD0, 0);
    p.stv0910 = false;
    p.debug = false;
    // With debug off, the older chip logs nothing.
    EXPECT_TRUE(Activate_modcod_Single(old.driver, p).logs.empty());
    EXPECT_EQ(old.list(), kModcodStopList);
}

// With manual FEC (fecMode 1), the call must not touch the bus at all: the transaction count at
// 0xD2 stays unchanged and nothing is logged.
TEST(LdpcSteps, FecValuesAreReadInAutomaticModeOnlyAndLoggedInOrder) {
    Nim n("5", 0xD2, 512);
    n.setPath(0xF53C, 0xFF);  // PRVIT
    ModcodParams p = fullParams(true);
    p.fecMode = 1;
    const std::uint64_t before = n.rig.board().bus().deviceTransactions(0xD2);
    EXPECT_TRUE(getSTV0903FECvalues(n.driver, p).logs.empty());
    EXPECT_EQ(n.rig.board().bus().deviceTransactions(0xD2), before);

    // Stop_modcod loads the stop list first, so the read-back below shows its values: $F7 at entry
    // 1 and $FF at entry F, the same bytes the single-MODCOD test writes over.
    ASSERT_TRUE(Stop_modcod(n.driver));
    p.fecMode = 0;
    p.debug = true;
    p.s2 = true;
    const ModcodResult r = getSTV0903FECvalues(n.driver, p);
    ASSERT_TRUE(r.prvit);
    // 0xFF in PRVIT reads back as 0x3F, with the two top bits masked off.
    EXPECT_EQ(*r.prvit, 0x3F);  // the rates field only
    // There are twenty lines: three header lines, one line at index 3, then entries 1 to F from
    // index 4 to 19, with an empty line at index 8 among them.
    ASSERT_EQ(r.logs.size(), 20u);
    EXPECT_EQ(r.logs[0], QString(50, QLatin1Char('.')));
    EXPECT_EQ(r.logs[1], "lecture du registre PRVIT fait par GetSTV0903 fec values");
    EXPECT_EQ(r.logs[2], QString(50, QLatin1Char('-')));
    EXPECT_EQ(r.logs[4], "32APSK 9/10 modcodlst 1 lu est:          $F7");
    EXPECT_EQ(r.logs[8], "");
    EXPECT_EQ(r.logs[19], "QPSK  1/4 modcodlst F lu est:               $FF");

    // DVB-S only: the DVB-S rates and no list.
    p.s2 = false;
    // Two lines remain, against twenty when the list is read.
    EXPECT_EQ(getSTV0903FECvalues(n.driver, p).logs.size(), 2u);
}

// After silence(), every read and write fails. Each step reports failure with no log line and no
// read-back, and writeLdpcSetting returns its single problem line naming the register.
TEST(LdpcSteps, AChipThatDoesNotAnswerEndsTheStepsWithNothingShown) {
    Nim n("5", 0xD2, 512);
    n.silence();
    ModcodParams p = fullParams(true);
    p.debug = true;
    p.s2 = true;
    const ModcodResult set = SetLDPCmode(n.driver, p);
    EXPECT_FALSE(set.ok);
    EXPECT_TRUE(set.logs.empty());
    EXPECT_FALSE(set.clk2);
    EXPECT_FALSE(Activate_modcod_Full(n.driver, p).ok);
    EXPECT_FALSE(Activate_modcod_Single(n.driver, p).ok);
    const ModcodResult fec = getSTV0903FECvalues(n.driver, p);
    EXPECT_TRUE(fec.logs.empty());
    EXPECT_FALSE(fec.prvit);
    const LdpcStopped stopped = StopLDPCmode(n.driver, true);
    EXPECT_FALSE(stopped.clk2 || stopped.clk1);
    EXPECT_FALSE(Stop_modcod(n.driver));
    EXPECT_EQ(writeLdpcSetting(n.driver, {0, 0x40}),
              std::vector<QString>{" problem writing CORRELMANT"});

    EXPECT_FALSE(readModCod(n.driver, {true, true}).decoded);
    EXPECT_FALSE(setErrorCounters(n.driver, {2, 1, true}).written);
    EXPECT_FALSE(clearLdpcErrors(n.driver));
    EXPECT_FALSE(readBchErrors(n.driver));
    EXPECT_FALSE(restartPacketCounter(n.driver, {0xD2, 512}));
    EXPECT_FALSE(readPacketCounter(n.driver, {0xD2, 512}));
    EXPECT_FALSE(readTsBitrate(n.driver, 5));
    EXPECT_FALSE(readTsSpeed(n.driver, 5));
}

TEST(LdpcSteps, TheDebugSettingsWriteTheirRegisterOnThePathOrFixed) {
    Nim n("5", 0xD2, 512);
    // Setting 0 is on the path (0xF420 moved to path 2) and setting 1 is at a fixed address. An
    // index equal to kLdpcSettings.size() is past the table and writes nothing, so the log holds
    // exactly two writes.
    EXPECT_TRUE(writeLdpcSetting(n.driver, {0, 0x5A}).empty());  // CORRELMANT, on the path
    EXPECT_EQ(n.path(0xF420), 0x5A);
    EXPECT_TRUE(writeLdpcSetting(n.driver, {1, 33}).empty());  // P2_NBITER_NF9, fixed
    EXPECT_EQ(n.chip->reg(0xFAC8), 33);
    EXPECT_TRUE(writeLdpcSetting(n.driver, {kLdpcSettings.size(), 1}).empty());
    EXPECT_EQ(n.chip->writes().size(), 2u);
}

TEST(FecSteps, TheModcodReadOutReadsTheRollOffAndLoopOnlyWhenAsked) {
    Nim n("5", 0xD2, 512);
    // PDELSTATUS2 = (18 << 2) | 0x02 = 0x4A. The MODCOD sits above the two frame-type bits, so the
    // decode gives MODCOD 18 and frame type 2.
    n.setPath(0xF56A, (18 << 2) | 0x02);  // PDELSTATUS2: 8PSK 3/4 ... short frames
    n.setPath(0xF46D, 0x52);              // TMGOBS
    n.setPath(0xF439, 0x2B);              // ACLC
    const ModCodRead none = readModCod(n.driver, {false, false});
    EXPECT_TRUE(none.decoded);
    EXPECT_EQ(none.modcod, 18);
    EXPECT_EQ(none.frameType, 2);
    // With both flags false, TMGOBS and ACLC are not read. With both true, their raw values come
    // back, and the modulation decoded from PDELSTATUS2 is the same either way.
    EXPECT_FALSE(none.tmgobs || none.aclc);
    const ModCodRead both = readModCod(n.driver, {true, true});
    ASSERT_TRUE(both.tmgobs && both.aclc);
    EXPECT_EQ(*both.tmgobs, 0x52);
    EXPECT_EQ(*both.aclc, 0x2B);
    EXPECT_EQ(both.modulation, none.modulation);
}

TEST(FecSteps, TheErrorCountersCountTheChosenTypeOnThePath) {
    const struct {
        int type, events;
        std::uint8_t ctrl1;
    } cases[] = {{2, 1, 0x21}, {15, 7, 0xF7}, {1, -1, 0x10}};
    for (const auto& c : cases) {
        Nim n("5", 0xD2, 512);
        const ErrorCounterResult r = setErrorCounters(n.driver, {c.type, c.events, true});
        EXPECT_TRUE(r.written);
        EXPECT_EQ(n.path(0xF598), c.ctrl1);
        EXPECT_EQ(n.path(0xF59C), 0xC0);
        ASSERT_TRUE(r.ctrl1 && r.ctrl2);
        EXPECT_EQ(*r.ctrl1, c.ctrl1);
        EXPECT_EQ(*r.ctrl2, 0xC0);
    }
    // Without the debug panel nothing is read back.
    Nim n("5", 0xD2, 512);
    const ErrorCounterResult r = setErrorCounters(n.driver, {2, 1, false});
    EXPECT_TRUE(r.written);
    EXPECT_FALSE(r.ctrl1 || r.ctrl2);
}

TEST(FecSteps, DecoderCountersAreClearedAndReadWhereTheyAre) {
    Nim n("1", 0xD0, 0);
    n.chip->setReg(0xFA96, 0x12);
    n.chip->setReg(0xFA97, 0x34);
    // clearLdpcErrors zeroes both LDPC error bytes at fixed addresses, checked here on the path-1
    // NIM.
    EXPECT_TRUE(clearLdpcErrors(n.driver));
    EXPECT_EQ(n.chip->reg(0xFA96), 0);
    EXPECT_EQ(n.chip->reg(0xFA97), 0);
    n.chip->setReg(0xFA98, 0xE5);
    ASSERT_TRUE(readBchErrors(n.driver));
    // 0xE5 & 0x1F is 0x05, since only the low five bits hold the count.
    EXPECT_EQ(*readBchErrors(n.driver), 0x05);  // the count's five bits
}

TEST(FecSteps, ThePacketCountRestartsAndIsReadOnThePathItWasStartedOn) {
    Nim n("5", 0xD2, 512);
    const PacketCounterPath path{0xD2, 512};
    // The restart writes 0xFF once, at the path-2 copy of 0xF59B.
    ASSERT_TRUE(restartPacketCounter(n.driver, path));
    EXPECT_EQ(n.writesTo(n.at(0xF59B)), std::vector<std::uint8_t>{0xFF});
    n.setPath(0xF599, 0x01);
    n.setPath(0xF59A, 0x02);
    n.setPath(0xF59B, 0x03);
    // The driver moved to path 1 meanwhile: the count is still read where it was started.
    n.driver.DemodPathOffset = 0;
    // The decoy 0x77 at path-1 0xF599 would show up if the read followed the driver's current
    // offset instead of the PacketCounterPath it is given.
    n.chip->setReg(0xF599, 0x77);
    const auto count = readPacketCounter(n.driver, path);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, (std::array<std::uint8_t, 3>{0x01, 0x02, 0x03}));
}

TEST(FecSteps, TheDecoderReadOutReadsEachNimsRegistersOnItsPath) {
    // The older NIMs and the STV0910 on path 2: every row shows somewhere, path rows move with
    // the path and fixed rows do not.
    const std::vector<std::uint16_t> old = decoderReadoutAddresses(NimProfile::forType(1), 0);
    const std::vector<std::uint16_t> path2 = decoderReadoutAddresses(NimProfile::forType(5), 512);
    // NIM 1 on path 1 has 19 addresses and NIM 5 on path 2 has 30. Path rows move down by 0x200
    // (0xF569 to 0xF369, 0xF497 to 0xF297), while shared rows such as BCHERR stay at 0xFA98.
    ASSERT_EQ(old.size(), 19u);
    ASSERT_EQ(path2.size(), 30u);
    EXPECT_EQ(old.front(), 0xF569);    // PDELSTATUS1
    EXPECT_EQ(path2.front(), 0xF369);  // on path 2
    EXPECT_EQ(old[6], 0xFA98);         // BCHERR, shared
    EXPECT_EQ(path2[6], 0xFA98);
    EXPECT_EQ(old[9], 0xF497);    // ACLC2S2Q
    EXPECT_EQ(path2[9], 0xF297);  // P2_ACLC2S2Q
    // Rows of the same name are one read-out: on any NIM each name is read once.
    for (const std::uint8_t nim : {1, 4, 5, 7}) {
        std::vector<std::string> names;
        for (const std::size_t k : decoderReadoutsFor(NimProfile::forType(nim))) {
            names.push_back(kDecoderReadouts[k].name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << int(nim);
    }
    // A NIM not known yet reads the older NIMs' rows, as the STV0913's NIM does.
    EXPECT_EQ(decoderReadoutsFor(NimProfile::forType(0)),
              decoderReadoutsFor(NimProfile::forType(1)));
    EXPECT_EQ(decoderReadoutsFor(NimProfile::forType(2)),
              decoderReadoutsFor(NimProfile::forType(1)));
    // Read against the chip: the values come back in the rows' order.
    Nim n("5", 0xD2, 512);
    n.setPath(0xF569, 0x03);
    n.chip->setReg(0xFA98, 0xE5);
    std::vector<std::uint8_t> values;
    // Reading the path-2 addresses through Read_register puts PDELSTATUS1 at index 0 and BCHERR at
    // index 6, whose 0xE5 decodes to 5 as in the counter test.
    for (const std::uint16_t address : path2) {
        std::uint8_t v = 0;
        ASSERT_TRUE(n.driver.Read_register(0xD2, address, v)) << std::hex << address;
        values.push_back(v);
    }
    EXPECT_EQ(values[0], 0x03);
    EXPECT_EQ(bchErrorCount(values[6]), 0x05);
}

// The rows fix which bars are filled. QPSK sets Qpsk and Qpsk2, and 8PSK adds Psk8. 16APSK sets
// Qpsk, Psk8 and Apsk16, and 32APSK sets Qpsk, Apsk16 and Apsk32. Every other field stays empty.
TEST(FecLogic, ThePllCorrectionBarsFollowTheModcodAndSymbolRate) {
    const struct {
        std::uint8_t modcod;
        std::uint32_t sr;
        PllCorrections want;
    } cases[] = {
        {11, 27'500'000, {9, 9, {}, {}, {}}},  // QPSK
        {12, 27'500'000, {9, 10, 9, {}, {}}},  // 8PSK, fast
        {17, 2'000'000, {9, 10, 8, {}, {}}},   // 8PSK, slow
        {12, 100'000, {9, 12, 11, {}, {}}},    // 8PSK, very slow
        {18, 27'500'000, {9, {}, 10, 9, {}}},  // 16APSK
        {23, 1'000'000, {9, {}, 12, 10, {}}},  // 16APSK, at 1 MS/s
        {24, 4'000'001, {9, {}, {}, 10, 9}},   // 32APSK
        {28, 4'000'000, {9, {}, {}, 10, 10}},  // 32APSK at 4 MS/s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.modcod) << " " << c.sr);
        // Only the exponent of the loop coefficient counts.
        const PllCorrections got = PllCorrectionsFor(0x39, c.modcod, c.sr);
        EXPECT_EQ(got.Qpsk, c.want.Qpsk);
        EXPECT_EQ(got.Qpsk2, c.want.Qpsk2);
        EXPECT_EQ(got.Psk8, c.want.Psk8);
        EXPECT_EQ(got.Apsk16, c.want.Apsk16);
        EXPECT_EQ(got.Apsk32, c.want.Apsk32);
    }
    EXPECT_EQ(PunctureRateText(0x78), "7/8");
}

}  // namespace
