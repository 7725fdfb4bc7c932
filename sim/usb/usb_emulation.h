#pragma once
// An FT2232H emulated below libusb: a umockdev testbed with the device in its sysfs and its
// node answered by our usbdevfs server. Programs started with LD_PRELOAD=libumockdev-preload.so.0
// and this testbed's UMOCKDEV_DIR see it as a board on the bus.

#include <umockdev.h>

#include <memory>
#include <string>

#include "sim/scenario.h"
#include "sim/usb/ft2232h.h"
#include "sim/usb/usbdevfs_server.h"

namespace sim {

class UsbEmulation {
  public:
    static constexpr const char* kNode = "/dev/bus/usb/001/002";

    // Sets UMOCKDEV_DIR in this process's environment, as umockdev does.
    explicit UsbEmulation(const Scenario& scenario);
    ~UsbEmulation();

    // Empty when the testbed is up, else what went wrong.
    const std::string& error() const { return m_error; }
    std::string rootDir() const;
    // The pipe that is readable while a URB waits to be reaped (see poll_preload.cpp).
    std::string reapableFifo() const { return rootDir() + "/kv-usb-reapable"; }
    // The traffic counters' file (see usb_traffic.h).
    std::string trafficFile() const { return rootDir() + "/kv-usb-traffic"; }
    // The node refuses to open (EACCES) for a process without CAP_DAC_OVERRIDE.
    bool denyAccess();
    // The board goes away: its URBs fail, the device leaves sysfs with a remove uevent.
    void unplug() { m_server->unplug(); }

    Ft2232h& chip() { return *m_chip; }
    UsbdevfsServer& server() { return *m_server; }

  private:
    void removeDevice();

    std::unique_ptr<Ft2232h> m_chip;
    std::unique_ptr<UsbdevfsServer> m_server;
    UMockdevTestbed* m_testbed = nullptr;
    std::string m_sysfsPath;
    std::string m_error;
};

}  // namespace sim
