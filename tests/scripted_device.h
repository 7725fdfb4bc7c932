#pragma once
// A register-file device whose acknowledges a test decides, transaction by transaction.

#include <functional>
#include <vector>

#include "sim/register_file_device.h"

namespace kvtest {

class ScriptedDevice : public sim::RegisterFileDevice {
  public:
    explicit ScriptedDevice(int pointerBits) : RegisterFileDevice(pointerBits) {}

    // transaction counts address bytes sent to the device, from 0.
    std::function<bool(int transaction)> ackAddress = [](int) { return true; };
    // byteIndex counts the bytes written since the address, from 0.
    std::function<bool(int transaction, int byteIndex)> ackByte = [](int, int) { return true; };

    bool addressed(bool read) override {
        current = transactions++;
        byteIndex = 0;
        bytesPerTransaction.push_back(0);
        return ackAddress(current) && RegisterFileDevice::addressed(read);
    }

    bool received(std::uint8_t byte) override {
        ++bytesPerTransaction.back();
        if (!ackByte(current, byteIndex++)) {
            return false;
        }
        return RegisterFileDevice::received(byte);
    }

    int transactions = 0;
    int current = -1;
    int byteIndex = 0;
    std::vector<int> bytesPerTransaction;
};

}  // namespace kvtest
