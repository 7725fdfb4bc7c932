/*
 * Drives a simulated receiver board through the receiver's own register drivers and checks what
 * comes back: acquisition timing and lock bits, read-back measurements, scenario parsing and its
 * error messages, and the transport stream the board delivers on channel B. Receiver wraps a
 * SimRig on a ManualTime clock, so time only moves when a test advances it. tune() writes the
 * tuner and the carrier search window and starts the search, status() reads the lock registers
 * into a Status, and measure() runs the receiver's conversion functions. Streaming adds an open
 * channel B, and pumpAfter() advances time and pumps the library so the queued bytes match the
 * elapsed time. The file helpers build TS files carrying PCR and PTS and check that pacing keeps
 * the file's own clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boardlink/demod_measurements.h"
#include "boardlink/demod_settings.h"
#include "boardlink/stv6110.h"
#include "boardlink/stv6120.h"
#include "sim/signal_measurements.h"
#include "sim/sim_time.h"
#include "sim/ts_source.h"
#include "stream/ts_parser.h"
#include "tests/sim_fixture.h"

namespace {

using namespace boardlink;
using namespace std::chrono_literals;

// Directory of the scenario JSON files, given as a build definition; qo100Station() and the fading
// test append file names to it.
const std::string kScenarioDir = KV_SCENARIO_DIR;

// A parse failure becomes a test failure carrying the parser's error text, and an empty Scenario
// is returned so the caller can still build a rig and fail on its own checks.
sim::Scenario parsed(const std::string& json) {
    std::string error;
    auto scenario = sim::parseScenario(json, "test", error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::Scenario{});
}

// Same handling as parsed(): a load failure is reported with its error text and falls back to an
// empty Scenario.
sim::Scenario qo100Station() {
    std::string error;
    auto scenario = sim::loadScenario(kScenarioDir + "/qo100-station.json", error);
    EXPECT_TRUE(scenario) << error;
    return scenario.value_or(sim::Scenario{});
}

// What the receiver reads of one demodulator path.
struct Status {
    // Raw register bytes, one field per register that status() reads; the accessors below pick out
    // the bit fields the tests compare.
    std::uint8_t dmdState = 0, dStatus = 0, vStatusVit = 0, pdelStatus1 = 0, pdelStatus2 = 0;
    std::uint8_t dmdModcod = 0, plhModcod = 0, tsStatus = 0, vitCurPun = 0;
    // sfr collects four bytes and cfr three, most significant byte first; cfr is sign-extended
    // from 24 bits at the end of status().
    std::uint32_t sfr = 0;
    std::int32_t cfr = 0;  // signed 24 bits

    // Bits 5-6 of dmdState. The tests expect 0 while searching, 1 with carrier lock only, 2 at a
    // DVB-S2 final lock and 3 at a DVB-S one.
    int header() const { return (dmdState >> 5) & 3; }
    // Bits 5-6 of dStatus; the step-by-step test reads 1 before the timing lock and 2 after it.
    int timing() const { return (dStatus >> 5) & 3; }
    bool carrierLock() const { return (dStatus & 0x80) != 0; }
    // Bit 3 counts only together with the carrier bit 7, so bit 3 without carrier lock still reads
    // as unlocked.
    bool finalLock() const { return (dStatus & 0x08) != 0 && carrierLock(); }
    // Bits 7 and 0 of tsStatus must both be set; either one alone is not a TS lock.
    bool tsLock() const { return (tsStatus & 0x81) == 0x81; }
    // Bits 2-6 of pdelStatus2; the station's DVB-S2 QPSK 2/3 signal reads 6 here.
    int modcod() const { return (pdelStatus2 >> 2) & 0x1F; }
};

// A started board with the receiver's drivers, on a clock the test moves.
struct Receiver {
    // With manualTime false the library keeps its own time source; only the pacing-thread test
    // does this. NIM 5 and above select stv0910 at address 0xD2 and a path offset of 512, NIM 3
    // uses 0xD4 and every other NIM 0xD0 with no offset. The master clock is set here, before any
    // tune(), because tune() and the read-back conversions divide by clock().
    Receiver(const sim::Scenario& scenario, int nimType, bool manualTime = true)
        : rig(scenario), driver(rig.i2c), nim(nimType) {
        if (manualTime) {
            // Installed before start(), so everything the rig starts runs on the clock the test
            // advances.
            rig.library.setTimeSource(time.source());
        }
        EXPECT_TRUE(rig.start());
        stv0910 = nim >= 5;
        driver.DemodAddress = stv0910 ? 0xD2 : (nim == 3 ? 0xD4 : 0xD0);
        path = stv0910 ? 512 : 0;
        if (stv0910) {
            EXPECT_TRUE(SetMasterClockStv0910(driver, static_cast<std::uint8_t>(nim), 0));
        } else {
            EXPECT_TRUE(SetMasterClock(driver, static_cast<std::uint8_t>(nim), false));
        }
    }

    // The two chip families keep their master clocks in separate driver fields, each filled by the
    // matching SetMasterClock call in the constructor.
    std::uint32_t clock() const { return stv0910 ? driver.MasterClockStv0910 : driver.MasterClock; }

    // The tuning entry and the search start as the receiver runs them for a narrow signal: the
    // tuner goes below the carrier, the derotator starts at the expected offset and the carrier
    // window spans from zero to twice it.
    void tune(std::uint32_t ifKhz, std::uint32_t symbolRateKs) {
        // Hz per kS/s used to place the tuner below the carrier: on NIMs above 1 it is 1500 up to
        // 100 kS/s and 800 up to 250 kS/s, otherwise 500. At 250 kS/s on NIM 5 that gives 250 *
        // 800 / 1000 = 200 kHz, the 200 kHz the final-lock test reads back.
        const int hzPerKs = nim > 1 && symbolRateKs <= 100   ? 1500
                            : nim > 1 && symbolRateKs <= 250 ? 800
                                                             : 500;
        // Station example: 1255000 - 200 = 1254800 kHz is requested; the tuner call stores the
        // frequency it actually reached in actualKhz, and everything after this line works from
        // that value.
        const auto tunerKhz =
            static_cast<std::uint32_t>(ifKhz - std::lround(symbolRateKs * hzPerKs / 1000.0));
        std::uint32_t sfrInit = 0;
        if (stv0910) {
            // The symbol rate is written before the tuner; on stv0910 the call also hands back the
            // initial sfr word in sfrInit.
            ASSERT_TRUE(SetSymbolRateStv0910(driver, symbolRateKs, 5, sfrInit));
            ASSERT_TRUE(SetStv6120Frequency(driver, 0xC0, tunerKhz, actualKhz));
        } else {
            ASSERT_TRUE(SetSymbolRate(driver, symbolRateKs, false, sfrInit, path));
            ASSERT_TRUE(SetStv6110Frequency(driver, 0xC0, tunerKhz, actualKhz));
        }
        // Distance in kHz from the tuner's actual frequency to the IF. NIM 2 and the stv0910 NIMs
        // flip the sign, the same flip carrierAboveTunerKhz() applies when reading back.
        std::int64_t d = std::int64_t{ifKhz} - actualKhz;
        if (nim == 2 || nim >= 5) {
            d = -d;
        }
        // kHz becomes a derotator word of 2^16 steps per master clock. With an assumed 100 MHz
        // clock and d = 200 kHz it is -round(200 * 65536 * 1000 / 1e8) = -131.
        const auto init = static_cast<std::int32_t>(-std::llround(d * 65536.0 * 1000 / clock()));
        // Keeping |init| below 16384 means twice its value, written to CFRUP or CFRLOW, still fits
        // a signed 16-bit word.
        ASSERT_LT(std::abs(init), 16384);
        // The window runs from zero to twice init on whichever side init lies: init -131 gives
        // CFRUP 0 and CFRLOW -262, init +131 gives CFRUP 262 and CFRLOW 0.
        const std::int32_t up = init >= 0 ? 2 * init : 0;
        const std::int32_t low = init >= 0 ? 0 : 2 * init;
        writeWord(0xF448, init);  // CFRINIT
        std::uint8_t carcfg = 0;
        ASSERT_TRUE(driver.Read_register(driver.DemodAddress, at(0xF438), carcfg));
        // Read-modify-write: on stv0910 the low nibble is kept and bit 6 set while bits 4, 5 and 7
        // are cleared; on the other chips only bit 7 is cleared.
        carcfg = stv0910 ? static_cast<std::uint8_t>((carcfg & 0x0F) | 0x40) : carcfg & 0x7F;
        ASSERT_TRUE(driver.Write_register(driver.DemodAddress, at(0xF438), carcfg));
        writeWord(0xF442, up);   // CFRUP
        writeWord(0xF446, low);  // CFRLOW
        // Written last, after the window registers: the lock delays the tests wait for run from
        // this start.
        ASSERT_TRUE(WriteDemodMode(driver, 0x15, path));
    }

    // The high byte goes to `high` and the low byte to the next address. A negative word goes out
    // as its two's-complement bytes through the masks, so -262 is written as 0xFE, 0xFA.
    void writeWord(std::uint16_t high, std::int32_t word) {
        ASSERT_TRUE(driver.Write_register(driver.DemodAddress, at(high),
                                          static_cast<std::uint8_t>((word >> 8) & 0xFF)));
        ASSERT_TRUE(driver.Write_register(driver.DemodAddress, at(high + 1),
                                          static_cast<std::uint8_t>(word & 0xFF)));
    }

    // Every register address in this file is given as a path-1 address; subtracting path (512 on
    // stv0910, 0 otherwise) reaches the path the receiver drives.
    std::uint16_t at(int path1Address) const {
        return static_cast<std::uint16_t>(path1Address - path);
    }

    // A failed read is a test failure and yields 0, so the checks that follow fail too rather than
    // seeing stale data.
    std::uint8_t read(int path1Address) {
        std::uint8_t value = 0;
        EXPECT_TRUE(driver.Read_register(driver.DemodAddress, at(path1Address), value));
        return value;
    }

    // Reads each register the tests inspect one at a time, the multi-byte words high byte first,
    // into a fresh Status.
    Status status() {
        Status s;
        s.dmdState = read(0xF41B);
        s.dStatus = read(0xF412);
        s.vStatusVit = read(0xF53E);
        s.pdelStatus1 = read(0xF569);
        s.tsStatus = read(0xF581);
        s.pdelStatus2 = read(0xF56A);
        s.dmdModcod = read(0xF411);
        s.plhModcod = read(0xF424);
        s.vitCurPun = read(0xF53A);
        for (int i = 0; i < 4; ++i) {
            s.sfr = (s.sfr << 8) | read(0xF464 + i);
        }
        for (int i = 0; i < 3; ++i) {
            s.cfr = (s.cfr << 8) | read(0xF44C + i);
        }
        // Sign-extends the 24-bit value: 0xFFFF38 gives (0xFFFF38 ^ 0x800000) - 0x800000 =
        // 0x7FFF38 - 0x800000 = -200.
        s.cfr = (s.cfr ^ 0x800000) - 0x800000;
        return s;
    }

    // The found symbol rate and the carrier's distance above the tuner, as the receiver
    // converts them at the first final lock.
    double symbolRateSps(const Status& s) const { return double(clock()) * s.sfr / 4294967296.0; }
    // cfr * (clock / 8000) >> 21 equals cfr * clock / 2^24 / 1000, the offset in kHz with the
    // clock in Hz. The arithmetic shift rounds negative values down; the result is negated and
    // then flipped back for NIM 2 and stv0910, mirroring tune().
    double carrierAboveTunerKhz(const Status& s) const {
        const std::int64_t offset = -((std::int64_t{s.cfr} * (clock() / 8000)) >> 21);
        return static_cast<double>(nim == 2 || nim >= 5 ? -offset : offset);
    }

    // Declared before rig, so it is built before the rig and destroyed after it, while the rig's
    // library still holds its source.
    sim::ManualTime time;
    kvtest::SimRig rig;
    // Built on rig.i2c in the initializer list, so it has to stay declared after rig.
    Stv09xxDriver driver;
    int nim;
    bool stv0910 = false;
    std::uint16_t path = 0;
    // The tuner frequency reached by the last tune(); the offset read-back checks compare against
    // it.
    std::uint32_t actualKhz = 0;
};

// Each step gives an absolute time from the search start; the loop advances only the difference
// from the previous step and reads the lock bits just before and exactly at each transition.
TEST(Acquisition, StationLocksStepByStepAfterTheSearchStarts) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);

    struct Step {
        std::chrono::milliseconds at;
        int timing;
        bool carrier, final;
    };
    // 250 kS/s: timing at 50 ms, carrier at 100 ms, final lock at 200 ms.
    const Step steps[] = {
        {0ms, 1, false, false},  {49ms, 1, false, false}, {50ms, 2, false, false},
        {99ms, 2, false, false}, {100ms, 2, true, false}, {199ms, 2, true, false},
        {200ms, 2, true, true},  {5000ms, 2, true, true},
    };
    auto elapsed = 0ms;
    for (const Step& step : steps) {
        rx.time.advance(step.at - elapsed);
        elapsed = step.at;
        const Status s = rx.status();
        SCOPED_TRACE(step.at.count());
        EXPECT_EQ(s.timing(), step.timing);
        EXPECT_EQ(s.carrierLock(), step.carrier);
        EXPECT_EQ(s.finalLock(), step.final);
        EXPECT_EQ(s.tsLock(), step.final);
        // The header field follows the lock stage: 0 while searching, 1 at carrier lock, 2 at
        // final lock on this DVB-S2 station.
        EXPECT_EQ(s.header(), step.final ? 2 : step.carrier ? 1 : 0);
    }
}

TEST(Acquisition, FinalLockShowsTheStationsStandardModcodRateAndOffset) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    const Status s = rx.status();

    ASSERT_TRUE(s.finalLock());
    EXPECT_EQ(s.header(), 2);  // DVB-S2
    EXPECT_EQ(s.modcod(), 6);  // QPSK 2/3
    // The two modcod registers agree with pdelStatus2 in their low seven bits.
    EXPECT_EQ(s.pdelStatus2 & 0x7F, s.dmdModcod & 0x7F);
    EXPECT_EQ(s.pdelStatus2 & 0x7F, s.plhModcod & 0x7F);
    EXPECT_EQ(s.pdelStatus1, 0x03);  // LDPC locked
    // symbolRateSps() is clock * sfr / 2^32, so the found rate is checked against the station's
    // 250 kS/s within 5 S/s.
    EXPECT_NEAR(rx.symbolRateSps(s), 250'000, 5);
    // The tuner sits 200 kHz below the carrier; the receiver reads that back.
    EXPECT_NEAR(rx.carrierAboveTunerKhz(s), 1'255'000.0 - rx.actualKhz, 1);
}

// Each case leaves the station out of reach: the tuner 2 MHz off, or a symbol rate whose ±5 %
// window misses 250 kS/s (333 * 0.95 = 316, 125 * 1.05 = 131).
TEST(Acquisition, NothingLocksWhenTheSearchCannotReachTheStation) {
    struct Case {
        const char* what;
        std::uint32_t ifKhz, symbolRateKs;
    };
    const Case cases[] = {
        {"tuned 2 MHz above", 1'257'000, 250},
        {"tuned 2 MHz below", 1'253'000, 250},
        {"symbol-rate window 333 kS/s +/- 5 %", 1'255'000, 333},
        {"symbol-rate window 125 kS/s +/- 5 %", 1'255'000, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh receiver for each case, so no lock and no elapsed time carry over from the
        // previous one.
        Receiver rx(qo100Station(), 5);
        rx.tune(c.ifKhz, c.symbolRateKs);
        rx.time.advance(10s);
        const Status s = rx.status();
        EXPECT_FALSE(s.carrierLock());
        EXPECT_FALSE(s.finalLock());
        EXPECT_EQ(s.header(), 0);  // searching
        EXPECT_FALSE(s.tsLock());
    }
}

TEST(Acquisition, EmptySkyKeepsSearching) {
    // A board without a signals list: there is nothing to find, and after 10 s dStatus still reads
    // all zero.
    Receiver rx(parsed(R"({"board": {"model": "r2", "nim": "5"}})"), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(10s);
    EXPECT_EQ(rx.status().dStatus, 0);
}

TEST(Acquisition, ResetDropsTheLockAndANewStartLocksAgain) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    ASSERT_TRUE(rx.status().finalLock());

    // Writing 0x1F at 0xF416 drops the lock; a second later dStatus is zero and the header reads
    // searching.
    ASSERT_TRUE(rx.driver.Write_register(0xD2, rx.at(0xF416), 0x1F));
    rx.time.advance(1s);
    Status s = rx.status();
    EXPECT_EQ(s.dStatus, 0);
    EXPECT_FALSE(s.tsLock());
    EXPECT_EQ(s.header(), 0);

    // A start value without the reset before it starts nothing.
    ASSERT_TRUE(rx.driver.Write_register(0xD2, rx.at(0xF416), 0x1C));
    // 0x1C followed by 0x15 written by hand does not restart the search; only the WriteDemodMode
    // call below does, so the sequence that call writes is what matters.
    ASSERT_TRUE(rx.driver.Write_register(0xD2, rx.at(0xF416), 0x15));
    rx.time.advance(1s);
    EXPECT_FALSE(rx.status().finalLock());

    // The 200 ms delay at 250 kS/s runs from this call: not locked after 100 ms, locked after 200
    // ms.
    ASSERT_TRUE(WriteDemodMode(rx.driver, 0x15, rx.path));
    rx.time.advance(100ms);
    EXPECT_FALSE(rx.status().finalLock());  // the delay runs from the new start
    rx.time.advance(100ms);
    EXPECT_TRUE(rx.status().finalLock());
}

TEST(Acquisition, RetuneAwayDropsTheLock) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    ASSERT_TRUE(rx.status().finalLock());

    std::uint32_t actual = 0;
    // Moving the tuner 1.8 MHz away drops carrier and TS lock at once, with no time advanced.
    ASSERT_TRUE(SetStv6120Frequency(rx.driver, 0xC0, 1'256'800, actual));
    const Status s = rx.status();
    EXPECT_FALSE(s.carrierLock());
    EXPECT_FALSE(s.tsLock());
}

TEST(Acquisition, StationSwitchedOffDropsTheLockAndComesBack) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    ASSERT_TRUE(rx.status().finalLock());

    // Takes the station off the air; a second later neither carrier nor TS lock remains.
    rx.rig.library.setSignalPresent(0, 0, false);
    rx.time.advance(1s);
    EXPECT_FALSE(rx.status().carrierLock());
    EXPECT_FALSE(rx.status().tsLock());

    // Found again at the next look, locked after the usual delay.
    rx.rig.library.setSignalPresent(0, 0, true);
    // Directly after the station returns the lock is not back yet; one second later it is.
    EXPECT_FALSE(rx.status().finalLock());
    rx.time.advance(1s);
    EXPECT_TRUE(rx.status().finalLock());
    EXPECT_TRUE(rx.status().tsLock());
}

TEST(Acquisition, PathOneOfTheStv0910DoesNotSeeAPathTwoSearch) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    std::uint8_t pathOneStatus = 0xFF;
    // The same status register read without the path offset stays zero: the search on the offset
    // path leaves this one alone.
    ASSERT_TRUE(rx.driver.Read_register(0xD2, 0xF412, pathOneStatus));
    EXPECT_EQ(pathOneStatus, 0);
}

TEST(Acquisition, Stv0903NimLocksADvbsStation) {
    // A DVB-S station at 1255400 kHz for NIM 1, so the non-stv0910 drivers and the 0xD0 address
    // are used.
    const auto scenario = parsed(R"({"board": {"model": "r2", "nim": "1", "signals": [
        {"frequencyKhz": 1255400, "symbolRateKs": 250, "standard": "DVB-S",
         "modcod": "QPSK 3/4", "cnDb": 9}]}})");
    Receiver rx(scenario, 1);
    rx.tune(1'255'400, 250);
    // The tuner's coarse steps leave it off the carrier, so the carrier window is not empty.
    ASSERT_GE(std::abs(1'255'400.0 - rx.actualKhz), 50);
    // Final lock at 200 ms, as on the other chip: still unlocked at 150 ms, locked 50 ms later.
    rx.time.advance(150ms);
    EXPECT_FALSE(rx.status().finalLock());
    rx.time.advance(50ms);
    const Status s = rx.status();

    ASSERT_TRUE(s.finalLock());
    EXPECT_EQ(s.header(), 3);  // DVB-S
    // Both bits 3 and 4 of the Viterbi status must be set.
    EXPECT_EQ(s.vStatusVit & 0x18, 0x18);
    // The low five bits of the current puncture rate read 21 for the station's 3/4 rate.
    EXPECT_EQ(s.vitCurPun & 0x1F, 21);  // 3/4
    EXPECT_TRUE(s.tsLock());
    EXPECT_NEAR(rx.symbolRateSps(s), 250'000, 5);
    EXPECT_NEAR(rx.carrierAboveTunerKhz(s), 1'255'400.0 - rx.actualKhz, 1);
}

TEST(Acquisition, NimResetForgetsTheLock) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'255'000, 250);
    rx.time.advance(1s);
    ASSERT_TRUE(rx.status().finalLock());
    // Powering the chip on again clears its state: a second later the status register reads zero.
    rx.rig.board().chip(0xD2)->powerOn();
    rx.time.advance(1s);
    EXPECT_EQ(rx.read(0xF412), 0);
}

TEST(AcquisitionSky, DefaultScenarioCarriesTheStationOfTheScenarioFile) {
    const auto fromFile = qo100Station();
    const auto builtIn = sim::defaultScenario();
    ASSERT_EQ(fromFile.boards.size(), 1u);
    ASSERT_EQ(builtIn.boards.size(), 1u);
    EXPECT_EQ(builtIn.boards[0].model.name, "r2");
    ASSERT_EQ(fromFile.boards[0].sky.size(), 1u);
    // Besides, the DVB-S signal that a receiver without settings tunes: 1500 kS/s on preset 1.
    ASSERT_EQ(builtIn.boards[0].sky.size(), 2u);
    const sim::SignalSpec& beacon = builtIn.boards[0].sky[1];
    EXPECT_EQ(beacon.frequencyKhz, 1'255'000);
    EXPECT_EQ(beacon.symbolRateKs, 1500);
    EXPECT_EQ(beacon.standard, sim::DvbStandard::DvbS);
    for (const auto* board : {&fromFile.boards[0], &builtIn.boards[0]}) {
        const sim::SignalSpec& station = board->sky[0];
        EXPECT_EQ(station.frequencyKhz, 1'255'000);
        EXPECT_EQ(station.symbolRateKs, 250);
        EXPECT_EQ(station.standard, sim::DvbStandard::DvbS2);
        EXPECT_EQ(station.modcod, 6);
        EXPECT_EQ(station.cnDb, 8.0);
    }
}

// modcodFromName maps a name to its standard's code and returns nothing for names it refuses. In
// the cases below the DVB-S2 codes run from 1 to 28 and DVB-S "QPSK 1/2" maps to 13; a bare rate
// such as "2/3" is refused for DVB-S2 but accepted for DVB-S.
TEST(AcquisitionSky, ModcodNames) {
    using sim::DvbStandard;
    struct Case {
        DvbStandard standard;
        const char* name;
        int modcod;  // -1: refused
    };
    const Case cases[] = {
        {DvbStandard::DvbS2, "QPSK 1/4", 1},    {DvbStandard::DvbS2, "QPSK 2/3", 6},
        {DvbStandard::DvbS2, "QPSK 9/10", 11},  {DvbStandard::DvbS2, "8PSK 3/5", 12},
        {DvbStandard::DvbS2, "8PSK 9/10", 17},  {DvbStandard::DvbS2, "16APSK 2/3", 18},
        {DvbStandard::DvbS2, "32APSK 3/4", 24}, {DvbStandard::DvbS2, "32APSK 9/10", 28},
        {DvbStandard::DvbS2, "8PSK 1/2", -1},   {DvbStandard::DvbS2, "QPSK 7/8", -1},
        {DvbStandard::DvbS2, "2/3", -1},        {DvbStandard::DvbS, "QPSK 1/2", 13},
        {DvbStandard::DvbS, "2/3", 18},         {DvbStandard::DvbS, "QPSK 7/8", 26},
        {DvbStandard::DvbS, "QPSK 1/4", -1},    {DvbStandard::DvbS, "8PSK 2/3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto modcod = sim::modcodFromName(c.standard, c.name);
        // -1 stands for a refused name, matching the marker in Case.
        EXPECT_EQ(modcod ? int{*modcod} : -1, c.modcod);
    }
}

// Each bad signal is spliced into an otherwise valid board; the error must begin with the file
// name and the JSON path of the offending field.
TEST(AcquisitionSky, BadSignalsAreNamedInTheError) {
    struct Case {
        const char* signal;
        const char* message;
    };
    const Case cases[] = {
        {R"({"symbolRateKs": 250, "standard": "DVB-S2", "modcod": 6})",
         "x.json: board.signals[0].frequencyKhz is missing"},
        {R"({"frequencyKhz": -5, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 6})",
         "x.json: board.signals[0].frequencyKhz must be from"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": "fast", "standard": "DVB-S2", "modcod": 6})",
         "x.json: board.signals[0].symbolRateKs must be a number"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-T", "modcod": 6})",
         "x.json: board.signals[0].standard must be"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 29})",
         "x.json: board.signals[0].modcod is out of range"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 0})",
         "x.json: board.signals[0].modcod must be a MODCOD"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S", "modcod": "QPSK 3/5"})",
         "x.json: board.signals[0].modcod \"QPSK 3/5\" is not a DVB-S code rate"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 6,
             "cnDb": 99})",
         "x.json: board.signals[0].cnDb must be from"},
        {R"({"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 6,
             "pilots": "yes"})",
         "x.json: board.signals[0].pilots must be true or false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        std::string error;
        const auto scenario = sim::parseScenario(
            std::string(R"({"board": {"model": "r2", "nim": "5", "signals": [)") + c.signal + "]}}",
            "x.json", error);
        EXPECT_FALSE(scenario);
        // rfind from position 0 can only match at the start, so this is a starts-with check and
        // the text after the expected prefix may vary.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    std::string error;
    // signals given as an object rather than an array is refused with this exact message.
    EXPECT_FALSE(
        sim::parseScenario(R"({"board": {"model": "r2", "signals": {}}})", "x.json", error));
    EXPECT_EQ(error, "x.json: board.signals must be an array");
}

// The receiver's read side on a locked path.
struct Measured {
    double cnDb = 0, levelDbm = 0, lockMs = 0, tsBitrate = 0;
    // The counters start at -1, so a counter the drivers never wrote stands apart from a real
    // zero.
    std::int32_t bitErrors = -1, packetErrors = -1;
    std::uint8_t viterbiPercent = 0;
};

// Runs the receiver's read chain on the current path: the C/N call for the chip and standard, the
// AGC pair for the level, then lock time, TS bitrate, error counters and the Viterbi error share.
// Each driver failure is a test failure, and the values come back in the units the receiver shows.
Measured measure(Receiver& rx, bool dvbs2, std::uint32_t symbolRateKs) {
    Measured m;
    std::uint16_t raw = 0;
    std::int32_t cn = 0;
    const std::uint16_t path = rx.path;
    if (rx.stv0910) {
        EXPECT_TRUE(dvbs2 ? MeasureCnDvbs2Stv0910(rx.driver, raw, cn, path)
                          : MeasureCnDvbsStv0910(rx.driver, raw, cn, path));
    } else {
        EXPECT_TRUE(dvbs2 ? MeasureCnDvbs2(rx.driver, raw, cn, path)
                          : MeasureCnDvbs(rx.driver, raw, cn, path));
    }
    // cn comes back in tenths of a dB: 87 reads 8.7 dB.
    m.cnDb = cn / 10.0;

    // The level display: AGC1 alone while its raw value is above 10, plus AGC2 below.
    const auto nim = static_cast<std::uint8_t>(rx.nim);
    std::uint16_t agc1Raw = 0, agc2Raw = 0;
    std::int32_t agc1Gain = 0, agc2Gain = 0;
    std::uint32_t min = 0, max = 0;
    std::uint8_t ref = 0;
    // The AGC2 reference is read first because ReadAgc2Gain takes it as an input.
    EXPECT_TRUE(ReadAgc2Ref(rx.driver, ref, path));
    EXPECT_TRUE(ReadAgc1Gain(rx.driver, nim, agc1Raw, agc1Gain, path));
    EXPECT_TRUE(ReadAgc2Gain(rx.driver, nim, symbolRateKs, ref, agc2Raw, agc2Gain, min, max, path));
    // -9 dB on NIM 5 and -8 dB on every other NIM; the tests here run only NIMs 1 and 5.
    const double offset = rx.nim == 5 ? -9 : -8;
    const double agc1 = -agc1Gain / 10.0 - offset;
    // Example: agc1Gain 450 on NIM 5 gives -45 + 9 = -36 dBm. If agc1Raw is 10 or less, the AGC2
    // gain rounded to whole dB is added, so agc2Gain -203 adds -20.
    m.levelDbm = std::round(agc1Raw > 10 ? agc1 : agc1 + std::round(agc2Gain / 10.0));

    // ReadLockTime takes no path argument, so the driver's path offset has to be set before the
    // call.
    rx.driver.DemodPathOffset = path;
    EXPECT_TRUE(ReadLockTime(rx.driver, nim, m.lockMs));
    EXPECT_TRUE(ReadTsBitrate(rx.driver, nim, m.tsBitrate, path));
    EXPECT_TRUE(ReadErrorCounters(rx.driver, m.bitErrors, m.packetErrors, path));
    EXPECT_TRUE(ReadViterbiErrorPercent(rx.driver, m.viterbiPercent, path));
    return m;
}

// Builds a one-signal scenario at 1255400 kHz and 250 kS/s on the given NIM. events is spliced in
// as raw JSON and must be array text. cnDb and levelDbm go through std::to_string, which writes
// six decimals, so 12 becomes 12.000000.
std::string station(const char* standard, const char* modcod, double cnDb, double levelDbm,
                    const char* nim, const std::string& events = "[]") {
    return std::string(R"({"board": {"model": "r2", "nim": ")") + nim +
           R"(", "signals": [{"frequencyKhz": 1255400, "symbolRateKs": 250, "standard": ")" +
           standard + R"(", "modcod": ")" + modcod + R"(", "cnDb": )" + std::to_string(cnDb) +
           R"(, "levelDbm": )" + std::to_string(levelDbm) + R"(, "events": )" + events + "}]}}";
}

// DMDCFGMD bits 7 and 6 enable DVB-S2 and DVB-S; PRVIT bits 0-5 the DVB-S rates 1/2, 2/3, 3/4,
// 5/6, 6/7 and 7/8.
TEST(Acquisition, AStationLocksOnlyWhenItsStandardAndRateAreEnabled) {
    struct Case {
        int nim;
        const char* standard;
        const char* modcod;
        std::uint8_t dmdcfgmd, prvit;
        bool locks;
    };
    // DMDCFGMD 0x99 and 0xD9 set bit 7, 0x59 clears it and refuses DVB-S2 on both chips. PRVIT
    // 0x44 sets bit 2 (3/4) among the rate bits; 0x7B clears only bit 2, 0x7E only bit 0 (1/2),
    // 0x6F only bit 4 (6/7) and 0x5F only bit 5 (7/8).
    const Case cases[] = {
        {5, "DVB-S2", "QPSK 2/3", 0x99, 0x40, true},  {5, "DVB-S2", "8PSK 9/10", 0xD9, 0x7F, true},
        {5, "DVB-S2", "QPSK 2/3", 0x59, 0x7F, false}, {1, "DVB-S2", "QPSK 2/3", 0x59, 0x7F, false},
        {1, "DVB-S2", "QPSK 2/3", 0x99, 0x00, true},  {5, "DVB-S", "QPSK 3/4", 0x59, 0x44, true},
        {5, "DVB-S", "QPSK 3/4", 0xD9, 0x7F, true},   {5, "DVB-S", "QPSK 3/4", 0x99, 0x7F, false},
        {5, "DVB-S", "QPSK 3/4", 0x59, 0x7B, false},  {1, "DVB-S", "QPSK 3/4", 0x59, 0x40, false},
        {5, "DVB-S", "QPSK 1/2", 0x59, 0x41, true},   {5, "DVB-S", "QPSK 1/2", 0x59, 0x7E, false},
        {5, "DVB-S", "QPSK 2/3", 0x59, 0x42, true},   {5, "DVB-S", "QPSK 5/6", 0x59, 0x48, true},
        {5, "DVB-S", "QPSK 6/7", 0x59, 0x50, true},   {5, "DVB-S", "QPSK 6/7", 0x59, 0x6F, false},
        {1, "DVB-S", "QPSK 7/8", 0x59, 0x60, true},   {5, "DVB-S", "QPSK 7/8", 0x59, 0x5F, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nim) + " " + c.standard + " " + c.modcod + " DMDCFGMD " +
                     std::to_string(c.dmdcfgmd) + " PRVIT " + std::to_string(c.prvit));
        // A fresh receiver per case; both registers are written before tune(), so the search
        // starts with them in place.
        Receiver rx(parsed(station(c.standard, c.modcod, 12, -60, std::to_string(c.nim).c_str())),
                    c.nim);
        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(0xF414), c.dmdcfgmd));
        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(0xF53C), c.prvit));
        rx.tune(1'255'400, 250);
        rx.time.advance(1s);
        const Status s = rx.status();
        EXPECT_EQ(s.finalLock(), c.locks);
        EXPECT_EQ(s.tsLock(), c.locks);
    }
}

// What the receiver changes while locked counts at once: a standard or a rate it no longer
// allows loses the station, and allowing it again finds it after the search's delay.
TEST(Acquisition, ADisabledStandardOrRateLosesTheLockAndEnablingItFindsItAgain) {
    struct Case {
        const char* standard;
        const char* modcod;
        std::uint16_t reg;
        std::uint8_t refused, allowed;
    };
    // Each case locks with the allowed value, refuses, then allows again; the third case switches
    // only the DVB-S rate bit for 3/4.
    const Case cases[] = {
        {"DVB-S2", "QPSK 2/3", 0xF414, 0x59, 0xD9},
        {"DVB-S", "QPSK 3/4", 0xF414, 0x99, 0xD9},
        {"DVB-S", "QPSK 3/4", 0xF53C, 0x7B, 0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " register " + std::to_string(c.reg));
        Receiver rx(parsed(station(c.standard, c.modcod, 12, -60, "5")), 5);
        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(c.reg), c.allowed));
        rx.tune(1'255'400, 250);
        rx.time.advance(1s);
        ASSERT_TRUE(rx.status().finalLock());

        // The refusal takes effect at once: carrier lock is gone before any time is advanced.
        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(c.reg), c.refused));
        EXPECT_FALSE(rx.status().carrierLock());
        rx.time.advance(1s);
        EXPECT_FALSE(rx.status().finalLock());

        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(c.reg), c.allowed));
        // Allowing again restarts the search's 200 ms delay from this write: unlocked at 150 ms,
        // locked at 250 ms.
        rx.time.advance(150ms);
        EXPECT_FALSE(rx.status().finalLock());  // 200 ms at 250 kS/s
        rx.time.advance(100ms);
        EXPECT_TRUE(rx.status().finalLock());
    }
}

// The simulator's chip model and the receiver's tables are written apart: the shown C/N is the
// table row at or below the chip's word, so it sits within one step of the table at that C/N
// (0.1 dB on the STV0910 below 15 dB, 0.5 dB on the STV0903/STV0913); the level within the
// AGC1 table's 1 dB and the display's rounding.
TEST(AcquisitionMeasurements, LockedStationReadsBackThroughTheReceiversConversions) {
    struct Case {
        const char* what;
        int nim;
        const char* standard;
        const char* modcod;
        std::uint8_t agc2Ref;
        double cnDb, levelDbm;
        double tsBitrate;  // 250 kS/s
        double cnToleranceDb;
    };
    // DVB-S2 normal frames without pilots: Rs x 2 x (43200 - 160 - 80) / (64800 + 2 x 90);
    // DVB-S 3/4: Rs x 2 x 3/4 x 188 / 204.
    const Case cases[] = {
        {"STV0910, own table", 5, "DVB-S2", "QPSK 2/3", 56, 8.0, -60, 330'563.25, 0.1},
        // The receiver reads reference 57 through the STV0903's reference-87 curve, which is
        // not the STV0910's own: about 1 dB under the sky here.
        {"STV0910, AGC2REF 57", 5, "DVB-S2", "QPSK 2/3", 57, 3.5, -40, 330'563.25, 1.2},
        {"STV0910, DVB-S", 5, "DVB-S", "QPSK 3/4", 56, 12.3, -20, 345'588.24, 0.1},
        {"STV0910, weak: AGC2 carries the rest", 5, "DVB-S2", "QPSK 2/3", 56, 15.0, -75, 330'563.25,
         0.1},
        {"STV0903, DVB-S2", 1, "DVB-S2", "QPSK 2/3", 56, 6.0, -50, 330'563.25, 0.5},
        {"STV0903, DVB-S2 at AGC2REF 87", 1, "DVB-S2", "QPSK 2/3", 87, 11.0, -50, 330'563.25, 0.5},
        {"STV0903, DVB-S", 1, "DVB-S", "QPSK 3/4", 87, 9.0, -45, 345'588.24, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Receiver rx(parsed(station(c.standard, c.modcod, c.cnDb, c.levelDbm,
                                   std::to_string(c.nim).c_str())),
                    c.nim);
        // Written before the search, so the C/N and level readings below are taken at this
        // reference.
        ASSERT_TRUE(WriteAgc2Ref(rx.driver, c.agc2Ref, rx.path));
        rx.tune(1'255'400, 250);
        rx.time.advance(1s);
        ASSERT_TRUE(rx.status().finalLock());

        const Measured m = measure(rx, std::string(c.standard) == "DVB-S2", 250);
        EXPECT_NEAR(m.cnDb, c.cnDb, c.cnToleranceDb + 1e-9);
        EXPECT_NEAR(m.levelDbm, c.levelDbm, 1);
        EXPECT_NEAR(m.lockMs, 200, 0.05);  // 5e4 / 250 kS/s
        // The bitrate tolerance is half of clock() / 16384.
        EXPECT_NEAR(m.tsBitrate, c.tsBitrate, rx.clock() / 16384.0 / 2);
        EXPECT_EQ(m.bitErrors, 0);
        EXPECT_EQ(m.packetErrors, 0);
        EXPECT_EQ(m.viterbiPercent, 0);
    }
}

// A wrong row or branch of the receiver's tables shows here: a station sweeps its level
// across and below the AGC1's range and its C/N across the tables, one step a second, and the
// receiver reads each back within one step of its table (the level within 1 dB while the AGC1
// carries it, 2 dB below, where the AGC2 model's slope is not quite 20 dB a decade).
TEST(AcquisitionMeasurements, SweptLevelAndCnReadBackWithinOneTableStep) {
    struct Case {
        const char* what;
        int nim;
        const char* standard;
        std::uint8_t agc2Ref;
        double lowestAgc1Dbm;  // below this the tuner's full gain falls short
    };
    const Case cases[] = {
        {"STV0910, DVB-S2", 5, "DVB-S2", 56, -61}, {"STV0910, DVB-S", 5, "DVB-S", 56, -61},
        {"STV0903, DVB-S2", 1, "DVB-S2", 56, -63}, {"STV0903, DVB-S2 at 87", 1, "DVB-S2", 87, -63},
        {"STV0903, DVB-S", 1, "DVB-S", 56, -63},   {"STV0903, DVB-S at 87", 1, "DVB-S", 87, -63},
    };
    // How far the C/N reading may fall from the sky value: on stv0910 0.1 dB below 15 dB, 1 dB
    // below 24 dB and 2 dB above; on the other chips 0.5 dB below 14 dB and 1 dB above.
    const auto stepDb = [](bool stv0910, double cnDb) {
        if (stv0910) {
            return cnDb < 15 ? 0.1 : cnDb < 24 ? 1.0 : 2.0;
        }
        return cnDb < 14 ? 0.5 : 1.0;
    };
    constexpr int kSteps = 16;
    const auto levelAt = [](int i) { return -12.0 - 5 * i; };  // -12 .. -87 dBm
    const auto cnAt = [](int i) { return 0.35 + 1.85 * i; };   // 0.35 .. 28.1 dB
    // Step 0 is the signal's own start values, so the events begin at i = 1. For i = 2 the loop
    // writes {"atSeconds": 2, "levelDbm": -22.000000, "cnDb": 4.050000}.
    std::string events = "[";
    for (int i = 1; i < kSteps; ++i) {
        events += (i > 1 ? ", " : "") + std::string(R"({"atSeconds": )") + std::to_string(i) +
                  R"(, "levelDbm": )" + std::to_string(levelAt(i)) + R"(, "cnDb": )" +
                  std::to_string(cnAt(i)) + "}";
    }
    events += "]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool dvbs2 = std::string(c.standard) == "DVB-S2";
        Receiver rx(parsed(station(c.standard, dvbs2 ? "QPSK 2/3" : "QPSK 3/4", cnAt(0), levelAt(0),
                                   std::to_string(c.nim).c_str(), events)),
                    c.nim);
        ASSERT_TRUE(WriteAgc2Ref(rx.driver, c.agc2Ref, rx.path));
        rx.tune(1'255'400, 250);
        // 500 ms puts the reads past the 200 ms lock and halfway between events: with the 1 s
        // advances, step i is read at i + 0.5 s, well inside the interval where event i holds.
        rx.time.advance(500ms);
        for (int i = 0; i < kSteps; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(rx.status().finalLock());
            const Measured m = measure(rx, dvbs2, 250);
            EXPECT_NEAR(m.cnDb, cnAt(i), stepDb(rx.stv0910, cnAt(i)) + 1e-9);
            // Below lowestAgc1Dbm the tuner's gain runs out and the AGC2 term carries the rest, so
            // the tolerance widens from 1 to 2 dB.
            EXPECT_NEAR(m.levelDbm, levelAt(i), levelAt(i) >= c.lowestAgc1Dbm ? 1 : 2);
            rx.time.advance(1s);
        }
    }
}

TEST(AcquisitionMeasurements, WhileSearchingTheNoiseIsThatOfNoSignal) {
    Receiver rx(qo100Station(), 5);
    rx.tune(1'257'000, 250);  // out of reach
    rx.time.advance(1s);
    const Measured m = measure(rx, true, 250);
    // With no signal found, the C/N conversion returns the table's first row, -3.0 dB.
    EXPECT_EQ(m.cnDb, -3.0);  // the table's first row
    EXPECT_EQ(m.tsBitrate, 0);
    EXPECT_NEAR(m.lockMs, 1000, 0.05);  // still counting
    EXPECT_LT(m.levelDbm, -90);
}

TEST(AcquisitionMeasurements, EventsTakeTheStationAwayAndBringItBack) {
    // The events are listed out of time order; the steps below show the station gone at 10 s and
    // back at 20 s, so they are applied by atSeconds, not by position.
    Receiver rx(parsed(station("DVB-S2", "QPSK 2/3", 8, -60, "5",
                               R"([{"atSeconds": 20, "present": true},
                                   {"atSeconds": 10, "present": false}])")),
                5);
    ASSERT_TRUE(WriteAgc2Ref(rx.driver, 56, rx.path));
    rx.tune(1'255'400, 250);
    struct Step {
        std::chrono::milliseconds at;
        bool locked;
    };
    // Back at 20 s but locked only after the 200 ms delay: not at 20.1 s, locked at 20.2 s.
    const Step steps[] = {{9'999ms, true},   {10'000ms, false}, {19'999ms, false},
                          {20'100ms, false}, {20'200ms, true},  {25'000ms, true}};
    auto elapsed = 0ms;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        rx.time.advance(step.at - elapsed);
        elapsed = step.at;
        const Status s = rx.status();
        EXPECT_EQ(s.finalLock(), step.locked);
        EXPECT_EQ(s.tsLock(), step.locked);
    }
    // The lock time counts from the search's start.
    const Measured m = measure(rx, true, 250);
    // 20.2 s: the lock that is timed is the one after the station came back, counted from the tune
    // at time 0.
    EXPECT_NEAR(m.lockMs, 20'200, 0.05);
    EXPECT_NEAR(m.cnDb, 8.0, 0.5);
}

TEST(AcquisitionMeasurements, CnStepBelowWhatTheFecNeedsMakesErrorsGrow) {
    struct Case {
        const char* what;
        int nim;
        const char* standard;
        const char* modcod;
        double lowCnDb;  // below what the FEC needs
    };
    const Case cases[] = {
        {"STV0910, DVB-S2 QPSK 2/3", 5, "DVB-S2", "QPSK 2/3", 2.0},
        {"STV0903, DVB-S 3/4", 1, "DVB-S", "QPSK 3/4", 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool dvbs2 = std::string(c.standard) == "DVB-S2";
        Receiver rx(
            parsed(station(c.standard, c.modcod, 9.0, -60, std::to_string(c.nim).c_str(),
                           R"([{"atSeconds": 30, "cnDb": )" + std::to_string(c.lowCnDb) + "}]")),
            c.nim);
        ASSERT_TRUE(WriteAgc2Ref(rx.driver, 87, rx.path));
        rx.tune(1'255'400, 250);
        // 29 s is one second before the C/N drops at 30 s, so the counters are still clean.
        rx.time.advance(29s);
        Measured m = measure(rx, dvbs2, 250);
        EXPECT_NEAR(m.cnDb, 9.0, 0.5);
        EXPECT_EQ(m.bitErrors, 0);
        EXPECT_EQ(m.viterbiPercent, 0);

        // 31 s is one second into the low C/N: the lock holds but errors appear.
        rx.time.advance(2s);
        m = measure(rx, dvbs2, 250);
        ASSERT_TRUE(rx.status().finalLock());  // still locked, but with errors
        EXPECT_NEAR(m.cnDb, c.lowCnDb, 0.5);
        EXPECT_GT(m.bitErrors, 0);
        EXPECT_GT(m.packetErrors, 0);
        // Viterbi errors show only on DVB-S; on DVB-S2 the percentage stays 0.
        EXPECT_EQ(m.viterbiPercent > 0, !dvbs2);

        rx.time.advance(1s);
        const Measured later = measure(rx, dvbs2, 250);
        // The bit error count keeps growing while the C/N stays low.
        EXPECT_GT(later.bitErrors, m.bitErrors);

        // Restarting counter 1 as the receiver's packet-rate mode does.
        ASSERT_TRUE(rx.driver.Write_register(rx.driver.DemodAddress, rx.at(0xF59B), 0xFF));
        std::int32_t bits = -1, packets = -1;
        ASSERT_TRUE(ReadErrorCounters(rx.driver, bits, packets, rx.path));
        EXPECT_EQ(bits, 0);
        EXPECT_GE(packets, later.packetErrors);
    }
}

TEST(AcquisitionSky, FadingScenarioFileScriptsTheStation) {
    std::string error;
    const auto scenario = sim::loadScenario(kScenarioDir + "/qo100-fading.json", error);
    ASSERT_TRUE(scenario) << error;
    const sim::SignalSpec& signal = scenario->boards.at(0).sky.at(0);
    struct Case {
        double seconds;
        bool present;
        double cnDb, levelDbm;
    };
    // Sampled at the scripted times: off at 10 s, back at 20 s, faded to 2 dB C/N and -62 dBm at
    // 35 s, restored at 40 s.
    const Case cases[] = {{0, true, 8, -55},
                          {10, false, 8, -55},
                          {20, true, 8, -55},
                          {35, true, 2, -62},
                          {40, true, 8, -55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // stateAt gives the signal's state at a time in seconds, after the events up to then are
        // applied.
        const sim::SignalState state = sim::stateAt(signal, c.seconds);
        EXPECT_EQ(state.present, c.present);
        EXPECT_EQ(state.cnDb, c.cnDb);
        EXPECT_EQ(state.levelDbm, c.levelDbm);
    }
}

TEST(AcquisitionSky, BadEventsAreNamedInTheError) {
    struct Case {
        const char* events;
        const char* message;
    };
    const Case cases[] = {
        {R"({})", "x.json: board.signals[0].events must be an array"},
        {R"([5])", "x.json: board.signals[0].events[0] must be an object"},
        {R"([{"present": false}])", "x.json: board.signals[0].events[0].atSeconds is missing"},
        {R"([{"atSeconds": -1, "present": false}])",
         "x.json: board.signals[0].events[0].atSeconds must be from 0"},
        {R"([{"atSeconds": 1, "present": false}, {"atSeconds": 2, "present": "no"}])",
         "x.json: board.signals[0].events[1].present must be true or false"},
        {R"([{"atSeconds": 1, "cnDb": 70}])",
         "x.json: board.signals[0].events[0].cnDb must be from -10 to 60"},
        {R"([{"atSeconds": 1, "levelDbm": 5}])",
         "x.json: board.signals[0].events[0].levelDbm must be from -120 to 0"},
        {R"([{"atSeconds": 1, "cn": 4}])",
         "x.json: board.signals[0].events[0].cn is not an event field"},
        {R"([{"atSeconds": 1}])", "x.json: board.signals[0].events[0] changes nothing"},
    };
    // Each bad events value is spliced into a valid signal; the error must begin with the JSON
    // path of the offending event field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        std::string error;
        const auto scenario =
            sim::parseScenario(std::string(R"({"board": {"model": "r2", "nim": "5", "signals": [
                {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
                 "modcod": 6, "events": )") +
                                   c.events + "}]}}",
                               "x.json", error);
        EXPECT_FALSE(scenario);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
    std::string error;
    // A signal level given as a string is refused with this exact message.
    EXPECT_FALSE(sim::parseScenario(R"({"board": {"model": "r2", "nim": "5", "signals": [
        {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2", "modcod": 6,
         "levelDbm": "loud"}]}})",
                                    "x.json", error));
    EXPECT_EQ(error, "x.json: board.signals[0].levelDbm must be a number");
}

// The transport stream channel B carries.

using Packets = std::vector<sim::TsPacket>;

// Pulls count consecutive packets from one synthetic multiplex at the given bitrate, each filled
// in place.
Packets synthetic(double bitrate, std::size_t count) {
    sim::SyntheticTs source(bitrate);
    Packets packets(count);
    for (sim::TsPacket& packet : packets) {
        source.next(packet.data());
    }
    return packets;
}

// The 13-bit PID: the low five bits of byte 1, then byte 2.
unsigned pidOf(const std::uint8_t* packet) {
    return ((packet[1] & 0x1Fu) << 8) | packet[2];
}

TEST(TsSource, CrcOfTheCheckString) {
    const std::string check = "123456789";
    // The CRC of "123456789" is the standard check value for the MPEG-2 CRC-32.
    EXPECT_EQ(sim::crc32Mpeg2(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()),
              0x0376E6E7u);
}

TEST(TsSource, SyntheticMultiplexParsesIntoItsProgramAndService) {
    const Packets packets = synthetic(330'000, 2000);
    auto tables = std::make_unique<stream::DvbTables>();
    for (const sim::TsPacket& packet : packets) {
        ASSERT_EQ(packet[0], 0x47);
        // Each packet goes through the receiver's own parser, which fills the tables checked
        // below.
        stream::DispatchTsPacket(*tables, packet);
    }
    EXPECT_EQ(tables->ProgramListCount, 1);
    EXPECT_EQ(tables->ProgramToPmtPid[1], 0x1000);
    const stream::PmtSection* pmt = tables->currentPmt(0x1000);
    ASSERT_NE(pmt, nullptr);
    EXPECT_EQ(pmt->PcrPid, 0x100);
    ASSERT_EQ(pmt->Streams.size(), 2u);
    EXPECT_EQ(pmt->Streams[0].StreamType, 0x1B);
    EXPECT_EQ(pmt->Streams[0].ElementaryPid, 0x100);
    EXPECT_EQ(pmt->Streams[1].StreamType, 0x03);
    EXPECT_EQ(pmt->Streams[1].ElementaryPid, 0x101);
    EXPECT_TRUE(tables->SdtDone);
    EXPECT_EQ(tables->serviceName(1), "QO-100 Test");
    EXPECT_EQ(tables->serviceProvider(1), "Kelvarione");
}

TEST(TsSource, SyntheticMultiplexSharesAndContinuity) {
    // 330 kbit/s for 10 s: 219.4 packets a second.
    constexpr double kRate = 330'000;
    // 330000 * 10 / 1504 = 2194 packets, 1504 being the bits in a 188-byte packet.
    const std::size_t count = static_cast<std::size_t>(kRate * 10 / 1504);
    const Packets packets = synthetic(kRate, count);
    std::map<unsigned, std::size_t> perPid;
    std::map<unsigned, int> lastCounter;
    for (const sim::TsPacket& packet : packets) {
        const unsigned pid = pidOf(packet.data());
        ++perPid[pid];
        // Null packets are counted but skipped for the continuity check.
        if (pid == 0x1FFF) {
            continue;
        }
        const int counter = packet[3] & 0x0F;
        if (lastCounter.count(pid) != 0) {
            // Each PID's 4-bit counter rises by one per packet and wraps from 15 to 0.
            EXPECT_EQ(counter, (lastCounter[pid] + 1) & 0x0F) << "PID " << pid;
        }
        lastCounter[pid] = counter;
    }
    struct Share {
        unsigned pid;
        double perSecond;
    };
    // The tables come at fixed rates a second; video takes 60 % and audio 10 % of the packet rate,
    // so 0.6 * 219.4 ≈ 131.6 video packets a second.
    const Share shares[] = {
        {0x0000, 10},
        {0x1000, 10},
        {0x0011, 2},
        {0x100, 0.6 * kRate / 1504},
        {0x101, 0.1 * kRate / 1504},
    };
    for (const Share& share : shares) {
        SCOPED_TRACE(share.pid);
        EXPECT_NEAR(static_cast<double>(perPid[share.pid]) / 10, share.perSecond, 0.5);
    }
    // Null packets fill the rest: more than a tenth of all packets.
    EXPECT_GT(perPid[0x1FFF], count / 10);
    // Six PIDs in all: the five shared above plus the null PID.
    EXPECT_EQ(perPid.size(), 6u);
}

TEST(TsSource, VideoAndAudioCarryPesHeadersAndTheirNames) {
    const Packets packets = synthetic(330'000, 500);
    struct Kind {
        unsigned pid;
        std::uint8_t streamId;
        const char* text;
    };
    for (const Kind kind :
         {Kind{0x100, 0xE0, "KELVARIONE VIDEO"}, Kind{0x101, 0xC0, "KELVARIONE AUDIO"}}) {
        SCOPED_TRACE(kind.text);
        int starts = 0;
        for (const sim::TsPacket& packet : packets) {
            if (pidOf(packet.data()) != kind.pid) {
                continue;
            }
            // Every payload on these PIDs carries the name text after the 4-byte header.
            const std::string payload(packet.begin() + 4, packet.end());
            EXPECT_NE(payload.find(kind.text), std::string::npos);
            // Bit 6 of byte 1 marks a payload unit start; only those packets begin with a PES
            // header.
            if ((packet[1] & 0x40) != 0) {
                ++starts;
                // An adaptation field (the PCR, on video) comes before the PES header.
                const std::size_t at = (packet[3] & 0x20) != 0 ? 5u + packet[4] : 4u;
                EXPECT_EQ(packet[at], 0x00);
                EXPECT_EQ(packet[at + 1], 0x00);
                EXPECT_EQ(packet[at + 2], 0x01);
                // 00 00 01 followed by the stream id: 0xE0 on video, 0xC0 on audio.
                EXPECT_EQ(packet[at + 3], kind.streamId);
            }
        }
        EXPECT_GT(starts, 1);
    }
}

// The default station, tuned and locked by the receiver's drivers, channel B open.
struct Streaming : Receiver {
    // Always NIM 5, with channel B opened through the rig's usb wrapper.
    Streaming(const sim::Scenario& scenario = sim::defaultScenario()) : Receiver(scenario, 5) {
        EXPECT_EQ(rig.usb.OpenDeviceB(1), d2xx::FT_OK);
    }

    // Everything channel B holds now.
    std::vector<std::uint8_t> drain() {
        // The buffer is sized to what channel B holds now and shrunk to what the read actually
        // delivered.
        std::vector<std::uint8_t> bytes(rig.board().channelB().queued());
        std::uint32_t got = 0;
        if (!bytes.empty()) {
            EXPECT_EQ(rig.library.Read(rig.usb.FtHandleB, bytes.data(),
                                       static_cast<std::uint32_t>(bytes.size()), got),
                      d2xx::FT_OK);
        }
        bytes.resize(got);
        return bytes;
    }

    // Advances the clock, then pump() delivers what that time produced; returns the queued byte
    // count without draining.
    std::size_t pumpAfter(std::chrono::milliseconds step) {
        time.advance(step);
        rig.library.pump();
        return rig.board().channelB().queued();
    }

    // Always the default scenario's first signal, even when this rig runs another scenario; the
    // file-stream tests keep the same frequency, symbol rate and MODCOD.
    double bitrate() const { return sim::tsBitrate(sim::defaultScenario().boards[0].sky[0]); }
};

TEST(TsPacing, NothingBeforeTheLockThenWholePacketsAtTheStationsRate) {
    Streaming rx;
    EXPECT_EQ(rx.pumpAfter(2s), 0u);  // not tuned
    rx.tune(1'255'000, 250);
    EXPECT_EQ(rx.pumpAfter(199ms), 0u);  // final lock at 200 ms
    EXPECT_EQ(rx.pumpAfter(1ms), 0u);
    // 1504 bits per 188-byte packet.
    const double packetsPerSecond = rx.bitrate() / 1504;
    std::size_t total = 0;
    auto since = 0ms;
    // Uneven steps down to 1 ms: both the per-step count and the running total must stay within
    // one packet of the rate, so no fraction of a packet is lost between steps.
    for (const auto step : {1ms, 10ms, 100ms, 37ms, 500ms, 1000ms, 2ms}) {
        since += step;
        SCOPED_TRACE(since.count());
        rx.pumpAfter(step);
        const std::vector<std::uint8_t> bytes = rx.drain();
        // Only whole packets, each starting with the 0x47 sync byte.
        ASSERT_EQ(bytes.size() % 188, 0u);
        for (std::size_t i = 0; i < bytes.size(); i += 188) {
            ASSERT_EQ(bytes[i], 0x47);
        }
        const double expected = packetsPerSecond * std::chrono::duration<double>(step).count();
        EXPECT_NEAR(static_cast<double>(bytes.size() / 188), expected, 1.0);
        total += bytes.size() / 188;
        EXPECT_NEAR(static_cast<double>(total),
                    packetsPerSecond * std::chrono::duration<double>(since).count(), 1.0);
    }
}

TEST(TsPacing, DeliveredBytesParseWithTheReceiversParser) {
    Streaming rx;
    rx.tune(1'255'000, 250);
    rx.pumpAfter(200ms);
    rx.pumpAfter(1s);
    const std::vector<std::uint8_t> bytes = rx.drain();
    ASSERT_GT(bytes.size(), 100u * 188);
    auto tables = std::make_unique<stream::DvbTables>();
    // i + 188 <= size stops before any partial tail.
    for (std::size_t i = 0; i + 188 <= bytes.size(); i += 188) {
        stream::DispatchTsPacket(*tables, std::span<const std::uint8_t, 188>(&bytes[i], 188));
    }
    EXPECT_EQ(tables->ProgramToPmtPid[1], 0x1000);
    ASSERT_NE(tables->currentPmt(0x1000), nullptr);
    EXPECT_EQ(tables->currentPmt(0x1000)->PcrPid, 0x100);
    EXPECT_EQ(tables->serviceName(1), "QO-100 Test");
}

TEST(TsPacing, ResetOrRetuneStopsTheStreamAndANewLockStartsItAgain) {
    Streaming rx;
    rx.tune(1'255'000, 250);
    rx.pumpAfter(300ms);
    ASSERT_GT(rx.drain().size(), 0u);

    // 0x1F at 0xF416 drops the lock, and with it the stream: nothing for two seconds.
    ASSERT_TRUE(rx.driver.Write_register(0xD2, rx.at(0xF416), 0x1F));
    EXPECT_EQ(rx.pumpAfter(2s), 0u);

    ASSERT_TRUE(WriteDemodMode(rx.driver, 0x15, rx.path));
    // The stream waits for the new lock 200 ms after this start, not for the old one.
    EXPECT_EQ(rx.pumpAfter(199ms), 0u);  // counted from the new lock, not the old one
    EXPECT_EQ(rx.pumpAfter(1ms), 0u);
    // A full second later, one second's worth of packets within one packet.
    EXPECT_NEAR(static_cast<double>(rx.pumpAfter(1s) / 188), rx.bitrate() / 1504, 1.0);
    rx.drain();

    std::uint32_t actual = 0;
    // Retuning 1.8 MHz away stops the stream just as a reset does.
    ASSERT_TRUE(SetStv6120Frequency(rx.driver, 0xC0, 1'256'800, actual));
    EXPECT_EQ(rx.pumpAfter(1s), 0u);
}

TEST(TsPacing, ClosedChannelBGetsNothing) {
    Streaming rx;
    rx.tune(1'255'000, 250);
    // With channel B closed, pumping delivers nothing to it.
    ASSERT_EQ(rx.rig.usb.CloseDeviceB(), d2xx::FT_OK);
    EXPECT_EQ(rx.pumpAfter(1s), 0u);
}

// The ofstream is a temporary that closes at the end of the statement, so the file is complete
// when the path is returned.
std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The file path is spliced into the JSON as raw text.
std::string stationWithStream(const std::string& file) {
    return R"({"board": {"model": "r2", "nim": "5", "signals": [{"frequencyKhz": 1255000,
        "symbolRateKs": 250, "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 8.0,
        "transportStream": ")" +
           file + R"("}]}})";
}

TEST(TsPacing, FileStreamLoops) {
    // Three packets on PIDs 0x10, 0x11, 0x12 and a partial packet left out.
    std::vector<std::uint8_t> bytes;
    for (unsigned pid = 0x10; pid < 0x13; ++pid) {
        sim::TsPacket packet{};
        // Every byte carries the PID value, so byte 100 also identifies the packet.
        packet.fill(static_cast<std::uint8_t>(pid));
        packet[0] = 0x47;
        packet[1] = 0;
        packet[2] = static_cast<std::uint8_t>(pid);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    // 100 bytes of 0x47 form a partial packet the source must leave out.
    bytes.insert(bytes.end(), 100, 0x47);
    const std::string path = writeFile("kv_file_stream_loops.ts", bytes);

    Streaming rx(parsed(stationWithStream(path)));
    rx.tune(1'255'000, 250);
    rx.pumpAfter(200ms);
    rx.pumpAfter(100ms);
    const std::vector<std::uint8_t> got = rx.drain();
    // 100 ms past the lock gives at least 7 packets, so the three-packet file has gone round more
    // than twice.
    ASSERT_GE(got.size(), 7u * 188);
    for (std::size_t i = 0; i < got.size() / 188; ++i) {
        // Packet i is the file's packet i mod 3; the partial tail never shows up between passes.
        ASSERT_EQ(pidOf(&got[i * 188]), 0x10 + i % 3) << i;
        EXPECT_EQ(got[i * 188 + 100], 0x10 + i % 3);
    }
    std::filesystem::remove(path);
}

// A file made at `bitsPerSecond`: PID 0x100 carries a PCR and a PES header (PTS 100 ms after
// the PCR) every tenth packet, PID 0x101 plain payloads in between.
std::vector<std::uint8_t> clockedFile(double bitsPerSecond, std::size_t packets) {
    std::vector<std::uint8_t> bytes;
    unsigned counter[2] = {0, 0};
    for (std::size_t i = 0; i < packets; ++i) {
        sim::TsPacket packet{};
        packet.fill(0xA5);
        // Every tenth packet (i = 0, 10, 20, ...) carries the clock on PID 0x100 with payload
        // start set; the others go to PID 0x101.
        const bool clock = i % 10 == 0;
        const unsigned pid = clock ? 0x100 : 0x101;
        packet[0] = 0x47;
        packet[1] = static_cast<std::uint8_t>((clock ? 0x40 : 0) | (pid >> 8));
        packet[2] = static_cast<std::uint8_t>(pid);
        // 0x30 marks adaptation field and payload, 0x10 payload only; each PID keeps its own
        // continuity counter.
        packet[3] =
            static_cast<std::uint8_t>((clock ? 0x30 : 0x10) | (counter[clock ? 0 : 1]++ & 15));
        if (clock) {
            // The PCR in 27 MHz ticks at the time the packet starts at bitsPerSecond, plus 1.4 s:
            // packet 10 at 323000 bit/s gives (1.4 + 15040 / 323000) * 27e6 ≈ 39.06 million.
            const auto pcr = static_cast<std::uint64_t>(
                (1.4 + static_cast<double>(i) * 1504 / bitsPerSecond) * 27e6);
            // base is the 90 kHz part and pcr % 300 the extension; the PTS is base + 9000, 100 ms
            // ahead.
            const std::uint64_t base = pcr / 300;
            const std::uint64_t pts = base + 9000;
            // An adaptation field of length 7 with flag 0x10 (PCR present), a 33-bit base over
            // five bytes with six reserved bits set and a 9-bit extension, then a PES start for
            // stream 0xE0 with a 5-byte PTS whose parts each end in a marker bit.
            const std::uint8_t head[] = {
                7,
                0x10,
                static_cast<std::uint8_t>(base >> 25),
                static_cast<std::uint8_t>(base >> 17),
                static_cast<std::uint8_t>(base >> 9),
                static_cast<std::uint8_t>(base >> 1),
                static_cast<std::uint8_t>(((base & 1) << 7) | 0x7E | ((pcr % 300) >> 8)),
                static_cast<std::uint8_t>(pcr % 300),
                0x00,
                0x00,
                0x01,
                0xE0,
                0x00,
                0x00,
                0x80,
                0x80,
                0x05,
                static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)),
                static_cast<std::uint8_t>(pts >> 22),
                static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1),
                static_cast<std::uint8_t>(pts >> 7),
                static_cast<std::uint8_t>(((pts << 1) & 0xFE) | 1)};
            // Written from byte 4, right after the header; the rest of the packet stays 0xA5.
            std::copy(std::begin(head), std::end(head), packet.begin() + 4);
        }
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

// Reads the PCR at the offsets clockedFile writes: the 33-bit base from bytes 6 to 10, the 9-bit
// extension from bit 0 of byte 10 and byte 11, as base * 300 + extension over 27 MHz.
double pcrSeconds(const std::uint8_t* p) {
    const std::uint64_t base = (std::uint64_t{p[6]} << 25) | (std::uint64_t{p[7]} << 17) |
                               (std::uint64_t{p[8]} << 9) | (std::uint64_t{p[9]} << 1) |
                               (p[10] >> 7);
    return static_cast<double>(base * 300 + (((p[10] & 1u) << 8) | p[11])) / 27e6;
}

// Decodes a 5-byte PES PTS, dropping the marker bits, into seconds at 90 kHz.
double ptsSeconds(const std::uint8_t* q) {
    const std::uint64_t value = (std::uint64_t{(q[0] >> 1) & 7u} << 30) |
                                (std::uint64_t{q[1]} << 22) | ((std::uint64_t{q[2]} >> 1) << 15) |
                                (std::uint64_t{q[3]} << 7) | (q[4] >> 1);
    return static_cast<double>(value) / 90000;
}

// What a player checks of a delivered stream whose packets went out at `channelRate`: every
// PCR is where the bytes before it put it, the PTS keeps its lead on the PCR, the continuity
// counters run on. Returns the share of null packets.
double expectRealTime(const std::vector<std::uint8_t>& bytes, double channelRate) {
    // At 2070000 bit/s one packet takes 1504 / 2070000 ≈ 0.727 ms.
    const double secondsPerPacket = 1504 / channelRate;
    std::optional<double> firstPcr;
    double firstAt = 0;
    std::map<unsigned, int> lastCounter;
    std::size_t nulls = 0;
    std::size_t pcrs = 0;
    for (std::size_t i = 0; i + 188 <= bytes.size(); i += 188) {
        const std::uint8_t* p = &bytes[i];
        EXPECT_EQ(p[0], 0x47);
        const unsigned pid = pidOf(p);
        if (pid == 0x1FFF) {
            ++nulls;
            continue;
        }
        const int counter = p[3] & 0x0F;
        if (lastCounter.count(pid) != 0) {
            EXPECT_EQ(counter, (lastCounter[pid] + 1) & 0x0F) << "PID " << pid << " at " << i / 188;
        }
        lastCounter[pid] = counter;
        // Only packets with an adaptation field whose PCR flag is set are timed.
        if ((p[3] & 0x20) != 0 && (p[5] & 0x10) != 0) {
            // The packet's place in the delivered bytes, in seconds of channel time.
            const double at = static_cast<double>(i / 188) * secondsPerPacket;
            const double pcr = pcrSeconds(p);
            if (!firstPcr) {
                firstPcr = pcr;
                firstAt = at;
            }
            ++pcrs;
            // Within two packet times of the channel.
            EXPECT_NEAR(pcr - *firstPcr, at - firstAt, 2 * secondsPerPacket)
                << "packet " << i / 188;
            // The PTS starts after the 4 header bytes, the 8 adaptation bytes and the 9 PES bytes
            // before it; its lead over the PCR must stay 0.1 s within two 90 kHz ticks.
            EXPECT_NEAR(ptsSeconds(p + 4 + 8 + 9) - pcr, 0.1, 2.0 / 90000) << "packet " << i / 188;
        }
    }
    EXPECT_GT(pcrs, 10u);
    // The null share among all whole packets delivered.
    return static_cast<double>(nulls) / static_cast<double>(bytes.size() / 188);
}

TEST(TsPacing, AFileKeepsItsOwnClockAndNullPacketsFillTheChannel) {
    struct Case {
        double fileRate;
        double channelRate;
    };
    // The default station's file on the DVB-S signal, and a 0.8 Mbit/s file on 1.3 Mbit/s.
    for (const Case c : {Case{323'000, 2'070'000}, Case{800'000, 1'300'000}}) {
        SCOPED_TRACE(c.fileRate);
        // 1.5 s a pass: the run below goes round it three times.
        const std::size_t packets = static_cast<std::size_t>(c.fileRate * 1.5 / 1504) / 10 * 10 + 3;
        const std::string path = writeFile("kv_clocked.ts", clockedFile(c.fileRate, packets));
        std::string error;
        // Opened at the channel rate; the delivered stream is checked below for the file's own PCR
        // timing and for null packets filling the gap.
        const auto source = sim::FileTs::open(path, error, c.channelRate);
        ASSERT_TRUE(source) << error;
        EXPECT_NEAR(source->passSeconds(), static_cast<double>(packets) * 1504 / c.fileRate, 1e-6);
        // Five seconds of channel time, about three passes of the file.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.channelRate * 5 / 1504) * 188);
        for (std::size_t i = 0; i < bytes.size(); i += 188) {
            source->next(&bytes[i]);
        }
        // Expected null share 1 - file rate / channel rate: 1 - 323000 / 2070000 ≈ 0.844.
        EXPECT_NEAR(expectRealTime(bytes, c.channelRate), 1 - c.fileRate / c.channelRate, 0.01);
        std::filesystem::remove(path);
    }
}

TEST(TsPacing, AFileFasterThanTheChannelOrWithoutAClockGoesOutBackToBack) {
    const std::vector<std::uint8_t> fast = clockedFile(4'000'000, 503);
    std::vector<std::uint8_t> plain = fast;
    for (std::size_t i = 0; i < plain.size(); i += 188) {
        // The mask keeps the payload bit and the counter and clears bit 5, the adaptation field
        // flag.
        plain[i + 3] &= 0x1F;  // no adaptation field: no PCR
    }
    for (const auto& file : {fast, plain}) {
        const std::string path = writeFile("kv_unpaced.ts", file);
        std::string error;
        const auto source = sim::FileTs::open(path, error, 2'000'000);
        ASSERT_TRUE(source) << error;
        std::vector<std::uint8_t> bytes(file.size());
        for (std::size_t i = 0; i < bytes.size(); i += 188) {
            source->next(&bytes[i]);
        }
        // Byte for byte the same as the file: no nulls inserted and nothing reordered.
        EXPECT_TRUE(bytes == file);
        std::filesystem::remove(path);
    }
}

TEST(TsPacing, TheStationsFileRunsOnItsOwnClockOnTheWire) {
    // A quarter of the station's rate, so nulls should fill about 75 % of the channel.
    const double fileRate = sim::tsBitrate(sim::defaultScenario().boards[0].sky[0]) / 4;
    // About one second of packets, rounded down to tens plus 7.
    const std::size_t packets = static_cast<std::size_t>(fileRate / 1504) / 10 * 10 + 7;
    const std::string path = writeFile("kv_station_clocked.ts", clockedFile(fileRate, packets));
    Streaming station(parsed(stationWithStream(path)));
    station.tune(1'255'000, 250);
    // Past the 200 ms lock before collecting.
    station.pumpAfter(200ms);
    std::vector<std::uint8_t> bytes;
    // Three seconds in 100 ms steps, drained at each step and gathered.
    for (int i = 0; i < 30; ++i) {
        station.pumpAfter(100ms);
        const std::vector<std::uint8_t> more = station.drain();
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    ASSERT_GT(bytes.size(), 200u * 188);
    EXPECT_NEAR(expectRealTime(bytes, station.bitrate()), 0.75, 0.02);
    std::filesystem::remove(path);
}

TEST(TsPacing, UnusableStreamFilesAreScenarioErrorsNamingTheFile) {
    const std::string shortFile = writeFile("kv_short.ts", std::vector<std::uint8_t>(100, 0x47));
    const std::string noSync = writeFile("kv_nosync.ts", std::vector<std::uint8_t>(376, 0x00));
    // A path that is never written, for the "cannot be opened" case.
    const std::string missing =
        (std::filesystem::temp_directory_path() / "kv_no_such_file.ts").string();
    struct Case {
        std::string file;
        std::string why;
    };
    const Case cases[] = {
        {missing, "cannot be opened"},
        {shortFile, "no whole 188-byte packet"},
        {noSync, "sync byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        EXPECT_FALSE(sim::parseScenario(stationWithStream(c.file), "test", error));
        // The message names the field, the file path and the reason.
        EXPECT_NE(error.find("board.signals[0].transportStream"), std::string::npos) << error;
        EXPECT_NE(error.find(c.file), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    std::string error;
    // transportStream given as a number is refused with a message naming the field.
    EXPECT_FALSE(sim::parseScenario(
        R"({"board": {"model": "r2", "signals": [{"frequencyKhz": 1255000, "symbolRateKs": 250,
            "standard": "DVB-S2", "modcod": 6, "transportStream": 5}]}})",
        "test", error));
    EXPECT_NE(error.find("transportStream"), std::string::npos) << error;
    std::filesystem::remove(shortFile);
    std::filesystem::remove(noSync);
}

TEST(TsPacing, PacingThreadDeliversOnTheSteadyClock) {
    // With manualTime false the library's pacing thread runs on the steady clock, so this test
    // takes real time.
    Receiver rx(sim::defaultScenario(), 5, false);
    ASSERT_EQ(rx.rig.usb.OpenDeviceB(1), d2xx::FT_OK);
    rx.tune(1'255'000, 250);
    // Locks after 200 ms; the thread then hands over about 27 kB a second.
    std::uint8_t buffer[1316];
    std::uint32_t got = 0;
    // A 10000 ms read timeout leaves room for the 200 ms lock and the 1316 bytes (seven packets,
    // about 50 ms at 27 kB a second); the read must return all of them.
    rx.rig.library.SetTimeouts(rx.rig.usb.FtHandleB, 10'000, 0);
    ASSERT_EQ(rx.rig.library.Read(rx.rig.usb.FtHandleB, buffer, sizeof buffer, got), d2xx::FT_OK);
    ASSERT_EQ(got, sizeof buffer);
    EXPECT_EQ(buffer[0], 0x47);
    EXPECT_EQ(buffer[188], 0x47);
}

}  // namespace
