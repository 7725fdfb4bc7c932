// A board this user may not open, told apart from one that is busy, gone or absent: the
// libftdi1 backend over a fake bus, and the boxes the start-up shows for each.

#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardlink/usb_devices.h"
#include "frontpanel/tfrmmain.h"
#include "platform/d2xx/ftdi_backend.h"
#include "platform/d2xx/usb_transport.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"

namespace {

using namespace d2xx;

// A bus holding the devices a test puts on it; every channel opens with the same result.
class FakeUsb final : public UsbBus {
  public:
    // Each open call records the bus, address and channel it was made for, so tests can check
    // which channel was tried on which board.
    struct OpenCall {
        std::uint8_t bus;
        std::uint8_t address;
        UsbInterface channel;
    };

    // Hands back the test's whole list along with `listError` whatever that error is. Tests clear
    // `devices` when they set an error.
    int listDevices(std::vector<UsbDeviceEntry>& found) override {
        found = devices;
        return listError;
    }
    // An index past the list gives not-found and records nothing. Any other index is recorded and
    // fails with `openError`, because no transport is ever returned.
    std::unique_ptr<UsbTransport> open(std::size_t device, UsbInterface channel,
                                       int& error) override {
        if (device >= devices.size()) {
            error = kUsbErrorNotFound;
            return nullptr;
        }
        opens.push_back({devices[device].bus, devices[device].address, channel});
        error = openError;
        return nullptr;
    }

    std::vector<UsbDeviceEntry> devices;
    int listError = kUsbOk;
    int openError = kUsbErrorOther;
    std::vector<OpenCall> opens;
};

// `locId` packs the bus above the low byte and the address in it: bus 3, address 7 gives 0x0307.
UsbDeviceEntry board(std::uint8_t bus, std::uint8_t address, const char* product = "Kelvarioner",
                     const char* serial = "KV1000", int stringsError = kUsbOk) {
    UsbDeviceEntry entry;
    entry.bus = bus;
    entry.address = address;
    entry.locId = (static_cast<std::uint32_t>(bus) << 8) | address;
    entry.product = product;
    entry.serial = serial;
    entry.stringsError = stringsError;
    return entry;
}

// A board whose device node this user may not open: libusb lists it, but gives no strings.
UsbDeviceEntry refusedBoard(std::uint8_t bus, std::uint8_t address) {
    // A listed board with empty product and serial, its strings failed with the access error that
    // marks a refusal.
    return board(bus, address, "", "", kUsbErrorAccess);
}

// `usb` keeps a raw pointer to the fake after the library takes ownership of it. Tests use it to
// change the listing error or read the open calls while `library` lives.
struct Backend {
    explicit Backend(std::vector<UsbDeviceEntry> devices, int openError = kUsbErrorOther) {
        auto fake = std::make_unique<FakeUsb>();
        fake->devices = std::move(devices);
        fake->openError = openError;
        usb = fake.get();
        library = createFtdiLibrary(std::move(fake));
    }
    // Reads the description the listing gives for `index` into a zeroed buffer of the driver's
    // size, and expects FT_OK.
    std::string description(std::uint32_t index) {
        char text[kDescriptionSize] = {};
        EXPECT_EQ(library->ListDeviceByIndex(index, text, sizeof text, FT_OPEN_BY_DESCRIPTION),
                  FT_OK);
        return text;
    }
    FakeUsb* usb;
    std::unique_ptr<Library> library;
};

// Each board is counted as two channels, so one board gives 2 and two give 4. A description is the
// product followed by " A", which leaves " A" for a board without strings. The refusal names the
// first refused board's node as /dev/bus/usb/ with a three-digit bus and device: bus 1, address
// 127 gives 001/127. Strings missing for the busy reason, or a failed listing, report no refusal.
TEST(BoardAccess, TheListingKeepsTheBoardThisUserMayNotOpen) {
    const struct Case {
        const char* name;
        std::vector<UsbDeviceEntry> devices;
        int listError;
        FT_STATUS status;
        std::uint32_t count;
        const char* firstDescription;
        std::optional<std::string> deniedPath;
    } cases[] = {
        {"readable board", {board(3, 7)}, 0, FT_OK, 2, "Kelvarioner A", std::nullopt},
        {"refused board", {refusedBoard(3, 7)}, 0, FT_OK, 2, " A", "/dev/bus/usb/003/007"},
        {"refused second board",
         {board(1, 2), refusedBoard(1, 127)},
         0,
         FT_OK,
         4,
         "Kelvarioner A",
         "/dev/bus/usb/001/127"},
        {"two refused boards: the first named",
         {refusedBoard(2, 9), refusedBoard(4, 10)},
         0,
         FT_OK,
         4,
         " A",
         "/dev/bus/usb/002/009"},
        // Strings missing for another reason than permission: no access problem to report.
        {"strings of a busy board",
         {board(3, 7, "", "", kUsbErrorBusy)},
         0,
         FT_OK,
         2,
         " A",
         std::nullopt},
        {"no board", {}, 0, FT_OK, 0, nullptr, std::nullopt},
        {"bus not listed",
         {refusedBoard(3, 7)},
         kUsbErrorOther,
         FT_OTHER_ERROR,
         0,
         nullptr,
         std::nullopt},
        {"no memory", {}, kUsbErrorNoMem, FT_INSUFFICIENT_RESOURCES, 0, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend backend(c.devices);
        backend.usb->listError = c.listError;
        // The fake returns its devices even with an error, so the list is emptied here to stand
        // for a failed listing.
        if (c.listError != 0) {
            backend.usb->devices.clear();
        }
        // Starting at 99 proves that the call writes the count, 0 included.
        std::uint32_t count = 99;
        EXPECT_EQ(backend.library->ListDevicesCount(count), c.status);
        EXPECT_EQ(count, c.count);
        if (c.firstDescription != nullptr) {
            EXPECT_EQ(backend.description(0), c.firstDescription);
        }
        const std::optional<AccessDenied> denied = backend.library->accessDenied();
        ASSERT_EQ(denied.has_value(), c.deniedPath.has_value());
        if (denied) {
            EXPECT_EQ(denied->path, *c.deniedPath);
            EXPECT_EQ(denied->vendor, 0x0403);
            EXPECT_EQ(denied->product, 0x6010);
        }
    }
}

// Open errors map to driver statuses. Access, busy, I/O and other give "not opened"; unplugged and
// not found give "not found"; no memory gives "insufficient resources". Only the access error is
// kept as a refusal.
TEST(BoardAccess, EachOpeningErrorGivesItsDriverStatus) {
    const struct Case {
        const char* name;
        int libusbError;
        FT_STATUS status;
        bool denied;
    } cases[] = {
        {"access", kUsbErrorAccess, FT_DEVICE_NOT_OPENED, true},
        {"busy", kUsbErrorBusy, FT_DEVICE_NOT_OPENED, false},
        {"unplugged", kUsbErrorNoDevice, FT_DEVICE_NOT_FOUND, false},
        {"not found", kUsbErrorNotFound, FT_DEVICE_NOT_FOUND, false},
        {"no memory", kUsbErrorNoMem, FT_INSUFFICIENT_RESOURCES, false},
        {"I/O", kUsbErrorIo, FT_DEVICE_NOT_OPENED, false},
        {"other", kUsbErrorOther, FT_DEVICE_NOT_OPENED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strings were read: the refusal comes only with the open.
        Backend backend({board(2, 15)}, c.libusbError);
        std::uint32_t count = 0;
        ASSERT_EQ(backend.library->ListDevicesCount(count), FT_OK);
        ASSERT_FALSE(backend.library->accessDenied());
        // Indexes 0 and 1 are channels A and B of the one board, so the two opens must reach bus
        // 2, address 15, once on each channel.
        for (int index : {0, 1}) {
            FT_HANDLE handle = 0;
            EXPECT_EQ(backend.library->Open(index, handle), c.status) << "index " << index;
            EXPECT_EQ(handle, 0u);
        }
        ASSERT_EQ(backend.usb->opens.size(), 2u);
        EXPECT_EQ(backend.usb->opens[0].channel, UsbInterface::A);
        EXPECT_EQ(backend.usb->opens[1].channel, UsbInterface::B);
        EXPECT_EQ(backend.usb->opens[1].bus, 2);
        EXPECT_EQ(backend.usb->opens[1].address, 15);
        const std::optional<AccessDenied> denied = backend.library->accessDenied();
        ASSERT_EQ(denied.has_value(), c.denied);
        if (denied) {
            EXPECT_EQ(denied->path, "/dev/bus/usb/002/015");
        }
        // Nothing was opened: the device-information list shows no handle.
        DeviceInfo info;
        ASSERT_EQ(backend.library->GetDeviceInfoDetail(0, info), FT_OK);
        EXPECT_EQ(info.handle, 0u);
        EXPECT_EQ(info.flags & FT_FLAGS_OPENED, 0u);
    }
}

// Turns libftdi open results into libusb errors, with the case names giving what each result is.
// Only -4 calls the reopen function, once: its error is taken as it stands, and a reopen that
// succeeds (0) gives the "other" error. -8 gives access, -5 gives busy, and -3 and -12 give
// "other".
TEST(BoardAccess, LibftdiOpenFailuresInLibusbTerms) {
    const struct Case {
        const char* name;
        int ftdiResult;
        int reopenResult;
        int libusbError;
        int reopens;
    } cases[] = {
        {"kernel driver not detached for want of permission", -8, 0, kUsbErrorAccess, 0},
        {"channel claimed elsewhere", -5, 0, kUsbErrorBusy, 0},
        {"libusb_open refused", -4, kUsbErrorAccess, kUsbErrorAccess, 1},
        {"libusb_open on a device gone", -4, kUsbErrorNoDevice, kUsbErrorNoDevice, 1},
        {"libusb_open failed once only", -4, 0, kUsbErrorOther, 1},
        {"configuration failed", -3, 0, kUsbErrorOther, 0},
        {"configuration not read", -12, 0, kUsbErrorOther, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reopens = 0;
        EXPECT_EQ(libusbErrorOfFtdiOpen(c.ftdiResult,
                                        [&] {
                                            ++reopens;
                                            return c.reopenResult;
                                        }),
                  c.libusbError);
        EXPECT_EQ(reopens, c.reopens);
    }
}

// The box text with which the start-up ends when channel A gives no handle.
const QString kDeviceInUse =
    QStringLiteral("Device already used, No Handle for the device, we quit");

// The start-up over the fake bus, to its end.
struct StartupOnFakeBus {
    // The window runs on the fake backend's library from a fixed program path. FormCreate runs in
    // the constructor, so the start-up is over before a test looks. `coreThread` chooses whether
    // the receiver core runs on its own thread.
    StartupOnFakeBus(std::vector<UsbDeviceEntry> devices, int openError, bool coreThread)
        : backend(std::move(devices), openError) {
        frontpanel::StartupEnvironment environment;
        environment.executablePath = QStringLiteral("/opt/kelvarione/KelvarioneUnderTest");
        environment.receiverThread = coreThread;
        form = std::make_unique<frontpanel::TfrmMain>(*backend.library, boxes, clock, environment);
        form->FormCreate();
    }
    Backend backend;
    platform::RecordingMessageBoxes boxes;
    platform::FastDelayClock clock;
    std::unique_ptr<frontpanel::TfrmMain> form;
};

// A board refused either at the listing or at the open, with the core inline or on its thread,
// gives exactly two boxes. The first is an error naming the node path, the 0403:6010 vendor and
// product, and the udev commands. The second is the usual device-in-use end. The program then asks
// to terminate with code 1 and its window hidden.
TEST(BoardAccessStartup, ARefusedBoardIsNamedBeforeTheEnd) {
    const struct Case {
        const char* name;
        std::vector<UsbDeviceEntry> devices;
        int openError;
        const char* path;
    } cases[] = {
        {"refused in the listing", {refusedBoard(3, 7)}, kUsbErrorAccess, "/dev/bus/usb/003/007"},
        {"refused at the open", {board(1, 12)}, kUsbErrorAccess, "/dev/bus/usb/001/012"},
    };
    for (const Case& c : cases) {
        for (bool coreThread : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (coreThread ? ", core on its thread" : ""));
            StartupOnFakeBus run(c.devices, c.openError, coreThread);
            // On failure, the boxes' texts joined by "|" show what was told instead.
            ASSERT_EQ(run.boxes.texts.size(), 2) << run.boxes.texts.join("|").toStdString();
            const QString& told = run.boxes.texts[0];
            EXPECT_EQ(run.boxes.kinds[0], platform::BoxKind::Error);
            for (const QString& part :
                 {QString::fromLatin1(c.path), QStringLiteral("0403:6010"),
                  QStringLiteral("sudo install -m 644 scripts/udev/60-kelvarione.rules "
                                 "/etc/udev/rules.d/"),
                  QStringLiteral("sudo udevadm control --reload-rules && sudo udevadm trigger")}) {
                EXPECT_TRUE(told.contains(part))
                    << part.toStdString() << " not in: " << told.toStdString();
            }
            // Then the end a board without a usable channel A always has.
            EXPECT_EQ(run.boxes.texts[1], kDeviceInUse);
            EXPECT_TRUE(run.form->terminateRequested());
            EXPECT_EQ(run.form->exitCode(), 1);
            EXPECT_FALSE(run.form->isVisible());
        }
    }
}

// Other failures keep to one box. With no board it is "No USB device"; a busy, gone or stringless
// board gets the device-in-use text. The stringless board's last log line has two spaces before
// "B" because its product is empty.
TEST(BoardAccessStartup, OtherEndsKeepTheirOwnBoxAlone) {
    const struct Case {
        const char* name;
        std::vector<UsbDeviceEntry> devices;
        int openError;
        const char* box;
        const char* lastLog;
    } cases[] = {
        {"no board", {}, kUsbErrorOther, "No USB device", "No USB device"},
        {"board held by another program",
         {board(3, 7)},
         kUsbErrorBusy,
         "Device already used, No Handle for the device, we quit",
         "we will not use it"},
        {"board gone while opened",
         {board(3, 7)},
         kUsbErrorNoDevice,
         "Device already used, No Handle for the device, we quit",
         "we will not use it"},
        {"board without its strings",
         {board(3, 7, "", "", kUsbErrorIo)},
         kUsbErrorOther,
         "Device already used, No Handle for the device, we quit",
         "device named:  B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartupOnFakeBus run(c.devices, c.openError, false);
        EXPECT_EQ(run.boxes.texts, QStringList{QString::fromLatin1(c.box)});
        EXPECT_EQ(run.form->logLines().last(), QString::fromLatin1(c.lastLog));
        EXPECT_TRUE(run.form->terminateRequested());
        EXPECT_EQ(run.form->exitCode(), 1);
    }
}

// A refused board and one whose strings failed for I/O produce identical logs, so the refusal
// shows only in its box.
TEST(BoardAccessStartup, TheRefusalAddsNoLogLine) {
    // The same board with and without its strings: the log of the refused one is that of a
    // board whose strings could not be read for another reason.
    StartupOnFakeBus refused({refusedBoard(3, 7)}, kUsbErrorAccess, false);
    StartupOnFakeBus unreadable({board(3, 7, "", "", kUsbErrorIo)}, kUsbErrorOther, false);
    EXPECT_EQ(refused.form->logLines(), unreadable.form->logLines());
}

}  // namespace
