/*
 * Builds the umockdev testbed that makes the emulated chip appear on the bus. The constructor
 * writes a text record for the device and its two interfaces into the testbed, attaches the
 * server's ioctl handler to the node, then makes the reapable pipe and the traffic file under the
 * testbed's root. It stops at the first failure and records why in m_error, so later steps are
 * skipped. The server's unplug callback later takes the device back out of sysfs.
 */
#include "sim/usb/usb_emulation.h"

#include <sys/stat.h>

#include <cstdio>

namespace sim {
namespace {

constexpr const char* kDevicePath = "/devices/pci0000:00/0000:00:14.0/usb1/1-1";

// Two lowercase hex digits per byte, e.g. {0x12, 0x01} gives "1201"; the third char of digits
// holds snprintf's terminator.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    char digits[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// umockdev's record format: P path, N node, E udev property, A attribute, H binary attribute.
std::string deviceRecord(const EepromStrings& strings) {
    std::string record;
    record += std::string("P: ") + kDevicePath + "\n";
    record += "N: bus/usb/001/002\n";
    record += std::string("E: DEVNAME=") + UsbEmulation::kNode + "\n";
    record += "E: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: BUSNUM=001\nE: DEVNUM=002\n";
    record += "E: PRODUCT=403/6010/700\nE: TYPE=0/0/0\n";
    // Each value below is followed by an escaped \n, so every attribute file reads with a trailing
    // newline.
    const std::pair<const char*, std::string> attributes[] = {
        {"busnum", "1"},
        {"devnum", "2"},
        {"speed", "480"},
        {"bConfigurationValue", "1"},
        {"bNumConfigurations", "1"},
        {"bNumInterfaces", " 2"},
        {"bcdDevice", "0700"},
        {"idVendor", "0403"},
        {"idProduct", "6010"},
        {"manufacturer", strings.manufacturer},
        {"product", strings.product},
        {"serial", strings.serial},
    };
    for (const auto& [name, value] : attributes) {
        record += std::string("A: ") + name + "=" + value + "\\n\n";
    }
    // The descriptor bytes go in hex as a binary attribute; the blank line that follows ends the
    // device's entry before its interfaces.
    record += "H: descriptors=" + hex(Ft2232h::descriptors()) + "\n\n";
    // Its two interfaces, with no driver bound.
    for (int interface = 0; interface < 2; ++interface) {
        const std::string number = std::to_string(interface);
        record += std::string("P: ") + kDevicePath + "/1-1:1." + number + "\n";
        record += "E: DEVTYPE=usb_interface\nE: SUBSYSTEM=usb\nE: INTERFACE=255/255/255\n";
        record += "A: bInterfaceNumber=0" + number + "\\n\nA: bNumEndpoints=02\\n\n";
        record += "A: bInterfaceClass=ff\\n\nA: interface=" + strings.product + "\\n\n\n";
    }
    return record;
}

}  // namespace

// The chip must exist before the server, which keeps a reference to it; both are declared in that
// order, so members initialise in that order.
UsbEmulation::UsbEmulation(const Scenario& scenario)
    : m_chip(std::make_unique<Ft2232h>(scenario)),
      m_server(std::make_unique<UsbdevfsServer>(*m_chip)),
      m_testbed(umockdev_testbed_new()) {
    // Kept for removeDevice, which names the device by this sysfs path.
    m_sysfsPath = std::string("/sys") + kDevicePath;
    GError* error = nullptr;
    // Either call may fail; the GError message is used when one was set, and it is freed before
    // returning.
    if (!umockdev_testbed_add_from_string(m_testbed, deviceRecord(m_chip->strings()).c_str(),
                                          &error) ||
        !umockdev_testbed_attach_ioctl(m_testbed, kNode, m_server->handler(), &error)) {
        m_error = error != nullptr ? error->message : "umockdev testbed failed";
        g_clear_error(&error);
        return;
    }
    // Path depends on the testbed root, so this comes after the testbed is filled.
    if (!m_server->makeReapableFifo(reapableFifo())) {
        m_error = "cannot make " + reapableFifo();
        return;
    }
    if (!m_server->makeTrafficFile(trafficFile())) {
        m_error = "cannot make " + trafficFile();
        return;
    }
    // Runs once when the board goes away, outside the server's lock; it captures this, which stays
    // valid because this object owns the server.
    m_server->onUnplug([this] { removeDevice(); });
}

// The server is torn down first, stopping its ticker thread and disconnecting its handler, before
// the testbed that holds the node is released.
UsbEmulation::~UsbEmulation() {
    m_server.reset();
    g_object_unref(m_testbed);
}

std::string UsbEmulation::rootDir() const {
    // The root string umockdev returns is owned by the caller, so it is copied and freed.
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    std::string out = root;
    g_free(root);
    return out;
}

bool UsbEmulation::denyAccess() {
    // Mode 0 on the node's file in the testbed; true only if chmod succeeded.
    return chmod((rootDir() + kNode).c_str(), 0) == 0;
}

void UsbEmulation::removeDevice() {
    // umockdev sends the remove uevent as it takes the device out of sysfs.
    umockdev_testbed_remove_device(m_testbed, m_sysfsPath.c_str());
}

}  // namespace sim
