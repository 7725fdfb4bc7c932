/*
 * Checks the generated register-field descriptors against the STV0910 and STV0903 register tables,
 * then runs ReadField and UpdateField on a simulated STV0910 board. A field carries an Address, a
 * Mask, a Shift and a Path flag, and fieldAddress moves a path-flagged address by a path offset.
 * ReadField and UpdateField read the register through the driver and extract or merge the masked
 * bits, and UpdateField then writes the register back. DualPath gives each case a freshly started
 * board, so register contents and the chip's write log start from a known state.
 */
#include <gtest/gtest.h>

#include "boardlink/register_fields.h"
#include "tests/sim_fixture.h"

using namespace boardlink;
using kvtest::nimScenario;
using kvtest::SimRig;

namespace {

// A started simulated STV0910 board: the one NIM with a second path.
struct DualPath {
    DualPath() : rig(nimScenario("5")), driver(rig.i2c) {
        EXPECT_TRUE(rig.start());
        // The driver and the chip model are both taken at address 0xD2, so reads and writes made
        // through the driver land on the model the cases inspect.
        driver.DemodAddress = 0xD2;
        chip = rig.board().chip(0xD2);
    }
    SimRig rig;
    Stv09xxDriver driver;
    sim::ChipModel* chip;
};

// The generated fields sit on the registers the chips' tables name, and only a register the
// STV0910 has on both paths moves with the path offset.
TEST(RegisterFields, FieldsNameTheirRegisters) {
    const struct {
        Field field;
        const char* path1;  // the STV0910's name (the STV0903's where it has none)
        const char* path2;  // nullptr: a fixed register
    } cases[] = {
        {fld::CARCFG_LOOP_ON, "P1_CARCFG", "P2_CARCFG"},
        {fld::TSCFGH_RESET, "P1_TSCFGH", "P2_TSCFGH"},
        {fld::CFR2CFR1_BETA, "P1_CFR2CFR1", "P2_CFR2CFR1"},
        {fld::CAR3CFG_CARRIER23_MODE, "P2_CAR3CFG", nullptr},
        {fld::TSTRES0_LDPC_RESET, "TSTRES0", nullptr},
        {fld::BCHERR_COUNT, "BCHERR", nullptr},
        {fld::MID_CHIP_IDENT, "MID", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path1);
        const char* name = registerName(Stv0910RegisterTable(), c.field.Address);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.path1);
        // The Path flag must be set exactly for the rows with a path-2 name, so fixed registers
        // such as TSTRES0 or MID are never moved by an offset.
        EXPECT_EQ(c.field.Path, c.path2 != nullptr);
        if (c.path2 != nullptr) {
            EXPECT_STREQ(registerName(Stv0910RegisterTable(), fieldAddress(c.field, 512)), c.path2);
        }
    }
    EXPECT_STREQ(registerName(Stv0903RegisterTable(), fld::AGCRF1CFG_OPEN_DRAIN.Address),
                 "AGCRF1CFG");
    EXPECT_FALSE(fld::AGCRF1CFG_OPEN_DRAIN.Path);
}

TEST(RegisterFields, ReadAndUpdateOnEitherPath) {
    // Each row seeds the register, reads the field, updates it and expects the whole register to
    // become after: 0x2D with 3 in the top two bits gives 0xED, and 0xC1 with 1 there gives 0x41.
    // A path-2 row is reached 0x200 below path 1 (0xF204 against 0xF404), while the fixed CAR3CFG
    // stays at 0xF292 even with offset 512.
    const struct {
        const char* what;
        Field field;
        std::uint16_t pathOffset;
        std::uint16_t address;  // where the field's register is reached
        std::uint8_t before;
        unsigned value;
        std::uint8_t after;
    } cases[] = {
        {"top bits, path 1", fld::AGC1CFG_DC_OFFSET, 0, 0xF404, 0x2D, 3, 0xED},
        {"top bits, path 2", fld::AGC1CFG_DC_OFFSET, 512, 0xF204, 0xC1, 1, 0x41},
        {"one bit set", fld::CARCFG_LOOP_ON, 512, 0xF238, 0xF3, 1, 0xF7},
        {"one bit cleared", fld::CARCFG_LOOP_ON, 0, 0xF438, 0xFF, 0, 0xFB},
        {"middle bits", fld::IQCONST_MODE, 512, 0xF200, 0x9F, 2, 0xDF},
        {"value cut to the width", fld::AGC2O_COEF, 0, 0xF42C, 0x58, 9, 0x59},
        {"fixed register ignores the offset", fld::CAR3CFG_CARRIER23_MODE, 512, 0xF292, 0x1A, 2,
         0x9A},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DualPath n;
        const auto other = static_cast<std::uint16_t>(c.address ^ 0x0200);
        n.chip->setReg(c.address, c.before);
        n.chip->setReg(other, 0x00);

        // 0xEE is a sentinel, so the check fails if ReadField reports success without storing the
        // field.
        std::uint8_t read = 0xEE;
        ASSERT_TRUE(ReadField(n.driver, c.field, read, c.pathOffset));
        EXPECT_EQ(read, fieldOf(c.before, c.field));

        // The log is cleared so the size check counts only UpdateField's writes: a single write to
        // the field's register and none for the untouched bits.
        n.chip->clearWrites();
        ASSERT_TRUE(UpdateField(n.driver, c.field, c.value, c.pathOffset));
        EXPECT_EQ(n.chip->reg(c.address), c.after);
        EXPECT_EQ(n.chip->reg(other), 0x00);  // the other path is left alone
        ASSERT_EQ(n.chip->writes().size(), 1u);
        EXPECT_EQ(n.chip->writes()[0].address, c.address);

        ASSERT_TRUE(ReadField(n.driver, c.field, read, c.pathOffset));
        EXPECT_EQ(read, c.value & (c.field.Mask >> c.field.Shift));
    }
}

TEST(RegisterFields, TheDriversPathOffsetByDefault) {
    DualPath n;
    // With no explicit offset the driver's DemodPathOffset is used, so value 2 of
    // AGC1CFG_AMPLITUDE lands at 0xF204 as 0x20 and 0xF404 stays zero.
    n.driver.DemodPathOffset = 512;
    n.chip->setReg(0xF404, 0x00);
    n.chip->setReg(0xF204, 0x00);
    ASSERT_TRUE(UpdateField(n.driver, fld::AGC1CFG_AMPLITUDE, 2));
    EXPECT_EQ(n.chip->reg(0xF204), 0x20);
    EXPECT_EQ(n.chip->reg(0xF404), 0x00);
    std::uint8_t value = 0;
    ASSERT_TRUE(ReadField(n.driver, fld::AGC1CFG_AMPLITUDE, value));
    EXPECT_EQ(value, 2);
}

TEST(RegisterFields, UnchangedValueWrittenOnlyWhenAskedTo) {
    // 0xF404 holds 0x30, which already encodes 3 in this field (as 0x20 encodes 2), so IfChanged
    // skips the write while Always still makes one; both then write 1 as 0x10.
    for (const FieldWrite when : {FieldWrite::Always, FieldWrite::IfChanged}) {
        DualPath n;
        n.chip->setReg(0xF404, 0x30);
        n.chip->clearWrites();
        ASSERT_TRUE(UpdateField(n.driver, fld::AGC1CFG_AMPLITUDE, 3, 0, when));
        EXPECT_EQ(n.chip->writes().size(), when == FieldWrite::Always ? 1u : 0u);
        ASSERT_TRUE(UpdateField(n.driver, fld::AGC1CFG_AMPLITUDE, 1, 0, when));
        EXPECT_EQ(n.chip->reg(0xF404), 0x10);
    }
}

TEST(RegisterFields, NothingWrittenAfterAFailedRead) {
    DualPath n;
    n.chip->setReg(0xF238, 0x00);
    // With CARCFG's path-2 register refusing reads, ReadField fails and leaves value at 0x5A, and
    // UpdateField fails without writing because it has no current register to merge into.
    n.chip->refuseReadsAt(0xF238);
    n.chip->clearWrites();
    std::uint8_t value = 0x5A;
    EXPECT_FALSE(ReadField(n.driver, fld::CARCFG_ALGO, value, 512));
    EXPECT_EQ(value, 0x5A);
    EXPECT_FALSE(UpdateField(n.driver, fld::CARCFG_ALGO, 2, 512));
    EXPECT_TRUE(n.chip->writes().empty());
    EXPECT_EQ(n.chip->reg(0xF238), 0x00);
}

}  // namespace
