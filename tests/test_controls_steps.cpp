// The chip steps of the tuner, AGC, tone, loop, derotator, I/Q and register controls, driven
// without a window against the simulated board: what they write where, what they give back to
// show, and what they log when the chip does not answer.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "boardlink/register_fields.h"
#include "boardlink/stv0910_regs.h"
#include "boardlink/stv09xx_regs.h"
#include "receiver/loops/chip_controls.h"
#include "receiver/loops/loop_steps.h"
#include "receiver/loops/register_steps.h"
#include "receiver/startup/nim_profile.h"
#include "tests/sim_fixture.h"

namespace {

namespace reg = boardlink::reg;
namespace fld = boardlink::fld;
using boardlink::Field;
using boardlink::Stv09xxDriver;
using receiver::NimProfile;
using receiver::RegisterValue;

// A started board of a NIM type with the driver on the NIM's demodulator path.
struct Board {
    // Builds the profile for the NIM type, a rig from the scenario named by the type's decimal
    // digits, and a driver on the rig's bus. A failed start is recorded as a test failure, but
    // construction goes on. The driver is then pointed at the profile's demodulator address and
    // path offset, so every step in these tests talks to the NIM's own path.
    explicit Board(std::uint8_t nimType)
        : profile(NimProfile::forType(nimType)),
          rig(kvtest::nimScenario(std::to_string(nimType))),
          d(rig.i2c) {
        EXPECT_TRUE(rig.start());
        d.DemodAddress = profile.DemodAddress;
        d.DemodPathOffset = profile.DemodPathOffset;
        // Start-up writes are dropped here, so writesTo and writes() in a test see only what the
        // steps under test wrote.
        demod().clearWrites();
    }
    sim::ChipModel& demod() { return *rig.board().chip(profile.DemodAddress); }
    // Maps a path-1 register address to the NIM's path by subtracting the profile's offset. With
    // offset 0 the address is unchanged; with an offset of 0x200, 0x0450 would become 0x0250.
    std::uint16_t at(std::uint16_t path1Address) const {
        return static_cast<std::uint16_t>(path1Address - profile.DemodPathOffset);
    }
    // Reads the chip model's register directly rather than through the driver, so a check here
    // does not depend on the step's own read-back. Like setPath, it takes a path-1 address and
    // goes through at().
    std::uint8_t path(std::uint16_t path1Address) { return demod().reg(at(path1Address)); }
    void setPath(std::uint16_t path1Address, std::uint8_t value) {
        demod().setReg(at(path1Address), value);
    }
    // Collects, in write order, every value the chip model recorded for this exact chip address.
    // Unlike path(), it does not map the address: pass at(...) for the NIM's path register, or a
    // path-1 address to check that path 1 was left alone.
    std::vector<std::uint8_t> writesTo(std::uint16_t address) {
        std::vector<std::uint8_t> values;
        for (const auto& w : demod().writes()) {
            if (w.address == address) {
                values.push_back(w.value);
            }
        }
        return values;
    }
    // The chip at `address` stops answering from now on.
    void silence(std::uint8_t address) {
        auto& bus = rig.board().bus();
        // The NACKs start at the device's current transaction count. Transactions already done
        // keep their results, and every later one to this address fails.
        bus.nackFrom(address, bus.deviceTransactions(address));
    }
    void silenceDemod() { silence(profile.DemodAddress); }

    NimProfile profile;
    kvtest::SimRig rig;
    Stv09xxDriver d;
};

constexpr std::uint8_t kStv0903Nim = 1;
constexpr std::uint8_t kStv0910Nim = 5;

// Each setter must return the value it wrote and leave it in the field of the NIM's path register.
// The getter must then read the same value back, on both the single-path and the dual-path NIM.
TEST(ControlsSteps, AgcSettingsAreWrittenOnTheNimsPathAndReadBack) {
    using Set = std::optional<std::uint8_t> (*)(Stv09xxDriver&, std::uint8_t);
    using Get = std::optional<std::uint8_t> (*)(Stv09xxDriver&);
    const struct {
        const char* name;
        Set set;
        Get get;
        Field field;
        std::uint8_t value;
    } cases[] = {
        {"AGC1 reference", &receiver::setAgc1Ref, &receiver::getAgc1Ref,
         Field{reg::AGC1REF, 0, 0xFF, true}, 0x3A},
        {"AGC2 reference", &receiver::setAgc2Ref, &receiver::getAgc2Ref,
         Field{reg::AGC2REF, 0, 0xFF, true}, 87},
        {"AGC2 coefficient", &receiver::setAgc2Coef, &receiver::getAgc2Coef, fld::AGC2O_COEF, 5},
    };
    for (const std::uint8_t nim : {kStv0903Nim, kStv0910Nim}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on NIM " << int{nim});
            // A fresh board for each case and NIM, so one case's registers and recorded writes
            // cannot satisfy the next.
            Board b(nim);
            EXPECT_EQ(c.set(b.d, c.value), c.value);
            // fieldOf decodes the field from the raw path register, which checks the chip itself
            // and not only the step's return value.
            EXPECT_EQ(boardlink::fieldOf(b.path(c.field.Address), c.field), c.value);
            EXPECT_EQ(c.get(b.d), c.value);
            // Only with a nonzero offset do the path-1 address and the NIM's address differ. With
            // offset 0 they are the same register, and this check would contradict the write.
            if (b.profile.DemodPathOffset != 0) {
                // Path 2's register, never path 1's.
                EXPECT_TRUE(b.writesTo(c.field.Address).empty());
            }
        }
    }
}

TEST(ControlsSteps, TheAgc1PeriodKeepsTheBetaAndComesBackAsItsItem) {
    for (const std::uint8_t nim : {kStv0903Nim, kStv0910Nim}) {
        SCOPED_TRACE(int{nim});
        Board b(nim);
        // Beta 3 with period 1 sets both parts of AGC1CN in one step and returns them as written.
        const auto both = receiver::setAgc1BetaAndPwm(b.d, {3, 1});
        ASSERT_TRUE(both);
        EXPECT_EQ(both->beta, 3);
        EXPECT_EQ(both->period, 1);
        // Setting the speed to 0 changes only the period. Beta stays 3 in the register, while the
        // speed getter and the period both read back 0.
        EXPECT_EQ(receiver::setAgc1Speed(b.d, 0), 0);
        EXPECT_EQ(boardlink::fieldOf(b.path(reg::AGC1CN), fld::AGC1CN_BETA), 3);
        EXPECT_EQ(receiver::getAgc1Speed(b.d), 0);
        EXPECT_EQ(receiver::getAgc1BetaAndPwm(b.d)->period, 0);
    }
}

// The demodulator NACKs from the start. Every read, write or read-modify-write step below must
// then return nothing to show, rather than a stale or guessed value.
TEST(ControlsSteps, ADemodulatorThatDoesNotAnswerLeavesNothingToShow) {
    Board b(kStv0910Nim);
    b.silenceDemod();
    Stv09xxDriver& d = b.d;
    const struct {
        const char* name;
        // True when the step produced something for the panel. Wrapping each step in a lambda lets
        // one table mix setters, getters and result types.
        std::function<bool()> shows;
    } reads[] = {
        {"AGC1 reference", [&] { return receiver::setAgc1Ref(d, 1).has_value(); }},
        {"AGC2 reference", [&] { return receiver::getAgc2Ref(d).has_value(); }},
        {"AGC1 beta",
         [&] {
             return receiver::setAgc1BetaAndPwm(d, {1, 1}).has_value();
         }},
        {"AGC1 period", [&] { return receiver::setAgc1Speed(d, 1).has_value(); }},
        {"panel register",
         [&] {
             return receiver::readPanelRegister(d, receiver::PanelRegister::Vth78).has_value();
         }},
        {"symbol-rate word",
         [&] {
             return receiver::readSymbolRateWord(d, receiver::SymbolRateWordOf::Up, 135e6)
                 .has_value();
         }},
        {"carrier increment", [&] { return receiver::writeCarrierIncrement(d, 5).has_value(); }},
        {"timing lock",
         [&] { return !receiver::writeTimingLockLevels(d, 1, 2).registers.empty(); }},
        {"derotator set-up", [&] { return receiver::readDerotatorSetup(d).has_value(); }},
        {"IQ swap", [&] { return receiver::readIqSwap(d).has_value(); }},
        {"probe", [&] { return receiver::readConstellationProbe(d).has_value(); }},
        {"CFR2CFR1", [&] { return receiver::setCfr2Cfr1Beta(d, 2).has_value(); }},
        {"IQ mode", [&] { return receiver::SetIQswapMode(d, 1).has_value(); }},
        {"IQ compensation", [&] { return receiver::getIQCompensationState(d).has_value(); }},
        {"carrier limits",
         [&] { return receiver::AfficheCarrierDeviationLimit(d, 135'000'000).has_value(); }},
    };
    for (const auto& r : reads) {
        EXPECT_FALSE(r.shows()) << r.name;
    }
    // The chip model records no write at all, so no step's write reached the chip.
    EXPECT_TRUE(b.demod().writes().empty());

    // The sample carries a read flag for each symbol, and every one must be false.
    const auto sample = receiver::readConstellationSample(d);
    for (const bool read : sample.read) {
        EXPECT_FALSE(read);
    }
    // Each part of the remaining derotator registers has its own presence flag, and with the chip
    // silent none may be set.
    const receiver::DerotatorRest rest = receiver::readDerotatorRest(d, true);
    EXPECT_FALSE(rest.syntctrl || rest.cfricfg || rest.cfrinc || rest.gaussr0 || rest.cfr2cfr1);
}

// Each failed write step returns its own fixed log lines, and no write reaches the chip.
TEST(ControlsSteps, FailedWritesAreLoggedInOrder) {
    Board b(kStv0910Nim);
    b.silenceDemod();
    Stv09xxDriver& d = b.d;
    using Lines = std::vector<QString>;

    // Without the search state nothing is written: a guess put back would start a search.
    const receiver::DemodModeResult mode = receiver::writeDemodMode(d, 0x5C);
    // shown stays true, so the panel still gets the failure line. The register list stays empty
    // and restored stays false.
    EXPECT_TRUE(mode.shown);
    EXPECT_EQ(mode.show.log, Lines{QStringLiteral("failed1")});
    EXPECT_TRUE(mode.show.registers.empty());
    EXPECT_FALSE(mode.restored);
    // The algorithm step logs its failure and reports done as false. Putting the search state back
    // is a separate call with its own failure line.
    const receiver::DerotatorAlgorithmsResult algorithms =
        receiver::writeDerotatorAlgorithms(d, {1, 1, true, 1, 1});
    EXPECT_EQ(algorithms.log, Lines{QString::fromUtf8("raté1")});
    EXPECT_FALSE(algorithms.done);
    EXPECT_EQ(receiver::restoreSearchState(d, 0x15), Lines{QString::fromUtf8("raté2")});

    // The equaliser, constellation speed, probe and compensation steps each return one fixed line.
    // The probe also reports that nothing was read back.
    EXPECT_EQ(receiver::writeEqualiser(d, 1), Lines{QStringLiteral("problem SetEqualizer")});
    EXPECT_EQ(receiver::writeConstellationSpeed(d, 1).log,
              Lines{QStringLiteral("problem changing constell speed")});
    const auto probe = receiver::writeConstellationProbe(d, {1, 2});
    EXPECT_EQ(probe.log,
              Lines{QStringLiteral("problem changing constell mode or point of measure")});
    EXPECT_FALSE(probe.readBack);
    EXPECT_EQ(receiver::writeCompensation(d, receiver::Compensation::IqQuadrature, 1),
              Lines{QStringLiteral("Could not set IQ Quadrature Compensation.")});
    EXPECT_FALSE(receiver::writeTsCrossing(d, true, true).shown);

    // With default-built settings, every line the derotator change logs shares one prefix, and the
    // first line names CARCFG.
    const Lines derotator = receiver::ChangeDerotatorConfig(d, {});
    ASSERT_FALSE(derotator.empty());
    EXPECT_EQ(derotator.front(), QStringLiteral(" problème écriture CARCFG"));
    for (const QString& line : derotator) {
        EXPECT_TRUE(line.startsWith(QStringLiteral(" problème écriture "))) << line.toStdString();
    }
    // Although every step above tried to write, the model must have recorded no write.
    EXPECT_TRUE(b.demod().writes().empty());
}

// The mode write holds the demodulator by writing 0x1C to DMDISTATE, writes the mode, then puts
// back the state read before it (0x15). The result reports the path-1 address with the value now
// in the path's register.
TEST(ControlsSteps, TheDemodModeIsWrittenWithTheDemodulatorHeldAndItsStatePutBack) {
    for (const std::uint8_t nim : {kStv0903Nim, kStv0910Nim}) {
        SCOPED_TRACE(int{nim});
        Board b(nim);
        // 0x15 differs from the hold value 0x1C, so the second DMDISTATE write shows that the
        // saved state was put back, not a constant.
        b.setPath(reg::DMDISTATE, 0x15);
        const receiver::DemodModeResult r = receiver::writeDemodMode(b.d, 0xC9);
        // Both DMDISTATE writes land on the NIM's path address, found through at().
        EXPECT_EQ(b.writesTo(b.at(reg::DMDISTATE)), (std::vector<std::uint8_t>{0x1C, 0x15}));
        EXPECT_EQ(b.writesTo(b.at(reg::DMDCFGMD)), std::vector<std::uint8_t>{0xC9});
        EXPECT_TRUE(r.shown);
        EXPECT_TRUE(r.restored);
        EXPECT_TRUE(r.show.log.empty());
        // The panel knows the register by its path-1 address.
        const std::vector<RegisterValue> shown{{reg::DMDCFGMD, b.path(reg::DMDCFGMD)}};
        EXPECT_EQ(r.show.registers, shown);
    }
}

// The step changes only the algorithm and switch bits of CARCFG and CAR2CFG and leaves the
// demodulator held. Putting the search state back is left to restoreSearchState, called with the
// state the step returns.
TEST(ControlsSteps, DerotatorAlgorithmsChangeOnlyTheirFields) {
    const struct {
        bool withLoop1;
        std::uint8_t carcfg, car2cfg;
    } cases[] = {
        // Loop 1 algorithm 2 and off; loop 2 algorithm 1 and on.
        {true, 0xC2, 0x05},
        // Loop 1 untouched; loop 2's switch kept as the chip had it.
        {false, 0xC4, 0x01},
    };
    // From CARCFG 0xC4, the loop-1 row gives 0xC2: 0xC0 is kept and the low bits go from 4 to 2.
    // From CAR2CFG 0x02, the low two bits become 1 in both rows (0x05 and 0x01). Bit 2, clear
    // before, is set only in the row with loop 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withLoop1);
        Board b(kStv0910Nim);
        b.setPath(reg::CARCFG, 0xC4);
        b.setPath(reg::CAR2CFG, 0x02);
        b.setPath(reg::DMDISTATE, 0x15);
        // Clearing after seeding makes the write checks below count only the step's own writes.
        b.demod().clearWrites();
        const receiver::DerotatorAlgorithmsResult r =
            receiver::writeDerotatorAlgorithms(b.d, {2, 1, c.withLoop1, 0, 1});
        EXPECT_TRUE(r.done);
        EXPECT_TRUE(r.log.empty());
        // The step returns the DMDISTATE value it read before holding, for the caller to put back.
        EXPECT_EQ(r.searchState, 0x15);
        EXPECT_EQ(b.path(reg::CARCFG), c.carcfg);
        EXPECT_EQ(b.path(reg::CAR2CFG), c.car2cfg);
        // CARCFG is written only in the row with loop 1.
        EXPECT_EQ(b.writesTo(b.at(reg::CARCFG)).empty(), !c.withLoop1);
        // The demodulator stays held until the state is put back.
        EXPECT_EQ(b.writesTo(b.at(reg::DMDISTATE)), std::vector<std::uint8_t>{0x1C});
        // Restoring logs nothing and writes the saved 0x15 after the hold value.
        EXPECT_TRUE(receiver::restoreSearchState(b.d, r.searchState).empty());
        EXPECT_EQ(b.writesTo(b.at(reg::DMDISTATE)), (std::vector<std::uint8_t>{0x1C, 0x15}));
    }
}

// Each panel register read returns the path-1 address the panel knows, paired with the value from
// the NIM's path register.
TEST(ControlsSteps, RegisterReadingsComeBackWithThePanelsAddress) {
    using receiver::PanelRegister;
    const struct {
        PanelRegister which;
        std::uint16_t address;
    } cases[] = {{PanelRegister::Kdiv78, reg::KDIV78},
                 {PanelRegister::Vth78, reg::VTH78},
                 {PanelRegister::DemodMode, reg::DMDCFGMD},
                 {PanelRegister::ViterbiConfig, reg::FECM},
                 {PanelRegister::Equaliser, reg::EQUALCFG}};
    Board b(kStv0910Nim);
    // The value is pre-incremented, so the five registers hold distinct values 0x22 to 0x26 and a
    // read of the wrong register shows up.
    std::uint8_t value = 0x21;
    for (const auto& c : cases) {
        b.setPath(c.address, ++value);
        EXPECT_EQ(receiver::readPanelRegister(b.d, c.which), (RegisterValue{c.address, value}))
            << c.address;
    }

    // SFRUP1 holds the high byte and the next address the low byte, giving the word 0x1234 = 4660.
    // The rate is clock / 65536 * word: 135e6 / 65536 * 4660 ≈ 9,599,304.2, rounded to 9,599,304.
    b.setPath(reg::SFRUP1, 0x12);
    b.setPath(static_cast<std::uint16_t>(reg::SFRUP1 + 1), 0x34);
    const auto word = receiver::readSymbolRateWord(b.d, receiver::SymbolRateWordOf::Up, 135e6);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word, 0x1234);
    EXPECT_EQ(word->rate, std::llround(135e6 / 65536 * 0x1234));

    // Only bit 0 of FECM decides the swap. 0x01 reads true, and 0xFE, with every other bit set,
    // reads false.
    b.setPath(reg::FECM, 0x01);
    EXPECT_EQ(receiver::readIqSwap(b.d), true);
    b.setPath(reg::FECM, 0xFE);
    EXPECT_EQ(receiver::readIqSwap(b.d), false);
}

TEST(ControlsSteps, TheCarrierIncrementSetsBitSevenAndKeepsBitSix) {
    const struct {
        std::uint8_t before;
        int increment;
        std::uint8_t high, low;
    } cases[] = {{0x40, 0x1234, 0xD2, 0x34}, {0x3F, 0x0105, 0x81, 0x05}, {0xFF, 0, 0xC0, 0}};
    // The high byte is 0x80, plus bit 6 as it was, plus the increment's high byte. 0x40 with
    // 0x1234 gives 0x80|0x40|0x12 = 0xD2. 0x3F has no bit 6, so 0x0105 gives 0x81. 0xFF with 0
    // gives 0xC0, dropping the old bits 5-0. The low byte is the increment's low byte.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.increment);
        Board b(kStv0910Nim);
        b.setPath(reg::CFRINC1, c.before);
        const auto r = receiver::writeCarrierIncrement(b.d, c.increment);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->high, c.high);
        EXPECT_EQ(r->low, c.low);
        EXPECT_EQ(b.path(reg::CFRINC1), c.high);
        EXPECT_EQ(b.path(reg::CFRINC0), c.low);
    }
}

TEST(ControlsSteps, LoopWritesChangeOnlyTheirFieldsAndReadBacksDecode) {
    Board b(kStv0910Nim);
    b.setPath(reg::DEMOD, 0xC8);
    // Mode 2 lands as 0x20 in bits 5-4. 0xC8 keeps 0x08, and adding 0x20 gives 0x28. The mode
    // decoded by AfficheIQmode must match it.
    const auto iq = receiver::SetIQswapMode(b.d, 2);
    ASSERT_TRUE(iq);
    EXPECT_EQ(iq->demod, 0x28);  // bits 7-6 cleared, the rate range kept
    EXPECT_EQ(iq->mode, 2);
    EXPECT_EQ(b.path(reg::DEMOD), 0x28);
    EXPECT_EQ(receiver::AfficheIQmode(b.d)->mode, 2);

    b.setPath(boardlink::stv0910::P1_CFR2CFR1, 0xFF);
    // Beta takes bits 2-0: 0xFF with beta 3 gives 0xF8 | 3 = 0xFB, with the other bits kept.
    EXPECT_EQ(receiver::setCfr2Cfr1Beta(b.d, 3), 0xFB);
    EXPECT_EQ(b.path(boardlink::stv0910::P1_CFR2CFR1), 0xFB);

    b.setPath(reg::CARCFG, 0x46);
    b.setPath(reg::CAR2CFG, 0x00);
    b.setPath(reg::CARFREQ, 0x7A);
    b.setPath(reg::ACLC, 0x2B);
    // CARCFG 0x46 = 0100 0110 splits into flags listed from bit 0 up, with bits 1, 2 and 6 set.
    // CARFREQ 0x7A gives exponent 7 and beta 10 from its upper and lower four bits. ACLC 0x2B
    // likewise gives mantissa 2 and exponent 11.
    const receiver::DerotatorFirst first = receiver::readDerotatorFirst(b.d);
    EXPECT_EQ(first.carcfgBits,
              (std::array<bool, 8>{false, true, true, false, false, false, true, false}));
    EXPECT_EQ(first.loop1On, 1);
    EXPECT_EQ(first.loop2On, 0);
    EXPECT_EQ(first.carcfgRegister, (RegisterValue{reg::CARCFG, 0x46}));
    EXPECT_EQ(first.car2cfgRegister, (RegisterValue{reg::CAR2CFG, 0x00}));
    EXPECT_EQ(first.carFreqExponent, 7);
    EXPECT_EQ(first.carFreqBeta, 10);
    ASSERT_TRUE(first.aclc);
    EXPECT_EQ(first.aclc->mantissa, 2);
    EXPECT_EQ(first.aclc->exponent, 11);

    // 0x25 = 0010 0101. Bit 5 gives the S2 centre flag 1, and bits 2-0 give beta 5, the same field
    // setCfr2Cfr1Beta wrote.
    b.setPath(boardlink::stv0910::P1_CFR2CFR1, 0x25);
    const receiver::DerotatorRest rest = receiver::readDerotatorRest(b.d, true);
    ASSERT_TRUE(rest.cfr2cfr1);
    EXPECT_EQ(rest.s2Car2Center, 1);
    EXPECT_EQ(rest.cfr2cfr1Beta, 5);
    EXPECT_TRUE(rest.car3cfg);
    EXPECT_TRUE(rest.cfrinc);

    // carcfgOfBits reverses the split, turning the eight flags back into 0x46.
    EXPECT_EQ(receiver::carcfgOfBits(first.carcfgBits), 0x46);
}

// The raw limits come from the model's registers. Each is turned to kHz as raw * (clock / 1000) /
// 65536 in 64-bit integers. The division truncates toward zero, so the lower limit stays zero or
// negative.
TEST(ControlsSteps, CarrierLimitsInKilohertzKeepTheirSign) {
    Board b(kStv0910Nim);
    const auto limits = receiver::AfficheCarrierDeviationLimit(b.d, 135'000'000);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->upKhz, std::int64_t{limits->up} * 135'000 / 65536);
    EXPECT_EQ(limits->lowKhz, std::int64_t{limits->low} * 135'000 / 65536);
    EXPECT_GE(limits->upKhz, 0);
    EXPECT_LE(limits->lowKhz, 0);
}

// A silent tuner makes the bandwidth step log its write failure first and its read-back failure
// second, in the tuner chip's own wording. The returned MHz stays at the requested 36.
TEST(ControlsSteps, ATunerThatDoesNotAnswerIsLoggedWriteFirst) {
    const struct {
        std::uint8_t nim;
        const char* write;
        const char* read;
    } cases[] = {
        {1, "Pb writting STV6110 bandwidth", "Pb get STV6110 bandwidth"},
        {5, "Pb writting STV6120 bandwidth", "Pb get STV6120 bandwidth"},
        {3, "Pb writing STB6100 bandwidth", "Pb get STB6100 bandwidth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.nim});
        Board b(c.nim);
        const receiver::BandwidthParams p{b.profile.tuner, b.profile.tunerAddress, 20, 36};
        // Only the tuner is silenced; the demodulator still answers.
        b.silence(b.profile.tunerAddress);
        const receiver::BandwidthResult r = receiver::setBandWidth(b.d, p);
        EXPECT_EQ(r.log, (std::vector<QString>{QString::fromLatin1(c.write),
                                               QString::fromLatin1(c.read)}));
        // The bar keeps what it showed.
        EXPECT_EQ(r.mhz, 36);
        // Base-band gain and the frequency display also return nothing while the tuner is silent.
        EXPECT_FALSE(receiver::setBaseBandGain(b.d, {b.profile.tuner, b.profile.tunerAddress, 4}));
        EXPECT_FALSE(receiver::AfficheFrequency(b.d, b.profile, b.profile.tunerAddress));
    }
}

// After a bandwidth write, the MHz returned is the value read back from the tuner, which differs
// from the 36 requested. getBandWidth reads the same value.
TEST(ControlsSteps, TunerSettingsAreReadBackFromTheTuner) {
    for (const std::uint8_t nim : {std::uint8_t{1}, std::uint8_t{3}, kStv0910Nim}) {
        SCOPED_TRACE(int{nim});
        Board b(nim);
        const receiver::BandwidthResult bw =
            receiver::setBandWidth(b.d, {b.profile.tuner, b.profile.tunerAddress, 20, 36});
        EXPECT_TRUE(bw.log.empty());
        EXPECT_NE(bw.mhz, 36);
        EXPECT_EQ(receiver::getBandWidth(b.d, {b.profile.tuner, b.profile.tunerAddress, 0, 0}).mhz,
                  bw.mhz);
        const auto contents = receiver::AfficheContenuTuner(b.d, b.profile);
        EXPECT_TRUE(contents.shown);
        EXPECT_TRUE(contents.log.empty());
        EXPECT_FALSE(contents.text.isEmpty());
    }
}

// For the STB6100, a failed register read still counts as shown, but the text is cleared and one
// line is logged, so the panel blanks instead of keeping an old line.
TEST(ControlsSteps, Stb6100RegistersThatCannotBeReadClearTheLineAndAreLogged) {
    Board b(3);
    b.silence(b.profile.tunerAddress);
    const auto contents = receiver::AfficheContenuTuner(b.d, b.profile);
    EXPECT_TRUE(contents.shown);
    EXPECT_TRUE(contents.text.isEmpty());
    EXPECT_EQ(contents.log,
              std::vector<QString>{QStringLiteral("pb lecture registres du STB6100")});

    // A NIM without a tuner the panel knows shows nothing.
    NimProfile none = b.profile;
    // Only the tuner is cleared in the copied profile, so the tuner type alone is why nothing is
    // shown.
    none.tuner = boardlink::TunerChip::None;
    EXPECT_FALSE(receiver::AfficheContenuTuner(b.d, none).shown);
}

// Switching on writes the divider for the 135 MHz clock first, then the control register set to
// continuous tone: exactly two writes. Switching off sets the control register to the off value.
TEST(ControlsSteps, TheToneIsSwitchedAfterItsDivider) {
    for (const bool outputB : {false, true}) {
        SCOPED_TRACE(outputB);
        Board b(kStv0910Nim);
        // toneRegisters gives raw chip addresses for this NIM and output, so the checks read them
        // directly instead of through at().
        const boardlink::ToneRegisters registers = boardlink::toneRegisters(kStv0910Nim, outputB);
        receiver::Switch22kHzOnOff(b.d, {kStv0910Nim, outputB, 135'000'000, true});
        EXPECT_EQ(b.demod().reg(registers.divider), boardlink::toneDivider(135'000'000));
        EXPECT_EQ(b.demod().reg(registers.control), boardlink::kToneContinuous);
        ASSERT_EQ(b.demod().writes().size(), 2u);
        EXPECT_EQ(b.demod().writes()[0].address, registers.divider);
        receiver::Switch22kHzOnOff(b.d, {kStv0910Nim, outputB, 135'000'000, false});
        EXPECT_EQ(b.demod().reg(registers.control), boardlink::kToneOff);
    }
}

// The tone registers are picked per NIM and output as raw chip addresses, and are written divider
// first, then control.
TEST(ControlsSteps, TheToneGoesToTheRegistersOfItsNimAndOutput) {
    namespace s03 = boardlink::stv0903;
    namespace s10 = boardlink::stv0910;
    const struct {
        std::uint8_t nim;
        bool outputB;
        std::uint16_t divider, control;
    } cases[] = {
        {kStv0903Nim, false, s03::F22TX, s03::DISTXCTL},
        // A single-path demodulator has one tone, whichever output is asked for.
        {kStv0903Nim, true, s03::F22TX, s03::DISTXCTL},
        // Output A is the STV0910's second path, output B its first.
        {kStv0910Nim, false, s10::P2_DISTXF22, s10::P2_DISTXCFG},
        {kStv0910Nim, true, s10::P1_DISTXF22, s10::P1_DISTXCFG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "NIM " << int{c.nim} << " output B " << c.outputB);
        Board b(c.nim);
        receiver::Switch22kHzOnOff(b.d, {c.nim, c.outputB, 135'000'000, true});
        ASSERT_EQ(b.demod().writes().size(), 2u);
        EXPECT_EQ(b.demod().writes()[0].address, c.divider);
        EXPECT_EQ(b.demod().writes()[1].address, c.control);
        EXPECT_EQ(b.demod().reg(c.divider), boardlink::toneDivider(135'000'000));
        EXPECT_EQ(b.demod().reg(c.control), boardlink::kToneContinuous);
    }
}

// On a chip that answers, every per-symbol read flag is true.
TEST(ControlsSteps, AConstellationSampleIsSixteenSymbols) {
    Board b(kStv0910Nim);
    const auto sample = receiver::readConstellationSample(b.d);
    for (const bool read : sample.read) {
        EXPECT_TRUE(read);
    }
}

}  // namespace
