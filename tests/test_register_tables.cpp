/*
 * Checks the register tables and init write sequences that boardlink exposes for three chips. Each
 * chip is bundled with a label into a Chip, so every test can loop over the same data. The table
 * tests check sizes, end rows, uniqueness, the 0xF000 floor, that no row is read-only, where
 * addresses drop, and for kStv0910 the pattern of common, P1_ and P2_ rows and the address offset
 * between the two paths. The sequence tests check sizes, chosen 1-based steps, the step ranges of
 * each path, and that every write hits a table register once and in table order. The helpers
 * resolve names through boardlink::registerName and turn 1-based step numbers into span indexes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "boardlink/register_tables.h"

using boardlink::RegisterContent;
using boardlink::RegisterWrite;

namespace {

// Pairs a label, used only in failure messages, with one chip's register table and init sequence
// as read-only spans.
struct Chip {
    const char* label;
    std::span<const RegisterContent> table;
    std::span<const RegisterWrite> sequence;
};

const Chip kStv0903{"STV0903", boardlink::Stv0903RegisterTable(), boardlink::Stv0903InitSequence()};
const Chip kStv0913{"STV0913", boardlink::Stv0913RegisterTable(), boardlink::Stv0913InitSequence()};
const Chip kStv0910{"STV0910", boardlink::Stv0910RegisterTable(), boardlink::Stv0910InitSequence()};
// kChips holds copies of the three Chip values, so loops over it see the same table and sequence
// data as the named constants.
const Chip kChips[] = {kStv0903, kStv0913, kStv0910};

// Expected name and address of one table row, used for end-row and spot checks.
struct Row {
    const char* name;
    std::uint16_t address;
};

// One expected write: its 1-based position in a sequence, the name the table gives its address,
// and the address and value written there.
struct Step {
    int step;  // 1-based
    const char* name;
    std::uint16_t address;
    std::uint8_t value;
};

// A null result from registerName becomes "(none)", so an unknown address can be compared and
// printed as a std::string without building one from a null pointer.
std::string nameAt(const Chip& chip, std::uint16_t address) {
    const char* name = boardlink::registerName(chip.table, address);
    return name ? name : "(none)";
}

// Turns a 1-based step into a 0-based span index; std::span indexing does no bound check, so the
// step must lie in 1..size.
std::string stepName(const Chip& chip, int step) {
    return nameAt(chip, chip.sequence[step - 1].Address);
}

// Linear search for the table position of an address, returning -1 when it is absent; since
// addresses are checked to be unique, the first match is the only one.
int tableIndex(const Chip& chip, std::uint16_t address) {
    for (std::size_t i = 0; i < chip.table.size(); ++i) {
        if (chip.table[i].Address == address) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// rfind starting at position 0 can only match at index 0, so this is a starts-with test;
// "P1_ACRDIV" with "P1_" gives 0, "XP1_" gives npos.
bool hasPrefix(const std::string& name, const char* prefix) {
    return name.rfind(prefix, 0) == 0;
}

// For each expected step it checks the address, the value, and the name the table gives that
// address; ASSERT_LE returns from this helper before a step past the end is used as an index.
void expectSteps(const Chip& chip, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        ASSERT_LE(s.step, static_cast<int>(chip.sequence.size())) << chip.label;
        const RegisterWrite& w = chip.sequence[s.step - 1];
        EXPECT_EQ(w.Address, s.address) << chip.label << " step " << s.step << " " << s.name;
        EXPECT_EQ(w.Value, s.value) << chip.label << " step " << s.step << " " << s.name;
        EXPECT_EQ(nameAt(chip, w.Address), s.name) << chip.label << " step " << s.step;
    }
}

// MODCODLSTn at 0xF4B0 + n: `first` is written at `step`, the rest follow.
std::vector<Step> modcodSteps(int step, int first, std::uint8_t (*value)(int)) {
    // Indexed by n from 0 to 15, with the last six using hex digits A to F, so kNames[n] is the
    // register at 0xF4B0 + n.
    static const char* const kNames[] = {"MODCODLST0", "MODCODLST1", "MODCODLST2", "MODCODLST3",
                                         "MODCODLST4", "MODCODLST5", "MODCODLST6", "MODCODLST7",
                                         "MODCODLST8", "MODCODLST9", "MODCODLSTA", "MODCODLSTB",
                                         "MODCODLSTC", "MODCODLSTD", "MODCODLSTE", "MODCODLSTF"};
    std::vector<Step> steps;
    // Steps are consecutive from `step`; modcodSteps(136, 1, ...) yields MODCODLST1 at step 136
    // (0xF4B1) up to MODCODLSTF at step 150 (0xF4BF), 15 steps in all.
    for (int n = first; n < 16; ++n) {
        steps.push_back(
            {step + n - first, kNames[n], static_cast<std::uint16_t>(0xF4B0 + n), value(n)});
    }
    return steps;
}

}  // namespace

// Checks each table's size, then its leading rows against `first` and its trailing rows against
// `last`, with the tail counted back from the end.
TEST(RegisterTables, SizesAndEndRows) {
    const struct {
        const Chip& chip;
        std::size_t size;
        std::vector<Row> first;
        std::vector<Row> last;
    } cases[] = {
        {kStv0903, 405, {{"MID", 0xF100}, {"DACR1", 0xF113}}, {{"TSTDISRX", 0xFF67}}},
        {kStv0913,
         408,
         {{"MID", 0xF100}, {"DID", 0xF101}},
         {{"TSTRES0", 0xFF11}, {"TCTL4", 0xFF48}}},
        {kStv0910, 960, {{"MID", 0xF100}, {"DID", 0xF101}}, {{"TSTTSRS", 0xFF6D}}},
    };
    for (const auto& c : cases) {
        // ASSERT stops the test on a wrong size, so the head and tail indexes below cannot run
        // past the table.
        ASSERT_EQ(c.chip.table.size(), c.size) << c.chip.label;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_STREQ(c.chip.table[i].Name, c.first[i].name) << c.chip.label;
            EXPECT_EQ(c.chip.table[i].Address, c.first[i].address) << c.chip.label;
        }
        // Index of the first expected tail row; for kStv0913 this is 408 - 2 = 406, so TSTRES0
        // must be row 406 and TCTL4 row 407.
        const std::size_t tail = c.size - c.last.size();
        for (std::size_t i = 0; i < c.last.size(); ++i) {
            EXPECT_STREQ(c.chip.table[tail + i].Name, c.last[i].name) << c.chip.label;
            EXPECT_EQ(c.chip.table[tail + i].Address, c.last[i].address) << c.chip.label;
        }
    }
}

TEST(RegisterTables, EachNameAndAddressOnceAndWritable) {
    for (const Chip& chip : kChips) {
        std::set<std::uint16_t> addresses;
        std::set<std::string> names;
        for (const RegisterContent& entry : chip.table) {
            // set::insert reports a repeat through .second == false, so a duplicate address or
            // name fails with that row's name in the message.
            EXPECT_TRUE(addresses.insert(entry.Address).second) << chip.label << " " << entry.Name;
            EXPECT_TRUE(names.insert(entry.Name).second) << chip.label << " " << entry.Name;
            EXPECT_GE(entry.Address, 0xF000) << chip.label << " " << entry.Name;
            EXPECT_FALSE(entry.ReadOnly) << chip.label << " " << entry.Name;
        }
        // No row sits at 0xF000 itself, so registerName must return null there; this is the case
        // nameAt turns into "(none)".
        EXPECT_EQ(boardlink::registerName(chip.table, 0xF000), nullptr) << chip.label;
    }
}

// Addresses as the kernel register headers give them (STV0910 path-1 rows without their prefix
// for the STV0913, and for the rows the STV0903 table takes from the full map).
TEST(RegisterTables, NamedRowsSitAtTheChipAddresses) {
    const struct {
        const Chip& chip;
        std::vector<Row> rows;
    } cases[] = {
        {kStv0903, {{"I2CRPT", 0xF12A},      {"NCOARSE", 0xF1B3},    {"SYNTCTRL", 0xF1B6},
                    {"FILTCTRL", 0xF1B7},    {"STOPCLK1", 0xF1C2},   {"STOPCLK2", 0xF1C3},
                    {"F22TX", 0xF1A9},       {"IQCONST", 0xF400},    {"AGC1CN", 0xF406},
                    {"AGC1REF", 0xF407},     {"DMDCFGMD", 0xF414},   {"DMDISTATE", 0xF416},
                    {"AGC2REF", 0xF42D},     {"SFRINIT1", 0xF45E},   {"SFRINIT0", 0xF45F},
                    {"MODCODLST0", 0xF4B0},  {"VTH34", 0xF536},      {"PRVIT", 0xF53C},
                    {"PDELSTATUS2", 0xF56A}, {"TSSTATEM", 0xF570},   {"TSCFGH", 0xF572},
                    {"TSSPEED", 0xF580},     {"ERRCTRL1", 0xF598},   {"ERRCTRL2", 0xF59C},
                    {"GENCFG", 0xFA86},      {"TSGENERAL", 0xF630},  {"TSTRES0", 0xFF11},
                    {"NOSDATA1", 0xF48A},    {"STRSTATUS1", 0xF16A}, {"TMGCFG3", 0xF45D},
                    {"SMAPCOEF0", 0xF507},   {"PDELCTRL3", 0xF56F},  {"TSDIVN", 0xF579}}},
        {kStv0913,
         {{"DID", 0xF101},
          {"I2CRPT", 0xF12A},
          {"NCOARSE1", 0xF1B4},
          {"NCOARSE2", 0xF1B5},
          {"CAR3CFG", 0xF492},
          {"NNOSFRAME1", 0xF48A},
          {"DISIRQCFG", 0xF700},
          {"DISTXF22", 0xF706},
          {"ACRDIV", 0xF71F},
          {"MAXEXTRAITER", 0xFAB1},
          {"STATUSITER", 0xFABC},
          {"STATUSMAXITER", 0xFABD},
          {"TSDIVN", 0xF579}}},
        {kStv0910,
         {{"I2CCFG", 0xF129},      {"P1_I2CRPT", 0xF12A},      {"P2_I2CRPT", 0xF12B},
          {"P2_IQCONST", 0xF200},  {"P2_DMDCFGMD", 0xF214},    {"P2_AGC2REF", 0xF22D},
          {"P2_TSCFGH", 0xF372},   {"P2_TSSPEED", 0xF380},     {"P2_DISTXF22", 0xF746},
          {"P2_ACRDIV", 0xF75F},   {"P1_IQCONST", 0xF400},     {"P1_DMDCFGMD", 0xF414},
          {"P1_TSCFGH", 0xF572},   {"P1_DISTXF22", 0xF706},    {"P1_ACRDIV", 0xF71F},
          {"GAINLLR_NF1", 0xFA40}, {"CFGEXT", 0xFA80},         {"GENCFG", 0xFA86},
          {"BCHERR", 0xFA98},      {"P1_NBITER_SF10", 0xFA25}, {"P1_MAXEXTRAITER", 0xFAB1},
          {"RCCFG2", 0xF600},      {"TSGENERAL", 0xF630},      {"TSTRES0", 0xFF11}}},
    };
    // Each listed name must be exactly what the table holds at that address; an address the table
    // lacks shows up as "(none)".
    for (const auto& c : cases) {
        for (const Row& row : c.rows) {
            EXPECT_EQ(nameAt(c.chip, row.address), row.name) << c.chip.label;
        }
    }
}

// The STV0913 shares the STV0910's path-1 map; the STV0903 agrees with both wherever a name
// means the same register (its DiSEqC block is the older one at 0xF1A0).
TEST(RegisterTables, SiblingChipsAgreeOnSharedNames) {
    // Name-to-address map of kStv0910, the reference the other two tables are compared with.
    std::map<std::string, std::uint16_t> stv0910;
    for (const RegisterContent& entry : kStv0910.table) {
        stv0910[entry.Name] = entry.Address;
    }
    std::map<std::string, std::uint16_t> stv0913;
    for (const RegisterContent& entry : kStv0913.table) {
        stv0913[entry.Name] = entry.Address;
        // A kStv0913 name is tried as it stands first, which covers the common rows, then with a
        // P1_ prefix; one of the two must exist at the same address.
        auto it = stv0910.find(entry.Name);
        if (it == stv0910.end()) {
            it = stv0910.find(std::string("P1_") + entry.Name);
        }
        // ASSERT stops the test before the end iterator could be dereferenced.
        ASSERT_NE(it, stv0910.end()) << entry.Name;
        EXPECT_EQ(it->second, entry.Address) << entry.Name;
    }
    int shared = 0;
    for (const RegisterContent& entry : kStv0903.table) {
        const auto it = stv0913.find(entry.Name);
        // A kStv0903 row whose name also appears in kStv0913 must have the same address, except
        // rows at 0xF1A0..0xF1AF, which are skipped whatever their name.
        if (it != stv0913.end() && (entry.Address < 0xF1A0 || entry.Address > 0xF1AF)) {
            ++shared;
            EXPECT_EQ(it->second, entry.Address) << entry.Name;
        }
    }
    // More than 300 matched rows are required, so the comparison cannot pass just because few
    // names happen to match.
    EXPECT_GT(shared, 300);
}

// Registers are grouped as in the chip's map and ascend within a group, so the address only
// drops where a new group starts.
TEST(RegisterTables, AddressesDropOnlyAtGroupStarts) {
    const struct {
        const Chip& chip;
        std::vector<std::string> groupStarts;
    } cases[] = {
        {kStv0903, {"FSKTFC2", "TSSTATEM"}},
        {kStv0913, {"FSKTFC2", "TSSTATEM"}},
        {kStv0910,
         {"FSKTFC2", "GAINLLR_NF1", "P2_MAXEXTRAITER", "P2_TSSTATEM", "P1_IQCONST", "P1_TSSTATEM",
          "RCCFG2", "P2_TCTL1", "P2_TCTL4", "P2_TPKTDELIN"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> drops;
        // Collects every row whose address is below the previous row's; a table built from
        // ascending groups yields exactly the listed group starts, in order.
        for (std::size_t i = 1; i < c.chip.table.size(); ++i) {
            if (c.chip.table[i].Address < c.chip.table[i - 1].Address) {
                drops.push_back(c.chip.table[i].Name);
            }
        }
        EXPECT_EQ(drops, c.groupStarts) << c.chip.label;
    }
    // The clock group ends in TSTTNR4, the TS group follows the LDPC block.
    EXPECT_STREQ(kStv0903.table[tableIndex(kStv0903, 0xF170) - 1].Name, "TSTTNR4");
    // Relies on 0xF570 being present and not at row 0; otherwise the index minus 1 would fall
    // outside the table.
    EXPECT_STREQ(kStv0903.table[tableIndex(kStv0903, 0xF570) - 1].Name, "BCHERR");
}

TEST(RegisterTables, Stv0910BlocksAndPathSymmetry) {
    // Runs of common (C), path-1 and path-2 rows in table order.
    std::vector<std::pair<char, int>> runs;
    // Splits the table into maximal runs of one kind ('1' for P1_, '2' for P2_, 'C' otherwise) and
    // starts a new pair each time the kind changes.
    for (const RegisterContent& entry : kStv0910.table) {
        const std::string name = entry.Name;
        const char kind = hasPrefix(name, "P1_") ? '1' : hasPrefix(name, "P2_") ? '2' : 'C';
        if (runs.empty() || runs.back().first != kind) {
            runs.push_back({kind, 0});
        }
        ++runs.back().second;
    }
    // The run lengths add up to 960, the table size; the tail alternates single P2_ and P1_ rows
    // before one last common row.
    const std::vector<std::pair<char, int>> expected = {
        {'C', 16},  {'1', 1},   {'2', 1},  {'C', 64}, {'2', 295}, {'C', 57},
        {'2', 105}, {'1', 400}, {'C', 12}, {'2', 1},  {'1', 1},   {'2', 1},
        {'1', 1},   {'2', 1},   {'1', 1},  {'2', 1},  {'1', 1},   {'C', 1}};
    EXPECT_EQ(runs, expected);
    // The indexes follow from the runs: 16+1+1+64 = 82 is the first row of the 295 P2_ rows,
    // 82+295 = 377 starts the 57 common rows, which end at 433, and 434+105 = 539 starts the 400
    // P1_ rows.
    const struct {
        const char* name;
        std::size_t index;
    } blockEnds[] = {{"P2_IQCONST", 82},  {"GAINLLR_NF1", 377}, {"BCHERR", 433}, {"P2_ACRDIV", 538},
                     {"P1_IQCONST", 539}, {"P1_ACRDIV", 938},   {"RCCFG2", 939}};
    for (const auto& end : blockEnds) {
        EXPECT_STREQ(kStv0910.table[end.index].Name, end.name);
    }

    // Both paths have the same registers; in the demodulator core and TS blocks path 2 lies 512
    // below path 1, in the DiSEqC block 64 above.
    std::map<std::string, std::uint16_t> path1;
    std::map<std::string, std::uint16_t> path2;
    // Drops the three-character prefix, so both paths are keyed by the same suffix.
    for (const RegisterContent& entry : kStv0910.table) {
        const std::string name = entry.Name;
        if (hasPrefix(name, "P1_")) {
            path1[name.substr(3)] = entry.Address;
        } else if (hasPrefix(name, "P2_")) {
            path2[name.substr(3)] = entry.Address;
        }
    }
    // Equal sizes, together with every path-1 key being found in path 2, mean the two sets of
    // suffixes are identical.
    ASSERT_EQ(path1.size(), path2.size());
    for (const auto& [name, address] : path1) {
        ASSERT_TRUE(path2.count(name)) << name;
        // Offsets are checked only for path-1 addresses in 0xF400..0xF5FF and 0xF700..0xF71F, e.g.
        // P1_IQCONST 0xF400 against P2_IQCONST 0xF200, and P1_DISTXF22 0xF706 against P2_DISTXF22
        // 0xF746; other registers only have to exist on both paths.
        if (address >= 0xF400 && address < 0xF600) {
            EXPECT_EQ(path2[name], address - 0x200) << name;
        } else if (address >= 0xF700 && address < 0xF720) {
            EXPECT_EQ(path2[name], address + 0x40) << name;
        }
    }
}

// Every sequence must write 0x00 to DACR1 at step 1, and its listed last write must carry a step
// number equal to the sequence size.
TEST(InitSequences, SizesAndEndWrites) {
    const struct {
        const Chip& chip;
        std::size_t size;
        Step last;
    } cases[] = {
        {kStv0903, 274, {274, "TSTDISRX", 0xFF67, 0x00}},
        {kStv0913, 273, {273, "TCTL4", 0xFF48, 0x00}},
        {kStv0910, 643, {643, "TSTTSRS", 0xFF6D, 0x00}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.chip.sequence.size(), c.size) << c.chip.label;
        expectSteps(c.chip, {{1, "DACR1", 0xF113, 0x00}, c.last});
    }
}

TEST(InitSequences, Stv0903Steps) {
    expectSteps(kStv0903, {{9, "I2CRPT", 0xF12A, 0x44},     {41, "NCOARSE", 0xF1B3, 0x13},
                           {42, "SYNTCTRL", 0xF1B6, 0x22},  {43, "FILTCTRL", 0xF1B7, 0x01},
                           {45, "STOPCLK1", 0xF1C2, 0x48},  {46, "STOPCLK2", 0xF1C3, 0x14},
                           {77, "F22TX", 0xF1A9, 0xC0},     {84, "AGC1CN", 0xF406, 0x99},
                           {85, "AGC1REF", 0xF407, 0x58},   {88, "DMDCFGMD", 0xF414, 0x59},
                           {98, "AGC2REF", 0xF42D, 0x38},   {127, "SFRINIT1", 0xF45E, 0x07},
                           {128, "SFRINIT0", 0xF45F, 0x95}, {206, "PRVIT", 0xF53C, 0x00},
                           {254, "GENCFG", 0xFA86, 0x1C},   {255, "TSSTATEM", 0xF570, 0xB0},
                           {256, "TSCFGH", 0xF572, 0x80},   {257, "TSCFGM", 0xF573, 0x00},
                           {258, "TSCFGL", 0xF574, 0x20},   {262, "TSSPEED", 0xF580, 0xFF},
                           {263, "ERRCTRL1", 0xF598, 0x35}, {264, "ERRCTRL2", 0xF59C, 0xC0},
                           {271, "TSGENERAL", 0xF630, 0x00}});
    // MODCODLST0..F: 0xFF, 0xF3, then 0xFF, the last 0x0F.
    expectSteps(kStv0903, modcodSteps(153, 0, [](int n) -> std::uint8_t {
                    // n selects the value: MODCODLST1 gets 0xF3, MODCODLSTF gets 0x0F, and all
                    // others 0xFF, over steps 153 to 168.
                    return n == 1 ? 0xF3 : n == 15 ? 0x0F : 0xFF;
                }));
}

TEST(InitSequences, Stv0913Steps) {
    expectSteps(kStv0913, {{11, "I2CRPT", 0xF12A, 0x34},         {28, "NCOARSE", 0xF1B3, 0x39},
                           {29, "NCOARSE1", 0xF1B4, 0x1E},       {30, "NCOARSE2", 0xF1B5, 0x04},
                           {31, "SYNTCTRL", 0xF1B6, 0x02},       {67, "DMDCFGMD", 0xF414, 0x59},
                           {77, "AGC2REF", 0xF42D, 0x38},        {233, "GENCFG", 0xFA86, 0x1C},
                           {234, "TSSTATEM", 0xF570, 0xF0},      {235, "TSCFGH", 0xF572, 0x40},
                           {236, "TSCFGM", 0xF573, 0x04},        {237, "TSCFGL", 0xF574, 0x20},
                           {241, "TSSPEED", 0xF580, 0x33},       {242, "ERRCTRL1", 0xF598, 0x67},
                           {243, "ERRCTRL2", 0xF59C, 0xC1},      {264, "DISTXF22", 0xF706, 0xC0},
                           {269, "MAXEXTRAITER", 0xFAB1, 0x07},  {270, "STATUSITER", 0xFABC, 0x04},
                           {271, "STATUSMAXITER", 0xFABD, 0x2F}, {272, "TSTRES0", 0xFF11, 0x00}});
    // MODCODLST1 0xF3, MODCODLST2..F 0xFF; MODCODLST0 is left alone.
    expectSteps(kStv0913,
                modcodSteps(136, 1, [](int n) -> std::uint8_t { return n == 1 ? 0xF3 : 0xFF; }));
    // No step writes 0xF4B0, so the MODCODLST run here begins with MODCODLST1.
    for (const RegisterWrite& w : kStv0913.sequence) {
        EXPECT_NE(w.Address, 0xF4B0);
    }
    // The iteration limits come after the DiSEqC block, out of their table place.
    const std::uint16_t beforeLimits = kStv0913.sequence[267].Address;
    // Index 267 is step 268, the write just before MAXEXTRAITER at step 269; it must fall in
    // 0xF700..0xF71F.
    EXPECT_TRUE(beforeLimits >= 0xF700 && beforeLimits <= 0xF71F) << nameAt(kStv0913, beforeLimits);
    // In the table, 0xFAB1 comes before TSSTATEM at 0xF570, yet the sequence writes it at step
    // 269, after step 234; this is why the order test lists it as out of place.
    EXPECT_LT(tableIndex(kStv0913, 0xFAB1), tableIndex(kStv0913, 0xF570));
}

TEST(InitSequences, Stv0910Steps) {
    expectSteps(kStv0910, {{11, "P1_I2CRPT", 0xF12A, 0x38},
                           {12, "P2_I2CRPT", 0xF12B, 0x38},
                           {39, "NCOARSE", 0xF1B3, 0x39},
                           {40, "NCOARSE1", 0xF1B4, 0x12},
                           {41, "NCOARSE2", 0xF1B5, 0x04},
                           {42, "SYNTCTRL", 0xF1B6, 0x02},
                           {294, "CFGEXT", 0xFA80, 0x02},
                           {295, "GENCFG", 0xFA86, 0x1D},
                           {631, "TSGENERAL", 0xF630, 0x00},
                           {632, "TSTRES0", 0xFF11, 0x00}});

    // Path 2 in 71-265 and 296-361 around the shared FEC block, then path 1 in 362-622; the
    // repeaters at 11-12 and the test registers at 635-642 are per path too.
    const auto pathOf = [](int step) -> std::string {
        // Expected prefix by step number; steps outside every listed range must write unprefixed,
        // common registers.
        if (step == 11 || (step >= 362 && step <= 622)) {
            return "P1_";
        }
        if (step == 12 || (step >= 71 && step <= 265) || (step >= 296 && step <= 361)) {
            return "P2_";
        }
        // For the test registers the paths alternate: odd steps are P2_ and even ones P1_, e.g.
        // 635 is P2_ and 636 is P1_.
        if (step >= 635 && step <= 642) {
            return step % 2 == 1 ? "P2_" : "P1_";
        }
        return "";
    };
    // Every one of the 643 steps must carry exactly the prefix pathOf gives, so an unprefixed
    // write inside a path range fails as well.
    for (int step = 1; step <= 643; ++step) {
        const std::string name = stepName(kStv0910, step);
        const std::string prefix =
            hasPrefix(name, "P1_") || hasPrefix(name, "P2_") ? name.substr(0, 3) : "";
        EXPECT_EQ(prefix, pathOf(step)) << step << " " << name;
    }
    // Step 266, just after the first path-2 range, writes a GAINLLR_NF register, which opens the
    // shared block between the two path-2 ranges.
    EXPECT_TRUE(hasPrefix(stepName(kStv0910, 266), "GAINLLR_NF"));

    const struct {
        Row row;
        std::uint8_t value;
        int from, to;
    } pathRows[] = {
        {{"P2_DMDCFGMD", 0xF214}, 0xC9, 71, 265},  {{"P2_AGC2REF", 0xF22D}, 0x38, 71, 265},
        {{"P2_TSCFGH", 0xF372}, 0x80, 296, 361},   {{"P2_TSSPEED", 0xF380}, 0x33, 296, 361},
        {{"P2_DISTXF22", 0xF746}, 0xC0, 296, 361}, {{"P1_DMDCFGMD", 0xF414}, 0xC9, 362, 622},
        {{"P1_TSCFGH", 0xF572}, 0x80, 362, 622},   {{"P1_DISTXF22", 0xF706}, 0xC0, 362, 622},
    };
    for (const auto& p : pathRows) {
        int found = 0;
        // Searches only that path's step range and requires exactly one write to the address, with
        // the listed value; e.g. P2_DMDCFGMD at 0xF214 is written once in 71..265, with 0xC9.
        for (int step = p.from; step <= p.to; ++step) {
            const RegisterWrite& w = kStv0910.sequence[step - 1];
            if (w.Address == p.row.address) {
                ++found;
                EXPECT_EQ(w.Value, p.value) << p.row.name;
            }
        }
        EXPECT_EQ(found, 1) << p.row.name;
        EXPECT_EQ(nameAt(kStv0910, p.row.address), p.row.name);
    }

    // P1_MAXEXTRAITER goes between P1_NBITER_SF10 and the register at 0xFA26.
    int at = 0;
    // Keeps the last step that writes 0xFAB1; that it is the only one is checked in the order
    // test.
    for (int step = 1; step <= 643; ++step) {
        if (kStv0910.sequence[step - 1].Address == 0xFAB1) {
            at = step;
        }
    }
    // at > 1 keeps the index at - 2, used by stepName for the previous step, at or above zero; a
    // write found at step 1, or none at all, fails here.
    ASSERT_GT(at, 1);
    EXPECT_EQ(stepName(kStv0910, at - 1), "P1_NBITER_SF10");
    EXPECT_EQ(kStv0910.sequence[at - 1].Value, 0x07);
    // sequence[at] is the step after P1_MAXEXTRAITER, because steps are 1-based and indexes
    // 0-based.
    EXPECT_EQ(kStv0910.sequence[at].Address, 0xFA26);
}

// Path 1 writes the registers of path 2 with path 2's values, but for five registers.
TEST(InitSequences, Stv0910Path1RepeatsPath2) {
    struct Write {
        std::string name;
        std::uint8_t value;
    };
    // Collects name suffixes and values for a step range; substr(3) drops the P1_ or P2_ prefix
    // that every step in these ranges carries.
    const auto path = [](int from, int to) {
        std::vector<Write> writes;
        for (int step = from; step <= to; ++step) {
            writes.push_back(
                {stepName(kStv0910, step).substr(3), kStv0910.sequence[step - 1].Value});
        }
        return writes;
    };
    // Path 2 is split around the shared block, so its two ranges are joined: 195 + 66 = 261
    // writes, the same count as path 1's 362..622.
    std::vector<Write> path2 = path(71, 265);
    for (const Write& w : path(296, 361)) {
        path2.push_back(w);
    }
    std::vector<Write> path1 = path(362, 622);
    ASSERT_EQ(path1.size(), path2.size());
    // Path 1 writes MAXEXTRAITER earlier than path 2; compare it apart from the rest.
    const auto takeOutLimit = [](std::vector<Write>& writes) {
        for (auto it = writes.begin(); it != writes.end(); ++it) {
            if (it->name == "MAXEXTRAITER") {
                const std::uint8_t value = it->value;
                writes.erase(it);
                return static_cast<int>(value);
            }
        }
        return -1;
    };
    const int limit1 = takeOutLimit(path1);
    EXPECT_NE(limit1, -1);
    // Both paths must write the same limit value, although at different positions.
    EXPECT_EQ(limit1, takeOutLimit(path2));

    // For each listed suffix, the first value is path 1's and the second is path 2's; every other
    // register must match between the paths.
    const std::map<std::string, std::pair<std::uint8_t, std::uint8_t>> differences = {
        {"CARCFG", {0x44, 0x46}},
        {"CFRICFG", {0xF9, 0xF8}},
        {"MODCODLST4", {0x3F, 0xFF}},
        {"PDELCTRL2", {0x00, 0x20}},
        {"TSSTATUS2", {0x02, 0xA8}}};
    std::set<std::string> seen;
    for (std::size_t i = 0; i < path1.size(); ++i) {
        // With the limit removed, both lists must name the same register at every index, which
        // means the same order.
        ASSERT_EQ(path1[i].name, path2[i].name) << i;
        const auto diff = differences.find(path1[i].name);
        if (diff == differences.end()) {
            EXPECT_EQ(path1[i].value, path2[i].value) << path1[i].name;
        } else {
            seen.insert(diff->first);
            EXPECT_EQ(path1[i].value, diff->second.first) << diff->first;
            EXPECT_EQ(path2[i].value, diff->second.second) << diff->first;
        }
    }
    // Each listed register must actually occur, so a map entry that matches no write makes the
    // test fail.
    EXPECT_EQ(seen.size(), differences.size());
}

// Each sequence visits its table's registers once, in table order; only the iteration limits
// of the STV0913 and the path-1 MAXEXTRAITER of the STV0910 are written out of place.
TEST(InitSequences, WriteTableRegistersOnceInTableOrder) {
    const struct {
        const Chip& chip;
        std::set<std::uint16_t> outOfPlace;
        std::vector<std::string> neverWritten;
    } cases[] = {
        {kStv0903, {}, {"MID", "DMDISTATE", "PDELSTATUS2", "TSSTATUS", "LDPCERR1"}},
        {kStv0913,
         {0xFAB1, 0xFABC, 0xFABD},
         {"MID", "DID", "DMDISTATE", "PDELSTATUS2", "TSSTATUS", "LDPCERR1"}},
        {kStv0910,
         {0xFAB1},
         {"MID", "DID", "P1_DMDISTATE", "P2_DMDISTATE", "P1_PDELSTATUS2", "P2_TSSTATUS", "BCHERR"}},
    };
    for (const auto& c : cases) {
        std::set<std::uint16_t> written;
        int previous = -1;
        for (std::size_t i = 0; i < c.chip.sequence.size(); ++i) {
            const std::uint16_t address = c.chip.sequence[i].Address;
            // Every written address must be a table row; ASSERT stops this chip's checks at the
            // first unknown one.
            const int index = tableIndex(c.chip, address);
            ASSERT_GE(index, 0) << c.chip.label << " step " << i + 1;
            EXPECT_TRUE(written.insert(address).second) << c.chip.label << " step " << i + 1;
            // In-place writes need strictly rising table indexes. Out-of-place addresses neither
            // get checked nor move `previous`, so the next write is compared with the last
            // in-place one.
            if (!c.outOfPlace.count(address)) {
                EXPECT_GT(index, previous) << c.chip.label << " step " << i + 1;
                previous = index;
            }
        }
        // Names listed here must not be written by any step of the sequence.
        for (const std::string& name : c.neverWritten) {
            for (const RegisterWrite& w : c.chip.sequence) {
                EXPECT_NE(nameAt(c.chip, w.Address), name) << c.chip.label;
            }
        }
    }
}
