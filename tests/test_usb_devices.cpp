/*
 * Exercises the board link's USB wrapper against the simulated driver library. Each test builds a
 * SimRig from a JSON scenario (or the default one), calls the wrapper's per-channel methods, and
 * checks both the returned status and the fields the wrapper fills, such as counts, strings and
 * queue sizes. Failures are observed through the rig's recorded message boxes, which gain one text
 * per failed call while error display is on. DelayedChannelA drives channel A on a manual clock,
 * so reply timing can be stepped one microsecond at a time.
 */
#include <gtest/gtest.h>

#include "tests/sim_fixture.h"

using boardlink::ftStatusText;
using kvtest::SimRig;

namespace {

// A parse error fails the current test with the parser's message, but a default Scenario is still
// returned so the test runs on and reports its other failures.
sim::Scenario scenario(const std::string& json) {
    std::string error;
    auto parsed = sim::parseScenario(json, "test", error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(sim::Scenario{});
}

// Success and codes with no text of their own, such as 18 and all ones, both give an empty string.
// The texts are compared verbatim, leading blanks included, because the boxes join them straight
// onto a call label.
TEST(FtStatusText, TextsForEveryStatus) {
    const struct {
        d2xx::FT_STATUS status;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, " - Invalid handle..."},
        {4, " - General IO error..."},
        {8, " Device not opened for erase..."},
        {9, " Device not opened for write..."},
        {15, " - EEPROM not programmed..."},
        {17, " - Other error ..."},
        {18, ""},
        {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftStatusText(c.status), QString::fromLatin1(c.text)) << c.status;
    }
}

// The board is marked in use, so opening fails and records one box. After ShowFtErrors is cleared,
// a second failure still returns its status but adds no box.
TEST(UsbDevices, FailuresShowABoxOnlyWhileErrorDisplayIsOn) {
    SimRig rig(scenario(R"({"board": {"model": "r2", "inUse": true}})"));
    EXPECT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_DEVICE_NOT_OPENED);
    ASSERT_EQ(rig.boxes.texts.size(), 1);
    EXPECT_EQ(rig.boxes.texts[0], "FT_OpenA - Device not opened...");

    rig.usb.ShowFtErrors = false;
    EXPECT_EQ(rig.usb.OpenDeviceB(1), d2xx::FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(rig.boxes.texts.size(), 1);
}

// With nothing opened, each handle-based call returns the invalid-handle status, and each failure
// adds its own box in call order.
TEST(UsbDevices, NeverOpenedHandleFailsWithTheDriverStatus) {
    SimRig rig;
    EXPECT_EQ(rig.usb.PurgeRxB(), d2xx::FT_INVALID_HANDLE);
    uint32_t version = 0;
    EXPECT_EQ(rig.usb.GetDriverVersionA(version), d2xx::FT_INVALID_HANDLE);
    EXPECT_EQ(rig.boxes.texts, (QStringList{"FT_Purge RX B - Invalid handle...",
                                            "FT_GetDriverVersion - Invalid handle..."}));
}

// Two boards give four entries, because each board lists its channel A and then its channel B.
// Index i is board i/2, channel i%2: for example, index 3 is the second board's B, whose serial is
// that board's serial with B appended.
TEST(UsbDevices, ListsBothChannelsOfEveryBoardWithDescriptionAndSerial) {
    SimRig rig(scenario(
        R"({"boards": [{"model": "r2", "serial": "ABC1"}, {"model": "nox2", "serial": "XYZ9"}]})"));
    ASSERT_EQ(rig.usb.GetFTDeviceCount(), d2xx::FT_OK);
    ASSERT_EQ(rig.usb.FtDeviceCount, 4u);
    const char* descriptions[] = {"Kelvarioner A", "Kelvarioner B", "Kelvarioner_Nox_TS2 A",
                                  "Kelvarioner_Nox_TS2 B"};
    const char* serials[] = {"ABC1A", "ABC1B", "XYZ9A", "XYZ9B"};
    for (std::uint32_t i = 0; i < 4; ++i) {
        ASSERT_EQ(rig.usb.GetFTDeviceDescription(i), d2xx::FT_OK);
        EXPECT_EQ(rig.usb.FtDeviceString, descriptions[i]);
        ASSERT_EQ(rig.usb.GetFTDeviceSerialNo(i), d2xx::FT_OK);
        EXPECT_EQ(rig.usb.FtDeviceString, serials[i]);
    }
}

// Only the entry this wrapper opened (index 0) reports a non-zero handle; the unopened B entry
// gives 0. An index past the list fails and leaves the handle, description and flags zeroed rather
// than holding the previous entry's values.
TEST(UsbDevices, InfoDetailShowsOurHandleAndIsClearedOnFailure) {
    SimRig rig;
    ASSERT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_OK);
    ASSERT_EQ(rig.usb.CreateDeviceInfoList(), d2xx::FT_OK);
    ASSERT_EQ(rig.usb.GetDeviceInfoDetail(0), d2xx::FT_OK);
    EXPECT_EQ(rig.usb.FtDeviceInfo.DeviceHandle, rig.usb.FtHandleA);
    EXPECT_NE(rig.usb.FtDeviceInfo.DeviceHandle, 0u);
    EXPECT_STREQ(rig.usb.FtDeviceInfo.Description, "Kelvarioner A");
    ASSERT_EQ(rig.usb.GetDeviceInfoDetail(1), d2xx::FT_OK);
    EXPECT_EQ(rig.usb.FtDeviceInfo.DeviceHandle, 0u);

    rig.usb.ShowFtErrors = false;
    EXPECT_EQ(rig.usb.GetDeviceInfoDetail(7), d2xx::FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(rig.usb.FtDeviceInfo.DeviceHandle, 0u);
    EXPECT_EQ(rig.usb.FtDeviceInfo.Description[0], '\0');
    EXPECT_EQ(rig.usb.FtDeviceInfo.Flags, 0u);
}

// The size query reports a 200-byte area, but the read is capped at 150 bytes. Bytes past the five
// the scenario gives read as 0xFF.
TEST(UsbDevices, VersionsAndUserArea) {
    SimRig rig(scenario(
        R"({"board": {"model": "r2", "userArea": "0102030405", "driverVersion": "0x021228"},
            "libraryVersion": "0x030219"})"));
    ASSERT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_OK);
    std::uint32_t driver = 0, library = 0;
    ASSERT_EQ(rig.usb.GetDriverVersionA(driver), d2xx::FT_OK);
    ASSERT_EQ(rig.usb.GetLibraryVersion(library), d2xx::FT_OK);
    EXPECT_EQ(driver, 0x021228u);
    EXPECT_EQ(library, 0x030219u);
    ASSERT_EQ(rig.usb.GetEepromUserAreaSize(), d2xx::FT_OK);
    EXPECT_EQ(rig.usb.EepromUserAreaBytes, 200u);
    ASSERT_EQ(rig.usb.ReadEepromUserArea(), d2xx::FT_OK);
    EXPECT_EQ(rig.usb.EepromUserAreaBytes, 150u);  // at most the 150-byte area is read
    EXPECT_EQ(rig.usb.EepromUserArea[0], 0x01);
    EXPECT_EQ(rig.usb.EepromUserArea[4], 0x05);
    EXPECT_EQ(rig.usb.EepromUserArea[5], 0xFF);
}

// The read returns the 300 bytes that are queued. Once failReads is set, it returns 0 bytes and
// one box carries the failing status.
TEST(UsbDevices, ChannelBShortAndFailingReads) {
    SimRig rig(scenario(R"({"board": "r2"})"));
    ASSERT_EQ(rig.usb.OpenDeviceB(1), d2xx::FT_OK);
    ASSERT_EQ(rig.usb.SetTimeoutsB(5, 1000), d2xx::FT_OK);
    const std::vector<std::uint8_t> packets(300, 0x47);
    rig.board().channelB().push(packets.data(), packets.size());
    EXPECT_EQ(rig.usb.ReadDeviceB(boardlink::TsChunkSize), 300u);

    rig.board().channelB().failReads(d2xx::FT_IO_ERROR);
    EXPECT_EQ(rig.usb.ReadDeviceB(boardlink::TsChunkSize), 0u);
    ASSERT_EQ(rig.boxes.texts.size(), 1);
    EXPECT_EQ(rig.boxes.texts[0], "FT_Read B - General IO error...");
}

// These two labels end in a blank, so each expected text has two blanks before the dash.
TEST(UsbDevices, LabelsEndingInABlank) {
    SimRig rig;
    EXPECT_EQ(rig.usb.GetEepromUserAreaSize(), d2xx::FT_INVALID_HANDLE);
    EXPECT_EQ(rig.usb.ReadEepromUserArea(), d2xx::FT_INVALID_HANDLE);
    EXPECT_EQ(rig.boxes.texts, (QStringList{"FT_EE_UASize  - Invalid handle...",
                                            "FT_EE_UARead  - Invalid handle..."}));
}

// Channel A in MPSSE mode on the simulator's hand-moved clock, with a USB round trip.
struct DelayedChannelA {
    // Switches the library to the manual clock before opening, so every delay passes only through
    // advanceUs.
    explicit DelayedChannelA(std::uint32_t roundTripUs)
        : rig(scenario(R"({"board": {"model": "r2", "roundTripMicros": )" +
                       std::to_string(roundTripUs) + "}}")) {
        rig.library.setTimeSource(time.source());
        EXPECT_EQ(rig.usb.OpenDeviceA(0), d2xx::FT_OK);
        EXPECT_EQ(rig.usb.SetBitModeA(0, d2xx::FT_BITMODE_MPSSE), d2xx::FT_OK);
    }
    // Asks for the low GPIO byte: a one-byte reply.
    void ask() {
        rig.usb.TxBufferA[0] = 0x81;
        EXPECT_EQ(rig.usb.WriteDeviceA(1), 1u);
    }
    std::uint32_t waiting() {
        EXPECT_EQ(rig.usb.GetQueueStatusA(), d2xx::FT_OK);
        return rig.usb.QueueBytesA;
    }
    void advanceUs(std::int64_t us) { time.advance(std::chrono::microseconds(us)); }

    sim::ManualTime time;
    SimRig rig;
};

// For each round trip r, nothing is queued or readable one microsecond before r, and the one reply
// byte is there at exactly r. For r = 0 the in-between check is skipped, which also keeps the
// unsigned r - 1 from wrapping.
TEST(UsbDevices, ChannelARepliesArriveOneRoundTripAfterTheirWrite) {
    for (const std::uint32_t roundTripUs : {0u, 1u, 250u, 1000u, 1'000'000u}) {
        SCOPED_TRACE(roundTripUs);
        DelayedChannelA channel(roundTripUs);
        channel.ask();
        if (roundTripUs > 0) {
            channel.advanceUs(roundTripUs - 1);
            EXPECT_EQ(channel.waiting(), 0u);
            EXPECT_EQ(channel.rig.usb.ReadDeviceA(8), 0u);
            channel.advanceUs(1);
        }
        EXPECT_EQ(channel.waiting(), 1u);
        EXPECT_EQ(channel.rig.usb.ReadDeviceA(8), 1u);
        EXPECT_EQ(channel.rig.board().countersA().exchanges, 1u);
    }
}

// Writes go out at t=0 and t=600 µs with a 1000 µs round trip. At t=1000 only the first reply is
// due; the second is due at t=1600, so nothing waits at t=1599 and one more microsecond brings it.
TEST(UsbDevices, EachChannelAReplyKeepsItsOwnRoundTrip) {
    DelayedChannelA channel(1000);
    channel.ask();
    channel.advanceUs(600);
    channel.ask();
    channel.advanceUs(400);
    // The first reply is in, the second one still on its way.
    EXPECT_EQ(channel.waiting(), 1u);
    EXPECT_EQ(channel.rig.usb.ReadDeviceA(8), 1u);
    channel.advanceUs(599);
    EXPECT_EQ(channel.waiting(), 0u);
    channel.advanceUs(1);
    EXPECT_EQ(channel.rig.usb.ReadDeviceA(8), 1u);

    // A purge drops what is on its way too: nothing of it turns up later.
    channel.ask();
    // The reply asked for just before the purge would have been due 1000 µs later, so advancing
    // that far shows the purge removed it rather than delaying it.
    EXPECT_EQ(channel.rig.usb.PurgeRxA(), d2xx::FT_OK);
    channel.advanceUs(1000);
    EXPECT_EQ(channel.waiting(), 0u);
}

}  // namespace
