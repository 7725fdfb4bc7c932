#pragma once
// What crossed the emulated board's USB, in a file the emulator maps and a program on the board
// may map too (its path in KV_USB_TRAFFIC): a benchmark counts the transfers its calls cost.
// Header only, so that a program on the board needs nothing of the emulator to read it.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace sim {

struct UsbTraffic {
    std::atomic<std::uint64_t> controlUrbs{0};
    std::atomic<std::uint64_t> bulkOutA{0};
    std::atomic<std::uint64_t> bulkInA{0};
    std::atomic<std::uint64_t> bulkInB{0};
    // Channel B's bytes the chip lost while a program had channel B's interface claimed; the
    // chip loses the stream too while nobody reads, before an open and after a close.
    std::atomic<std::uint64_t> lostBWhileClaimed{0};
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "shared between processes");

// The counters in the file at `path`, made and zeroed when `create`; null if it cannot be
// mapped. The mapping stays for the life of the process.
inline UsbTraffic* mapUsbTraffic(const char* path, bool create) {
    const int fd = create ? ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666)
                          : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (create && ::ftruncate(fd, sizeof(UsbTraffic)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* memory = ::mmap(nullptr, sizeof(UsbTraffic), create ? PROT_READ | PROT_WRITE : PROT_READ,
                          MAP_SHARED, fd, 0);
    ::close(fd);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    return create ? new (memory) UsbTraffic : static_cast<UsbTraffic*>(memory);
}

}  // namespace sim
