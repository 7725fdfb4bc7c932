/*
 * Checks how createBoardBackend reads its selector string and trace-file path. A null selector or
 * "usb" gives the real libftdi backend. "sim" gives the simulator, and "sim:<path>" gives the
 * simulator loaded from a scenario file. Any other selector, a bad scenario or a trace file that
 * cannot be opened yields no library, with an error that names the cause.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "app/board_backend.h"

namespace {

TEST(BoardBackend, ChoiceFromTheEnvironmentValue) {
    EXPECT_FALSE(app::createBoardBackend(nullptr, nullptr).simulated);
    EXPECT_FALSE(app::createBoardBackend("usb", nullptr).simulated);

    auto simulated = app::createBoardBackend("sim", nullptr);
    ASSERT_TRUE(simulated.library) << simulated.error;
    EXPECT_TRUE(simulated.simulated);
    std::uint32_t count = 0;
    EXPECT_EQ(simulated.library->ListDevicesCount(count), d2xx::FT_OK);
    EXPECT_EQ(count, 2u);

    // A near-miss value is refused rather than falling back to the real board, and the error
    // quotes the whole setting.
    auto wrong = app::createBoardBackend("simulator", nullptr);
    EXPECT_FALSE(wrong.library);
    EXPECT_NE(wrong.error.find("KELVARIONE_BOARD=simulator"), std::string::npos);
}

TEST(BoardBackend, RealBoardsBackendListsNothingWithoutABoard) {
    // The machines that run the tests have no board plugged in.
    auto usb = app::createBoardBackend("usb", nullptr);
    ASSERT_TRUE(usb.library);
    std::uint32_t count = 99;
    usb.library->ListDevicesCount(count);
    EXPECT_EQ(count, 0u);
    d2xx::FT_HANDLE handle = 0;
    EXPECT_EQ(usb.library->Open(0, handle), d2xx::FT_DEVICE_NOT_FOUND);
    std::uint32_t version = 0;
    EXPECT_EQ(usb.library->GetLibraryVersion(version), d2xx::FT_OK);
    // The major version sits in the upper 16 bits.
    EXPECT_EQ(version >> 16, 1u);  // libftdi 1.x
}

TEST(BoardBackend, BadScenarioFileStartsNoBoard) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("bad.json").toStdString();
    std::ofstream(path) << R"({"board": "r7"})";
    auto backend = app::createBoardBackend(("sim:" + path).c_str(), nullptr);
    EXPECT_FALSE(backend.library);
    // rfind at position 0 checks that the error begins with the scenario path, then the failing
    // field.
    EXPECT_EQ(backend.error.rfind(path + ": board.model", 0), 0u) << backend.error;
}

TEST(BoardBackend, TraceFileThatCannotBeOpenedIsAnError) {
    auto backend = app::createBoardBackend("sim", "/nonexistent-dir/trace.txt");
    EXPECT_FALSE(backend.library);
    EXPECT_NE(backend.error.find("trace"), std::string::npos);
}

}  // namespace
