#pragma once
// Keeps one libVLC instance for the whole test program. libVLC unloads its plugins with its last
// instance, and what a plugin left allocated would then show in the leak check at exit with no
// module to name; kept loaded, libVLC's own allocations carry its modules' names and the
// suppressions file can leave them out while ours stay checked.

#include <gtest/gtest.h>

#include "playback/vlc_library.h"

namespace kvtest {

class VlcKeeper : public ::testing::Environment {
  public:
    void SetUp() override {
        static playback::VlcLibrary library;
        if (library.load({}) == playback::VlcLibrary::Outcome::Loaded) {
            static const char* const args[] = {"--quiet"};
            s_instance = library.libvlc_new(1, args);
        }
    }

  private:
    static inline playback::libvlc_instance_t* s_instance = nullptr;
};

inline const auto* const kVlcKeeper = ::testing::AddGlobalTestEnvironment(new VlcKeeper);

}  // namespace kvtest
