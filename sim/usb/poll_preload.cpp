// Preloaded beside umockdev's library in a program that runs on the emulated board. umockdev
// opens /dev/bus/usb/BBB/DDD as a plain file in its testbed, always ready for writing, so
// libusb's wait for a reapable URB (POLLOUT on the node) would return at once, every time, and
// its event threads would spin. Here a wait for POLLOUT on such a node waits instead on a
// pipe the emulator keeps readable for as long as it holds a URB to be reaped: libusb wakes
// when the kernel would have woken it.
//
// The pipe's path comes in KV_USB_REAPABLE_FIFO; without it, poll() is left as it is.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using PollFunction = int (*)(pollfd*, nfds_t, int);

PollFunction realPoll() {
    static const auto function = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "poll"));
    return function;
}

// Opened once, never read: the emulator fills and empties it.
int reapableFd() {
    static std::atomic<int> fd{-2};
    int current = fd.load();
    if (current != -2) {
        return current;
    }
    const char* path = std::getenv("KV_USB_REAPABLE_FIFO");
    const int opened = path == nullptr ? -1 : ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!fd.compare_exchange_strong(current, opened) && opened >= 0) {
        ::close(opened);
    }
    return fd.load();
}

// The device node as umockdev opens it: a plain file at the node's path under the testbed's
// folder, its ioctls carried elsewhere. Read through the system call, past umockdev's readlink.
bool isUsbNode(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link, target, sizeof target - 1);
    if (length <= 0) {
        return false;
    }
    target[length] = '\0';
    const char* testbed = std::getenv("UMOCKDEV_DIR");
    return testbed != nullptr && std::strncmp(target, testbed, std::strlen(testbed)) == 0 &&
           std::strstr(target, "/dev/bus/usb/") != nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t count, int timeout) {
    const PollFunction real = realPoll();
    const int reapable = reapableFd();
    if (reapable < 0) {
        return real(fds, count, timeout);
    }
    std::vector<nfds_t> nodes;
    for (nfds_t i = 0; i < count; ++i) {
        if ((fds[i].events & POLLOUT) != 0 && isUsbNode(fds[i].fd)) {
            nodes.push_back(i);
        }
    }
    if (nodes.empty()) {
        return real(fds, count, timeout);
    }
    // The node itself is still watched for its hang-up and errors.
    std::vector<pollfd> watched(fds, fds + count);
    for (const nfds_t i : nodes) {
        watched[i].events = static_cast<short>(watched[i].events & ~POLLOUT);
    }
    watched.push_back({reapable, POLLIN, 0});
    const int result = real(watched.data(), watched.size(), timeout);
    if (result < 0) {
        return result;
    }
    const bool urbWaiting = (watched.back().revents & POLLIN) != 0;
    for (const nfds_t i : nodes) {
        if (urbWaiting) {
            watched[i].revents = static_cast<short>(watched[i].revents | POLLOUT);
        }
    }
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = watched[i].revents;
        ready += fds[i].revents != 0 ? 1 : 0;
    }
    return ready;
}
