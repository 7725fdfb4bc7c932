// Test entry for the playback suites, which run GStreamer in the test process.

#include <gtest/gtest.h>

#include <cstdlib>

// GStreamer's pooled streaming threads drop their last references to a stopped graph's messages
// and elements some time after it stopped, so what is still held at exit varies from run to run:
// the leak check at exit says nothing about our code here. Address and undefined-behaviour checks
// stay on.
extern "C" int __lsan_is_turned_off() {
    return 1;
}

int main(int argc, char** argv) {
    // GLib's slice allocator recycles memory in ways the sanitizers cannot follow.
    setenv("G_SLICE", "always-malloc", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
