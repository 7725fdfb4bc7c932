#pragma once

#include <filesystem>

namespace kvtest {

// The descriptors this process has open: a leak shows as a count that keeps growing.
inline int openDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        static_cast<void>(entry);
        ++n;
    }
    return n;
}

}  // namespace kvtest
