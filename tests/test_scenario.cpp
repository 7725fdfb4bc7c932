/*
 * Checks the scenario reader three ways: a full two-board JSON text read into board specs, a table
 * of malformed texts that must each be refused, and loading from disk. parseScenario takes the
 * JSON, a name that prefixes every message and an error string it fills on failure. It returns a
 * result testable as a bool that holds a boards list. loadScenario takes a path and uses that path
 * as the prefix. The last test shows a FIFO or a folder refused both as a scenario path and as a
 * signal's transportStream inside a scenario.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QTemporaryDir>
#include <fstream>

#include <sys/stat.h>

#include "sim/scenario.h"

namespace {

TEST(Scenario, ReadsBoardsDevicesAndFaults) {
    std::string error;
    // Addresses ("0xD0" and 192), register values ("0x51" and 32) and libraryVersion may each be
    // written as a hex string or as a JSON number; the nack fault names its device by address.
    const auto scenario = sim::parseScenario(R"({
        "boards": [
          {"model": "nox2", "serial": "XYZ9", "userArea": "a1b2", "driverVersion": 135680,
           "roundTripMicros": 250,
           "devices": [{"address": "0xD0", "registers": {"0xF100": "0x51", "0xF101": 32}},
                       {"address": 192, "pointerBits": 8}],
           "faults": [{"kind": "nack", "address": "0xD0", "fromTransaction": 4},
                      {"kind": "channelBReadStatus", "status": 4},
                      {"kind": "shortReads", "maxBytes": 600},
                      {"kind": "misalignedStart", "bytes": 95},
                      {"kind": "stall", "afterLockSeconds": 1.5, "forSeconds": 2},
                      {"kind": "unplug", "afterLockSeconds": 10}]},
          {"model": "tavorin", "display": "digole",
           "faults": [{"kind": "nack", "address": "0x4E", "fromTransaction": 7}]}
        ],
        "libraryVersion": "0x030219"})",
                                             "s.json", error);
    // ASSERT ends the test on failure, so the dereferences below never run on an empty result; the
    // streamed error says why parsing failed.
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->boards.size(), 2u);
    const sim::BoardSpec& nox = scenario->boards[0];
    EXPECT_EQ(nox.model.description, "Kelvarioner_Nox_TS2");
    EXPECT_EQ(nox.serial, "XYZ9");
    // "a1b2" fills only the first two bytes, yet the area still holds 200, so its size comes from
    // the board model and not from the text; index 1 holds 0xB2.
    EXPECT_EQ(nox.userArea.size(), 200u);
    EXPECT_EQ(nox.userArea[1], 0xB2);
    EXPECT_EQ(nox.driverVersion, 135680u);
    ASSERT_EQ(nox.devices.size(), 2u);
    EXPECT_EQ(nox.devices[0].registers.at(0xF101), 32);
    // The nack fault naming 0xD0 is kept on the device at that address, from transaction 4.
    EXPECT_EQ(nox.devices[0].nackFromTransaction, 4u);
    EXPECT_EQ(nox.devices[1].pointerBits, 8);
    // The other fault kinds land in board-wide fields, one per kind.
    EXPECT_EQ(nox.channelBReadStatus, 4u);
    EXPECT_EQ(nox.shortReadMaxBytes, 600u);
    EXPECT_EQ(nox.misalignedStartBytes, 95u);
    EXPECT_EQ(nox.stallAfterSeconds, 1.5);
    EXPECT_EQ(nox.stallForSeconds, 2.0);
    EXPECT_EQ(nox.unplugAfterSeconds, 10.0);
    EXPECT_EQ(nox.roundTripMicros, 250u);
    // A board without roundTripMicros reads 0.
    EXPECT_EQ(scenario->boards[1].roundTripMicros, 0u);
    EXPECT_FALSE(nox.oledDisplay || nox.digoleDisplay);
    EXPECT_EQ(scenario->boards[1].model.name, "tavorin");
    EXPECT_TRUE(scenario->boards[1].digoleDisplay);
    EXPECT_FALSE(scenario->boards[1].oledDisplay);
    // The second board lists no devices, and its nack at 0x4E is kept in displayNackFrom, keyed by
    // address.
    EXPECT_EQ(scenario->boards[1].displayNackFrom.at(0x4E), 7u);
    // The error table's 200 hex digits, 100 bytes, are refused for this model as longer than its
    // user area.
    EXPECT_LT(scenario->boards[1].userArea.size(), 150u);
    EXPECT_EQ(scenario->libraryVersion, 0x030219u);
}

// Each malformed text must be refused with a message that contains the expected fragment anywhere,
// so several cases give only the tail. Range is checked both for hex strings (0x1D0 needs more
// than one byte) and for JSON numbers no integer holds (1e300, 2^64); -1, 0.5 and 208.5 are
// refused as not whole. roundTripMicros shows three messages: a string, a boolean, and 1000001 out
// of range.
TEST(Scenario, ErrorsNameTheFileAndTheProblem) {
    const struct {
        std::string json;
        const char* expected;
    } cases[] = {
        {"{", "s.json: not valid JSON"},
        {"[]", "s.json: the scenario must be a JSON object"},
        {"{}", "s.json: no \"board\" or \"boards\" given"},
        {R"({"board": "r9"})", "s.json: board.model \"r9\" is not a board model"},
        {R"({"board": {"model": "r2", "userArea": "xyz"}})", "board.userArea holds a character"},
        {R"({"board": {"model": "r2", "userArea": "abc"}})", "odd number of hex digits"},
        {R"({"board": {"model": "tavorin", "userArea": ")" + std::string(200, 'a') + R"("}})",
         "longer than the user area"},
        {R"({"board": {"model": "r2", "devices": [{"address": "0x1D0"}]}})",
         "board.devices[0].address is out of range"},
        {R"({"board": {"model": "r2", "devices": [{"address": 1e300}]}})",
         "board.devices[0].address is out of range"},
        {R"({"board": {"model": "r2", "devices": [{"address": 18446744073709551616}]}})",
         "board.devices[0].address is out of range"},
        {R"({"board": {"model": "r2", "devices": [{"address": 208.5}]}})",
         "board.devices[0].address must be a whole number"},
        {R"({"board": "r2", "libraryVersion": 1e20})", "libraryVersion is out of range"},
        {R"({"board": {"model": "r2", "devices": [{"address": 208, "pointerBits": 12}]}})",
         "pointerBits must be 8 or 16"},
        {R"({"board": {"model": "r2", "faults": [{"kind": "nack", "address": 208, "fromTransaction": 1}]}})",
         "where no device is"},
        {R"({"board": {"model": "r2", "faults": [{"kind": "melt"}]}})", ".kind must be"},
        {R"({"board": {"model": "r2", "display": "lcd"}})",
         "board.display must be \"oled\", \"digole\" or \"both\""},
        {R"({"board": {"model": "r2", "display": "digole", "faults": [{"kind": "nack", "address": "0x78", "fromTransaction": 0}]}})",
         "where no device is"},
        {R"({"board": {"model": "r2", "faults": [{"kind": "stall", "afterLockSeconds": 1}]}})",
         "board.faults[0].forSeconds is missing"},
        {R"({"board": "r2", "boards": []})", "not both"},
        {R"({"board": {"model": "r2", "nim": "4"}})", "board.nim \"4\" is not a NIM type"},
        {R"({"board": {"model": "r2", "devices": [{"address": 192, "chip": "XY1"}]}})",
         "\"XY1\" is not a known chip"},
        {R"({"board": {"model": "r2", "roundTripMicros": -1}})",
         "board.roundTripMicros must be a whole number"},
        {R"({"board": {"model": "r2", "roundTripMicros": 0.5}})",
         "board.roundTripMicros must be a whole number"},
        {R"({"board": {"model": "r2", "roundTripMicros": 1000001}})",
         "board.roundTripMicros is out of range"},
        {R"({"board": {"model": "r2", "roundTripMicros": "1 ms"}})",
         "board.roundTripMicros is not a number"},
        {R"({"board": {"model": "r2", "roundTripMicros": true}})",
         "board.roundTripMicros is missing or not a number"},
    };
    // EXPECT instead of ASSERT keeps the loop going, so every failing case is reported, each
    // tagged with its JSON.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::parseScenario(c.json, "s.json", error)) << c.json;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // rfind from position 0 can only match at the front, so this checks that the message
        // starts with the prefix.
        EXPECT_EQ(error.rfind("s.json: ", 0), 0u) << error;
    }
}

TEST(Scenario, LoadsFromAFileAndReportsAMissingOne) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("board.json").toStdString();
    // The unnamed ofstream is destroyed at the end of this statement, which flushes and closes the
    // file before loadScenario reads it.
    std::ofstream(path) << R"({"board": "g"})";
    std::string error;
    const auto scenario = sim::loadScenario(path, error);
    ASSERT_TRUE(scenario) << error;
    // A bare string for "board" is read as the model name; model "g" has the two top bits of
    // lowInputs clear.
    EXPECT_EQ(scenario->boards[0].model.lowInputs & 0xC0, 0);

    const std::string missing = dir.filePath("none.json").toStdString();
    EXPECT_FALSE(sim::loadScenario(missing, error));
    // A missing file is reported as unreadable, prefixed with its own path.
    EXPECT_EQ(error.rfind(missing + ": cannot be read", 0), 0u) << error;
}

// A FIFO (or a folder) named as a scenario or as a signal's stream would stall the start
// waiting for a writer: it is refused at once, with a message that says so.
TEST(Scenario, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo").toStdString();
    // mkfifo returns 0 on success; the temporary directory's own path serves as the folder case.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.path().toStdString();
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        std::string error;
        const std::string json = R"({"board": {"model": "r2", "signals": [{"frequencyKhz": 1255000,
            "symbolRateKs": 250, "standard": "DVB-S2", "modcod": "QPSK 2/3", "transportStream": ")" +
                                 path + R"("}]}})";
        // The message is matched whole: the field's place in the scenario, then the quoted file
        // path.
        EXPECT_FALSE(sim::parseScenario(json, "s.json", error));
        EXPECT_EQ(error, "s.json: board.signals[0].transportStream \"" + path +
                             "\" is not a regular file");
        EXPECT_FALSE(sim::loadScenario(path, error));
        EXPECT_EQ(error, path + ": is not a regular file");
    }
}

}  // namespace
