#pragma once
// The main of the benchmarks that run the window: one whole-number option of their own, the
// station listener and UDP output kept to this machine, and a Qt application around the runs.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "stream/loopback_guard.h"

namespace kvbench {

// `option` is written as "--name=", and `value` takes what follows it (at least `minimum`).
inline int runWindowBenchmarks(int argc, char** argv, const std::string& option, int& value,
                               int minimum) {
    // Our own option, taken out before Qt and the library see the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(option, 0) == 0) {
            value = std::max(minimum, std::atoi(arg.c_str() + option.size()));
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    qputenv(stream::kLoopbackOnlyVariable, "1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kvbench
