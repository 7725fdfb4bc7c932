// The carrier search's and the tuning's chip steps driven against the simulated board, without
// a window: what they write, what they read back and what they hand the window.

#include <gtest/gtest.h>

#include "boardlink/demod_settings.h"
#include "boardlink/register_fields.h"
#include "boardlink/stv0910_regs.h"
#include "boardlink/stv6111.h"
#include "receiver/search/search_steps.h"
#include "receiver/tuning/tuning_steps.h"
#include "tests/sim_fixture.h"

using namespace receiver;
namespace reg = boardlink::reg;
namespace fld = boardlink::fld;

namespace {

// A started simulated NIM with the driver pointed at its demodulator's path.
struct Nim : kvtest::DemodRig {
    using DemodRig::DemodRig;
    // Every accessor maps a path-1 address through at(), so the same test body checks either
    // demodulator path.
    std::uint8_t reg(std::uint16_t path1Address) const { return chip->reg(at(path1Address)); }
    void setReg(std::uint16_t path1Address, std::uint8_t value) {
        chip->setReg(at(path1Address), value);
    }
    // The values written to a path-1 register, in order.
    std::vector<std::uint8_t> writesTo(std::uint16_t path1Address) const {
        // Walks the simulated chip's full write log, so a value written and then overwritten still
        // shows up in order.
        std::vector<std::uint8_t> values;
        for (const auto& w : chip->writes()) {
            if (w.address == at(path1Address)) {
                values.push_back(w.value);
            }
        }
        return values;
    }
};

Nim stv0903() {
    return Nim("1", 0xD0);
}
// The STV0910's second path, where the P2 registers lie 512 below the P1 ones.
Nim stv0910() {
    // Built with no offset this is the STV0910's first path, as the clock tests use it; the 512
    // moves every path-1 address onto path 2.
    return Nim("5", 0xD2, 512);
}

// The previous window passed to carrierWords is 0 and 0, so a start outside the derotator's range
// leaves a zero window. The clock is cut to whole kHz.
CarrierStartParams startAt(std::int32_t khz, double clockHz, bool isStv0910, bool narrow) {
    const CarrierWords w = carrierWords(khz, clockHz, 0, 0);
    CarrierStartParams p;
    p.stv0910 = isStv0910;
    p.initHigh = w.initHigh;
    p.initLow = w.initLow;
    p.narrow = narrow;
    p.upWord = w.up;
    p.lowWord = w.low;
    p.clockKhz = static_cast<std::int64_t>(clockHz / 1000);
    return p;
}

}  // namespace

// The figures fit init = -khz × 65536 / clock in kHz, cut to a whole number. For example, 100 kHz
// at 60 MHz gives -109.2, so -109, which is 0xFF93 as a 16-bit word. The window runs from the
// start to twice the start on its side, so 100 kHz gives low -218 and up 0. The previous window
// passed in (7, 9) survives only the out-of-range case; a zero offset still writes 0 and 0.
TEST(CarrierWords, TheWindowSpansTwiceTheStartOnItsSide) {
    const struct {
        std::int32_t khz;
        std::int32_t init;
        std::uint16_t up, low;
        std::uint8_t high, lowByte;
    } cases[] = {
        {100, -109, 0, static_cast<std::uint16_t>(-218), 0xFF, 0x93},
        {-100, 109, 218, 0, 0x00, 0x6D},
        {0, 0, 0, 0, 0x00, 0x00},
        // Outside the derotator's range the window keeps what it had.
        {20'000, -21845, 7, 9, 0xAA, 0xAB},
    };
    for (const auto& c : cases) {
        const CarrierWords w = carrierWords(c.khz, 60'000'000, 7, 9);
        EXPECT_EQ(w.init, c.init) << c.khz;
        EXPECT_EQ(w.up, c.up) << c.khz;
        EXPECT_EQ(w.low, c.low) << c.khz;
        EXPECT_EQ(w.initHigh, c.high) << c.khz;
        EXPECT_EQ(w.initLow, c.lowByte) << c.khz;
    }
}

// 0x06 must come back as 0xC6: the wide case sets the two top bits and keeps the low ones. With no
// window word written, the limits stay as the chip had them. The read-back word 0xFF93 is -109
// steps, and 109 × 60000 / 65536 = 99.8, kept as 99.
TEST(CarrierStart, AWideSignalOpensTheWindowAndReadsTheStartBack) {
    Nim n = stv0903();
    n.setReg(reg::CARCFG, 0x06);
    const CarrierStartResult r = carrierStart(n.driver, startAt(100, 60'000'000, false, false));
    EXPECT_EQ(r.failures, 0);
    EXPECT_EQ(n.reg(reg::CFRINIT1), 0xFF);
    EXPECT_EQ(n.reg(reg::CFRINIT0), 0x93);
    EXPECT_EQ(n.reg(reg::CARCFG), 0xC6);
    EXPECT_TRUE(n.writesTo(reg::CFRUP1).empty());
    ASSERT_TRUE(r.start.init);
    EXPECT_EQ(*r.start.init, 0xFF93);
    // Read back in kHz it is the offset asked for, less what the word's step cut.
    EXPECT_EQ(r.start.initKhz, 99);
    EXPECT_TRUE(r.start.base);
}

// The window words checked are the ones startAt built, so this checks that the narrow path writes
// them unchanged. The base low byte is read at the path-2 base address directly rather than
// through at().
TEST(CarrierStart, ANarrowSignalOnTheStv0910SetsTheWindowAroundTheStart) {
    Nim n = stv0910();
    n.setReg(reg::CARCFG, 0x06);
    const CarrierStartParams p = startAt(-100, 135'000'000, true, true);
    const CarrierStartResult r = carrierStart(n.driver, p);
    EXPECT_EQ(r.failures, 0);
    // The STV0910 keeps its loop configuration; the start is written twice, base with it.
    EXPECT_TRUE(n.writesTo(reg::CARCFG).empty());
    EXPECT_EQ(n.writesTo(reg::CFRINIT1).size(), 2u);
    EXPECT_EQ(n.chip->reg(boardlink::stv0910::P2_CFRIBASE0), p.initLow);
    EXPECT_EQ(n.reg(reg::CFRUP1) << 8 | n.reg(reg::CFRUP0), p.upWord);
    EXPECT_EQ(n.reg(reg::CFRLOW1) << 8 | n.reg(reg::CFRLOW0), p.lowWord);
    ASSERT_TRUE(r.start.init && r.start.base);
    EXPECT_EQ(*r.start.base, *r.start.init);
    // The STV0910 turns the other way: the start asked at -100 kHz reads back mirrored.
    EXPECT_EQ(r.start.initKhz, 100);
    EXPECT_EQ(r.start.baseKhz, 100);
}

// A silenced chip records no write at all, so each count here is the number of writes the step
// tries. That is two on the STV0903 path and four for a narrow start on the STV0910, and no start
// word is reported.
TEST(CarrierStart, AChipThatDoesNotAnswerCountsEachFailedWriteAndReadsNothing) {
    const struct {
        bool isStv0910;
        int failures;
    } cases[] = {{false, 2}, {true, 4}};
    for (const auto& c : cases) {
        Nim n = c.isStv0910 ? stv0910() : stv0903();
        n.silence();
        const CarrierStartResult r =
            carrierStart(n.driver, startAt(100, 60'000'000, c.isStv0910, true));
        EXPECT_EQ(r.failures, c.failures);
        EXPECT_FALSE(r.start.init);
        EXPECT_TRUE(n.chip->writes().empty());
    }
}

// Only the last write to DMDISTATE is compared, since the step may write the register more than
// once. An item with no table entry, such as 11, maps to 0.
TEST(SearchMode, TheItemsValueIsWrittenAndReadBack) {
    for (int item : {0, 2, 4, 8, 10}) {
        Nim n = stv0903();
        const SearchModeResult r = setSearchMode(n.driver, {item});
        EXPECT_TRUE(r.logs.empty());
        const auto writes = n.writesTo(reg::DMDISTATE);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), searchModeValue(item)) << item;
        EXPECT_TRUE(r.demodMode) << item;
    }
    EXPECT_EQ(searchModeValue(kWarmStartItem), 0x18);
    EXPECT_EQ(searchModeValue(11), 0);

    Nim silent = stv0903();
    silent.silence();
    const SearchModeResult r = setSearchMode(silent.driver, {2});
    // The log text is compared exactly, leading space included, so it cannot be reworded without
    // changing this line.
    EXPECT_EQ(r.logs, std::vector<QString>{QStringLiteral(" set demode mode raté")});
    EXPECT_FALSE(r.demodMode);
}

// CARFREQ must be written exactly once per start. CARHDR is written with 0x40 up to 1 MS/s and
// 0x20 at 5 MS/s, and at 27.5 MS/s it is not written at all. At 150 kS/s the "Auto" choice (mode
// 2) gives 0x5A where mode 0 gives 0x4A. At 200 kS/s only the decoder's DVB-S2 flag moves the
// value to 0x9F.
TEST(SearchStart, TheLoopBandwidthFollowsTheSymbolRateAndTheStandard) {
    const struct {
        bool isStv0910;
        std::uint32_t rate;
        bool decodesDvbs2;
        int dvbMode;
        std::uint8_t carfreq;
        std::optional<std::uint8_t> carhdr;
    } cases[] = {
        {false, 100'000, false, 0, 0x67, 0x40},
        {true, 90'000, false, 1, 0xAC, 0x40},
        // Below 160 kS/s "Auto" counts as DVB-S2; above it only the fixed choice or the decoder.
        {true, 150'000, false, 2, 0x5A, 0x40},
        {true, 150'000, false, 0, 0x4A, 0x40},
        {true, 200'000, false, 2, 0x7B, 0x40},
        {true, 200'000, true, 0, 0x9F, 0x40},
        {false, 1'000'000, false, 0, 0x1D, 0x40},
        {true, 5'000'000, false, 0, 0x2C, 0x20},
        {false, 27'500'000, false, 0, 0x2B, std::nullopt},
    };
    for (const auto& c : cases) {
        Nim n = c.isStv0910 ? stv0910() : stv0903();
        SearchSettingsParams p;
        p.stv0910 = c.isStv0910;
        p.symbolRateSps = c.rate;
        p.decodesDvbs2 = c.decodesDvbs2;
        p.dvbMode = c.dvbMode;
        SearchStartCarry carry;
        const SearchSettingsResult r = searchStartSettings(n.driver, p, carry);
        EXPECT_FALSE(r.stopped) << c.rate;
        EXPECT_EQ(n.writesTo(reg::CARFREQ), std::vector<std::uint8_t>{c.carfreq}) << c.rate;
        const auto carhdr = n.writesTo(reg::CARHDR);
        EXPECT_EQ(carhdr.empty() ? std::optional<std::uint8_t>{} : carhdr.back(), c.carhdr)
            << c.rate;
    }
}

// The two halves share one SearchStartCarry, and it must be the same object in both calls. Its DC
// state starts at {2, 4}, the first half puts it back to index 0, and the second half moves it on
// to 1.
TEST(SearchStart, BothHalvesResetTheDemodulatorAndStartTheSearch) {
    Nim n = stv0903();
    const std::uint8_t tscfgh = 0x40;
    n.setReg(reg::TSCFGH, tscfgh);
    n.setReg(reg::AGC1CFG, 0x00);
    n.setReg(reg::DMDCFGMD, 0xC8);
    SearchSettingsParams p;
    p.narrow = true;
    p.upWord = 0x0123;
    p.lowWord = 0;
    p.doppler = true;
    p.srScan = 1;
    p.srRange = 2;
    p.symbolRateSps = 1'500'000;
    SearchStartCarry carry;
    carry.dc = {2, 4};
    const SearchSettingsResult first = searchStartSettings(n.driver, p, carry);
    EXPECT_TRUE(first.logs.empty());
    EXPECT_FALSE(first.stopped);
    // The TS output held in reset, the DC compensation at rest, the demodulator reset.
    EXPECT_EQ(n.writesTo(reg::TSCFGH), (std::vector<std::uint8_t>{0x41, 0x41}));
    ASSERT_TRUE(first.dc);
    EXPECT_EQ(first.dc->index, 0);
    EXPECT_EQ(carry.dc.index, 0);
    // Only the mode bits are compared; the other bits of DMDISTATE may differ.
    EXPECT_EQ(n.writesTo(reg::DMDISTATE).back() & fld::DMDISTATE_MODE.Mask, 0x1F);
    EXPECT_EQ(n.reg(reg::CFRUP1) << 8 | n.reg(reg::CFRUP0), 0x0123);
    const std::uint8_t dmdcfgmd = n.reg(reg::DMDCFGMD);
    EXPECT_EQ(boardlink::fieldOf(dmdcfgmd, fld::DMDCFGMD_DOPPLER), 1);
    EXPECT_EQ(boardlink::fieldOf(dmdcfgmd, fld::DMDCFGMD_SR_SCAN), 1);
    EXPECT_EQ(boardlink::fieldOf(dmdcfgmd, fld::DMDCFGMD_SR_RANGE), 2);
    ASSERT_TRUE(first.demodModeConfig);
    EXPECT_EQ(first.demodModeConfig->address, reg::DMDCFGMD);
    EXPECT_EQ(first.demodModeConfig->value, dmdcfgmd);
    EXPECT_EQ(first.dmdcfg2, std::optional<std::uint8_t>{0x3B});

    // The write log is cleared so that the checks below see only the second half's writes.
    n.chip->clearWrites();
    const SearchCommandResult second = searchStartCommand(n.driver, {2, false, 60'000}, carry);
    EXPECT_TRUE(second.ran);
    EXPECT_TRUE(second.start.init);
    EXPECT_EQ(n.writesTo(reg::DMDISTATE).back(), searchModeValue(2));
    // Released again: the reset bit toggled four times in all.
    EXPECT_EQ(n.writesTo(reg::TSCFGH).size(), 3u);
    EXPECT_EQ(n.reg(reg::TSCFGH), tscfgh);
    ASSERT_TRUE(second.dc);
    EXPECT_EQ(second.dc->index, 1);
    ASSERT_TRUE(second.dc->iq);
    EXPECT_EQ(second.dc->iq->dc, 1);
}

// The first half records the stop in the carry. The second half then returns with ran false, and
// the unchanged bus transaction count shows it did not touch the chip.
TEST(SearchStart, AChipThatDoesNotAnswerStopsTheStartBeforeItsSecondHalf) {
    Nim n = stv0903();
    n.silence();
    SearchStartCarry carry;
    carry.dc = {2, 4};
    const SearchSettingsResult first = searchStartSettings(n.driver, {}, carry);
    EXPECT_TRUE(first.stopped);
    EXPECT_TRUE(carry.stopped);
    EXPECT_FALSE(first.dc);

    const std::uint64_t before = n.rig.board().bus().transactions();
    const SearchCommandResult second = searchStartCommand(n.driver, {2, false, 60'000}, carry);
    EXPECT_FALSE(second.ran);
    EXPECT_EQ(n.rig.board().bus().transactions(), before);
}

// The DMDISTATE modes run 0x1F, 0x18, 0x1F, 0x1F, 0x18: the warm mode is written once before the
// carrier start's reset and once more after it. The DC index {1, 4} comes back as 1.
TEST(OneSearch, TheWarmStartIsWrittenBeforeTheRestartFromTheCarrierStart) {
    Nim n = stv0903();
    n.setReg(reg::CARCFG, 0x06);
    OneSearchParams p;
    p.warmModeWrite = true;
    p.item = kWarmStartItem;
    p.dc = {1, 4};
    p.start = startAt(100, 60'000'000, false, false);
    const OneSearchResult r = receiver::oneSearch(n.driver, p);
    EXPECT_TRUE(r.logs.empty());
    EXPECT_TRUE(r.demodMode);
    EXPECT_EQ(r.start.failures, 0);
    EXPECT_EQ(n.reg(reg::CFRINIT0), 0x93);
    // Warm mode, the reset with the start, the warm mode again to search.
    std::vector<std::uint8_t> modes;
    for (std::uint8_t v : n.writesTo(reg::DMDISTATE)) {
        modes.push_back(v & fld::DMDISTATE_MODE.Mask);
    }
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{0x1F, 0x18, 0x1F, 0x1F, 0x18}));
    ASSERT_TRUE(r.iq);
    EXPECT_EQ(r.dcIndex, 1);
}

// The search stops at the first failed mode write and logs the read that followed. The carrier
// start is never reached, as zero failures shows, since a silenced start counts failures of its
// own. The DC index passed in (3) comes back unchanged.
TEST(OneSearch, AChipThatDoesNotAnswerLogsWhereTheSearchStopped) {
    Nim n = stv0903();
    n.silence();
    OneSearchParams p;
    p.warmModeWrite = true;
    p.item = 2;
    p.dc = {3, 4};
    p.start = startAt(100, 60'000'000, false, false);
    const OneSearchResult r = receiver::oneSearch(n.driver, p);
    EXPECT_EQ(r.logs, (std::vector<QString>{QStringLiteral(" set demode mode raté"),
                                            QStringLiteral("readS1 raté_proc_minisearch")}));
    EXPECT_FALSE(r.demodMode);
    EXPECT_EQ(r.start.failures, 0);
    EXPECT_FALSE(r.iq);
    EXPECT_EQ(r.dcIndex, 3);
}

// The NIM type 7 profile has two tuner addresses, and the first-input flag chooses between them.
// Each tuner's read-back frequency must equal the actualKhz that its own set reported.
TEST(TunerSet, EachRfInputTunesItsOwnTunerAndSaysSo) {
    Nim n("7", 0xD6, 512);
    const NimProfile nim = NimProfile::forType(7);
    const TunerResult a = setTunerFrequency(n.driver, {nim, true, 1'100'000});
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.line, QStringLiteral("New frequency in STV6111_A OK"));
    const TunerResult b = setTunerFrequency(n.driver, {nim, false, 2'100'000});
    EXPECT_TRUE(b.ok);
    EXPECT_EQ(b.line, QStringLiteral("New frequency in STV6111_B OK"));
    std::uint32_t readA = 0, readB = 0;
    ASSERT_TRUE(boardlink::ReadStv6111Frequency(n.driver, nim.tunerAddress, readA));
    ASSERT_TRUE(boardlink::ReadStv6111Frequency(n.driver, nim.secondTunerAddress, readB));
    EXPECT_EQ(readA, a.actualKhz);
    EXPECT_EQ(readB, b.actualKhz);
    EXPECT_NEAR(double(b.actualKhz), 2'100'000.0, 1000.0);

    // From here on the second tuner's address does not acknowledge, so the B write fails and
    // reports its own problem line.
    n.rig.board().bus().nackFrom(nim.secondTunerAddress,
                                 n.rig.board().bus().deviceTransactions(nim.secondTunerAddress));
    const TunerResult failed = setTunerFrequency(n.driver, {nim, false, 1'200'000});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.line, QStringLiteral("PROBLEM writing freq STV6111A_plugB"));
}

// A single-tuner profile tunes silently with an empty line. A type 0 profile has no setter: it
// fails, and the unchanged bus transaction count shows no chip was addressed.
TEST(TunerSet, OneTunerSaysNothingAndAProfileWithoutASetterTouchesNoChip) {
    Nim n = stv0903();
    const TunerResult one = setTunerFrequency(n.driver, {NimProfile::forType(1), true, 1'258'000});
    EXPECT_TRUE(one.ok);
    EXPECT_TRUE(one.line.isEmpty());
    EXPECT_NEAR(double(one.actualKhz), 1'258'000.0, 1000.0);

    const std::uint64_t before = n.rig.board().bus().transactions();
    const TunerResult none = setTunerFrequency(n.driver, {NimProfile::forType(0), true, 1'258'000});
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(n.rig.board().bus().transactions(), before);
}

// Only the range and scan fields of DMDCFGMD change (3 and 1 here); its other bits keep the 0xC8
// preset. TMGCFG's 0xD2 is read back as it was set. The rate word is computed against the driver's
// current MasterClock, so it follows any clock change.
TEST(SymbolRateChange, RangesThenTimingRegistersThenTheRate) {
    Nim n = stv0903();
    n.setReg(reg::DMDCFGMD, 0xC8);
    n.setReg(reg::TMGCFG, 0xD2);
    SymbolRateParams p;
    p.srRange = 3;
    p.srScan = 1;
    p.debug = true;
    p.symbolRateKs = 27'500;
    const SymbolRateResult r = writeSymbolRate(n.driver, p);
    EXPECT_TRUE(r.rangesWritten);
    const std::uint8_t dmdcfgmd = n.reg(reg::DMDCFGMD);
    EXPECT_EQ(dmdcfgmd, boardlink::withField(boardlink::withField(0xC8, fld::DMDCFGMD_SR_RANGE, 3),
                                             fld::DMDCFGMD_SR_SCAN, 1));
    ASSERT_TRUE(r.demodModeConfig);
    EXPECT_EQ(r.demodModeConfig->value, dmdcfgmd);
    EXPECT_EQ(r.demodModeConfigReadBack, std::optional<std::uint8_t>{dmdcfgmd});
    ASSERT_TRUE(r.clockRanges);
    EXPECT_FALSE(r.clockRanges->tmgcfg3);
    EXPECT_EQ(r.clockRanges->tmgcfg, 0xD2);
    EXPECT_EQ(r.clockRanges->srMinRange, 2);
    EXPECT_EQ(r.symbolRateWritten, std::optional<bool>{true});
    const unsigned init = n.reg(reg::SFRINIT1) << 8 | n.reg(reg::SFRINIT0);
    EXPECT_EQ(init, boardlink::symbolRateWord(27'500'000, n.driver.MasterClock));

    // A rate the chip cannot take is reported, not dropped.
    p.symbolRateKs = 45'001;
    EXPECT_EQ(writeSymbolRate(n.driver, p).symbolRateWritten, std::optional<bool>{false});
}

// A refused TMGCFG read leaves clockRanges empty and the rate unwritten, while the range step
// before it still succeeds. A fully silent chip fails already at the ranges.
TEST(SymbolRateChange, AnUnreadableTimingRegisterStopsTheChangeBeforeTheRate) {
    Nim n = stv0910();
    n.chip->refuseReadsAt(n.at(reg::TMGCFG));
    SymbolRateParams p;
    p.debug = true;
    p.stv0910 = true;
    p.symbolRateKs = 1500;
    const SymbolRateResult r = writeSymbolRate(n.driver, p);
    EXPECT_TRUE(r.rangesWritten);
    EXPECT_TRUE(r.demodModeConfigReadBack);
    EXPECT_FALSE(r.clockRanges);
    EXPECT_FALSE(r.symbolRateWritten);
    EXPECT_TRUE(n.writesTo(reg::SFRINIT1).empty());

    Nim silent = stv0903();
    silent.silence();
    EXPECT_FALSE(writeSymbolRate(silent.driver, {}).rangesWritten);
}

// The settle step waits without any bus transaction and reports no rate.
TEST(SymbolRateChange, TheSettlingWaitsWithoutTheCoreReadingIt) {
    Nim n = stv0903();
    const std::uint64_t before = n.rig.board().bus().transactions();
    const SymbolRateSettleResult r = settleSymbolRate(n.driver, {});
    EXPECT_TRUE(r.waited);
    EXPECT_FALSE(r.rate);
    EXPECT_EQ(n.rig.board().bus().transactions(), before);
}

// The result's clock fields must equal the driver's after each call, so the step both changes the
// driver and reports what it set. Types 1 and 2 give 60 MHz when low, and type 1 gives 120 MHz
// otherwise. Type 7 is refused. The STV0910 crystal passes through unchanged.
TEST(LowSymbolRateClock, TheClockMovesAndTheCrystalGoesWithIt) {
    const struct {
        const char* nim;
        std::uint8_t demod;
        std::uint8_t nimType;
        bool isStv0910;
        bool low;
        bool ok;
        std::uint32_t clock;  // the single-path demodulators' clock, 0: not checked
    } cases[] = {
        {"1", 0xD0, 1, false, true, true, 60'000'000},
        {"1", 0xD0, 1, false, false, true, 120'000'000},
        {"2", 0xD0, 2, false, true, true, 60'000'000},
        // A NIM type without a single-path clock table is refused.
        {"1", 0xD0, 7, false, true, false, 0},
        {"5", 0xD2, 5, true, true, true, 0},
    };
    for (const auto& c : cases) {
        Nim n(c.nim, c.demod);
        MasterClockParams p;
        p.stv0910 = c.isStv0910;
        p.low = c.low;
        p.nimType = c.nimType;
        p.crystal = 16'000'000;
        p.crystalStv0910 = 30'000'000;
        const MasterClockResult r = setLowSymbolRateClock(n.driver, p);
        EXPECT_EQ(r.ok, c.ok) << c.nim << c.low;
        EXPECT_EQ(r.masterClock, n.driver.MasterClock);
        EXPECT_EQ(r.masterClockStv0910, n.driver.MasterClockStv0910);
        EXPECT_EQ(r.crystalStv0910, 30'000'000u);
        if (c.clock != 0) {
            EXPECT_EQ(r.masterClock, c.clock) << c.nim << c.low;
        }
    }
    // The STV0910's low-rate clock is the lower.
    Nim low("5", 0xD2), normal("5", 0xD2);
    MasterClockParams p;
    p.stv0910 = true;
    p.nimType = 5;
    p.crystalStv0910 = 30'000'000;
    p.low = true;
    const std::uint32_t lowClock = setLowSymbolRateClock(low.driver, p).masterClockStv0910;
    p.low = false;
    EXPECT_LT(lowClock, setLowSymbolRateClock(normal.driver, p).masterClockStv0910);
}

// SYNTCTRL is set at its unshifted address even on path 2, while DEMOD goes through the path
// mapping. A refused DEMOD read still counts as read and only leaves demod empty. Silencing the
// chip makes the whole read fail.
TEST(ClockRegisters, ReadForTheDebugPanelAsFarAsTheChipAnswers) {
    Nim n = stv0910();
    n.chip->setReg(reg::SYNTCTRL, 0x22);
    n.setReg(reg::DEMOD, 0x08);
    ClockRegisters r = readClockRegisters(n.driver);
    EXPECT_TRUE(r.read);
    EXPECT_EQ(r.syntctrl, 0x22);
    EXPECT_EQ(r.demod, std::optional<std::uint8_t>{0x08});

    n.chip->refuseReadsAt(n.at(reg::DEMOD));
    r = readClockRegisters(n.driver);
    EXPECT_TRUE(r.read);
    EXPECT_FALSE(r.demod);

    n.silence();
    EXPECT_FALSE(readClockRegisters(n.driver).read);
}

// The items -1, 0 and 7 all give 0x7F. dvbsFecRateBits clears bit 6, so 0x60 becomes 0x20. The
// mode configs for 0, 1 and 2 step by 0x40 (0x59, 0x99, 0xD9). Each writer issues exactly one
// write and returns false on a silent chip.
TEST(DvbMode, StandardAndCodeRateValuesReachTheDemodulatorsPath) {
    const struct {
        int item;
        std::uint8_t prvit;
    } rates[] = {{-1, 0x7F}, {0, 0x7F}, {1, 0x41}, {3, 0x44}, {6, 0x60}, {7, 0x7F}};
    for (const auto& c : rates) {
        EXPECT_EQ(dvbsFecRatesFor(c.item), c.prvit) << c.item;
    }
    EXPECT_EQ(dvbsFecRateBits(0x60), 0x20);
    EXPECT_EQ(dvbsFecRateBits(0x7F), 0x3F);
    EXPECT_EQ(demodModeConfigFor(0), 0x59);
    EXPECT_EQ(demodModeConfigFor(1), 0x99);
    EXPECT_EQ(demodModeConfigFor(2), 0xD9);

    Nim n = stv0910();
    EXPECT_TRUE(writeDvbsFecRates(n.driver, {0x44}));
    EXPECT_TRUE(writeDemodModeConfig(n.driver, {0x99}));
    EXPECT_EQ(n.reg(reg::PRVIT), 0x44);
    EXPECT_EQ(n.reg(reg::DMDCFGMD), 0x99);
    EXPECT_EQ(n.chip->writes().size(), 2u);
    n.silence();
    EXPECT_FALSE(writeDvbsFecRates(n.driver, {0x41}));
    EXPECT_FALSE(writeDemodModeConfig(n.driver, {0x59}));
}
