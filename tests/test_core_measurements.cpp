// The measurements the receiver core decides from its own tick's readings: the C/N and RF level a
// simulated chip gives, and the values the core carries from one tick to the next (the C/N that
// stands in for a failed reading, the C/N gauge's range), without a window.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "boardlink/stv09xx_regs.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/receiver_core.h"
#include "sim/signal_measurements.h"
#include "sim/sim_library.h"
#include "sim/sim_time.h"
#include "tests/inline_core.h"
#include "tests/sim_fixture.h"

namespace {

namespace reg = boardlink::reg;
using receiver::ReceiverCore;
using receiver::TickStep;

// A NIM's demodulator path.
struct Nim {
    const char* type;
    std::uint8_t nimType;
    std::uint8_t demod;
    std::uint16_t pathOffset;
    sim::ChipKind demodKind;
    sim::ChipKind tunerKind;
};
const Nim kStv0903{"1", 1, 0xD0, 0, sim::ChipKind::Stv0903, sim::ChipKind::Stv6110};
const Nim kStv0910{"5", 5, 0xD2, 512, sim::ChipKind::Stv0910, sim::ChipKind::Stv6120};

// The core inline on a simulated NIM whose search was never started, so the measurement
// registers hold what the test writes; the simulator's clock stands still.
struct CoreOnNim : kvtest::InlineCore {
    explicit CoreOnNim(const Nim& n) : InlineCore(n.type, n.demod), nim(n) {}

    void put(std::uint16_t path1Address, std::uint16_t word) {
        const auto address = static_cast<std::uint16_t>(path1Address - nim.pathOffset);
        chip->setReg(address, static_cast<std::uint8_t>(word >> 8));
        chip->setReg(static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(word));
    }
    // The chip's noise estimators at this C/N, for the standard the request measures.
    void setCn(double cnDb, bool s2, std::uint8_t agc2Ref) {
        chip->setReg(static_cast<std::uint16_t>(reg::AGC2REF - nim.pathOffset), agc2Ref);
        const auto standard = s2 ? sim::DvbStandard::DvbS2 : sim::DvbStandard::DvbS;
        const std::uint16_t word = sim::noiseWord(nim.demodKind, standard, agc2Ref, cnDb);
        if (s2) {
            put(reg::NNOSPLHT1, word);
        } else {
            put(reg::NOSDATAT1, word);
            put(reg::NNOSDATAT1, word);
        }
    }
    // The AGC integrators with this level at the NIM's input (250 kS/s).
    sim::LevelWords setLevel(double levelDbm, std::uint8_t agc2Ref) {
        const sim::LevelWords words =
            sim::levelWords(sim::frontEndOf(nim.demodKind, nim.tunerKind), levelDbm, 250, agc2Ref,
                            nim.demodKind == sim::ChipKind::Stv0910 ? 135e6 : 60e6);
        put(reg::AGCIQIN1, words.agc1);
        put(reg::AGC2I1, words.agc2);
        return words;
    }
    // What the window would ask for; the standard chosen by hand, since nothing is locked.
    receiver::TickRequest request(bool s2, std::uint8_t agc2Ref) const {
        receiver::TickRequest q;
        q.nimType = nim.nimType;
        q.demodAddress = nim.demod;
        q.pathOffset = nim.pathOffset;
        q.symbolRateKs = 250;
        q.symbolRateSps = 250'000;
        q.agc2Ref = agc2Ref;
        q.dvbModeIndex = s2 ? 1 : 0;
        q.readPowerIq = false;
        q.readErrorCounters = false;
        return q;
    }
    // One tick at this C/N.
    receiver::TickReadings tickAt(double cnDb, bool s2 = true, std::uint8_t agc2Ref = 56) {
        setCn(cnDb, s2, agc2Ref);
        return core.measure(request(s2, agc2Ref));
    }

    Nim nim;
};

// The receiver's C/N tables and the simulator's chip model are written apart: the C/N published
// is the table row at or below the chip's word, within one step of the table (0.1 dB on the
// STV0910 below 15 dB, 0.5 dB on the STV0903); the level within the AGC1 table's 1 dB.
TEST(CoreMeasurements, ATickPublishesTheCnAndLevelTheChipGives) {
    struct Case {
        const char* what;
        Nim nim;
        bool s2;
        std::uint8_t agc2Ref;
        std::uint8_t modcodType;
        double cnDb;
        double levelDbm;
        double stepDb;
        // The C/N shown: the STV0903's DVB-S2 reading at reference 87 is corrected, by the
        // request's MODCOD (APSK from 18 up) or else its symbol rate (below 1 MS/s).
        double shownDb;
    } const cases[] = {
        {"STV0903 DVB-S2", kStv0903, true, 56, 6, 6.0, -50, 0.5, 6.0},
        {"STV0903 DVB-S2 at 87, low rate", kStv0903, true, 87, 6, 11.0, -45, 0.5, 11.0 / 1.07},
        {"STV0903 DVB-S2 at 87, APSK", kStv0903, true, 87, 18, 11.0, -45, 0.5, 11.0 / 1.2},
        {"STV0903 DVB-S", kStv0903, false, 87, 0, 9.0, -45, 0.5, 9.0},
        {"STV0910 DVB-S2", kStv0910, true, 56, 6, 8.0, -60, 0.1, 8.0},
        {"STV0910 DVB-S", kStv0910, false, 56, 0, 12.3, -40, 0.1, 12.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoreOnNim rig(c.nim);
        const sim::LevelWords words = rig.setLevel(c.levelDbm, c.agc2Ref);
        ASSERT_GT(words.agc1, 10) << "the AGC1 regulates alone";
        receiver::TickRequest q = rig.request(c.s2, c.agc2Ref);
        q.modcodType = c.modcodType;
        rig.setCn(c.cnDb, c.s2, c.agc2Ref);
        const receiver::TickReadings r = rig.core.measure(q);

        ASSERT_TRUE(r.ok(TickStep::CarrierToNoise));
        const receiver::CnDisplay& cn = r.measured.cn;
        EXPECT_TRUE(cn.measured);
        EXPECT_NEAR(cn.cnrTenths, c.shownDb * 10, c.stepDb * 10 + 1);
        EXPECT_NEAR(cn.gaugeDb, cn.cnrTenths / 10.0, 0.5);
        EXPECT_FALSE(cn.text.isEmpty());
        // What the core keeps is what it published.
        EXPECT_EQ(rig.core.keptMeasurements().CnrTenths, cn.cnrTenths);

        ASSERT_TRUE(r.has(TickStep::RfLevel));
        EXPECT_NEAR(r.measured.rfLevel.levelDbm, c.levelDbm, 1);
    }
}

// A reading that fails leaves the C/N of the last good one, which only the core holds: the
// request carries nothing of it.
TEST(CoreMeasurements, AFailedReadingKeepsTheCoresLastCn) {
    for (const Nim& nim : {kStv0903, kStv0910}) {
        SCOPED_TRACE(nim.type);
        CoreOnNim rig(nim);
        const receiver::TickReadings first = rig.tickAt(8.0);
        ASSERT_TRUE(first.measured.cn.measured);
        ASSERT_GT(first.measured.cn.cnrTenths, 0);

        sim::I2cBus& bus = rig.library.board(0).bus();
        bus.nackFrom(nim.demod, bus.deviceTransactions(nim.demod));
        const receiver::TickReadings failed = rig.tickAt(3.0);
        ASSERT_FALSE(failed.ok(TickStep::CarrierToNoise));
        EXPECT_FALSE(failed.measured.cn.measured);
        EXPECT_EQ(failed.measured.cn.cnrTenths, first.measured.cn.cnrTenths);
        EXPECT_EQ(rig.core.keptMeasurements().CnrTenths, first.measured.cn.cnrTenths);
    }
}

// The C/N gauge's range holds between 15.0 and 16.0 dB, so a tick there shows the range the
// ticks before it left on the core; a range chosen by hand is where the next tick starts.
TEST(CoreMeasurements, TheGaugeRangeCarriesFromTickToTick) {
    CoreOnNim rig(kStv0910);
    const double between = 15.5;
    {
        const receiver::TickReadings r = rig.tickAt(between);
        ASSERT_GE(r.measured.cn.cnrTenths, 150);
        ASSERT_LT(r.measured.cn.cnrTenths, 160);
        EXPECT_EQ(r.measured.cn.gaugeMaxDb, 45) << "the range the gauge starts with";
    }
    struct Step {
        double cnDb;
        double maxDb;
    } const steps[] = {{12.0, 15}, {between, 15}, {between, 15}, {17.0, 45}, {between, 45}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cnDb);
        const receiver::TickReadings r = rig.tickAt(s.cnDb);
        EXPECT_EQ(r.measured.cn.gaugeMaxDb, s.maxDb);
        EXPECT_EQ(rig.core.keptMeasurements().CnGaugeMaxDb, s.maxDb);
        EXPECT_TRUE(rig.core.cnRangeCurrent(r.measured));
    }

    // Chosen by hand: shown once the core has it, and a tick decided before it is not current.
    const receiver::TickReadings before = rig.tickAt(between);
    int shown = 0;
    rig.core.chooseCnRange(15, [&shown] { ++shown; });
    EXPECT_EQ(shown, 0) << "shown when the window takes the core's results";
    for (const auto& show : rig.core.takeResults()) {
        show();
    }
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(rig.core.cnRangeCurrent(before.measured));
    const receiver::TickReadings after = rig.tickAt(between);
    EXPECT_EQ(after.measured.cn.gaugeMaxDb, 15);
    EXPECT_TRUE(rig.core.cnRangeCurrent(after.measured));
}

}  // namespace
