// Runs a command on an FT2232H emulated below libusb, for as long as the command runs, and
// returns its exit status. The board follows a simulator scenario (the default one without).
//
//   kv_usb_emulator [--scenario FILE] [--symbol-rate KSPS] [--round-trip-us MICROSECONDS]
//                   [--unplug-after SECONDS] [--deny-access] -- COMMAND...
//
// --symbol-rate sets the first station's rate, past what a scenario file may give (which is
// what the receiver tunes to), for a board run faster than a user's station. --round-trip-us
// sets channel A's round trip, as the scenario's roundTripMicros does.

#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/usb/usb_emulation.h"

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr const char* kStationStream = "qo100-station.ts";
constexpr std::chrono::milliseconds kWaitStep{20};

volatile sig_atomic_t g_signal = 0;

void usage() {
    std::fprintf(stderr,
                 "usage: kv_usb_emulator [--scenario FILE] [--symbol-rate KSPS] "
                 "[--round-trip-us US] [--unplug-after SECONDS] [--deny-access] -- COMMAND "
                 "[ARGS...]\n");
}

// Root opens any file; without these capabilities it gets EACCES like any other user. They
// leave the bounding set too: root's exec would give them back otherwise.
void dropFileAccessOverride() {
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
        data[cap / 32].inheritable &= ~(1u << (cap % 32));
    }
    syscall(SYS_capset, &header, data);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> scenarioFile;
    std::optional<double> unplugAfter;
    std::optional<std::uint32_t> symbolRateKs;
    std::optional<std::uint32_t> roundTripUs;
    bool denyAccess = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (arg == "--scenario" && i + 1 < argc) {
            scenarioFile = argv[++i];
        } else if (arg == "--symbol-rate" && i + 1 < argc) {
            symbolRateKs = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--round-trip-us" && i + 1 < argc) {
            roundTripUs = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--unplug-after" && i + 1 < argc) {
            unplugAfter = std::atof(argv[++i]);
        } else if (arg == "--deny-access") {
            denyAccess = true;
        } else {
            usage();
            return 2;
        }
    }
    if (i >= argc) {
        usage();
        return 2;
    }

    sim::Scenario scenario = sim::defaultScenario();
    if (!scenarioFile) {
        // The default stations play the stream file beside this program, as the simulated
        // board does beside the receiver.
        std::error_code ec;
        const auto stream =
            std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / kStationStream;
        if (!ec && std::filesystem::is_regular_file(stream, ec)) {
            scenario.boards[0].transportStreams.assign(scenario.boards[0].sky.size(),
                                                       stream.string());
        }
    }
    if (scenarioFile) {
        std::string error;
        auto loaded = sim::loadScenario(*scenarioFile, error);
        if (!loaded) {
            std::fprintf(stderr, "kv_usb_emulator: %s\n", error.c_str());
            return 2;
        }
        scenario = std::move(*loaded);
    }
    if (scenario.boards.empty()) {
        std::fprintf(stderr, "kv_usb_emulator: the scenario has no board\n");
        return 2;
    }
    if (scenario.boards.size() > 1) {
        std::fprintf(stderr, "kv_usb_emulator: only the scenario's first board is emulated\n");
    }
    if (symbolRateKs) {
        if (*symbolRateKs == 0 || scenario.boards[0].sky.empty()) {
            std::fprintf(stderr, "kv_usb_emulator: --symbol-rate needs a rate and a station\n");
            return 2;
        }
        scenario.boards[0].sky[0].symbolRateKs = *symbolRateKs;
    }
    if (roundTripUs) {
        scenario.boards[0].roundTripMicros = *roundTripUs;
    }

    sim::UsbEmulation emulation(scenario);
    if (!emulation.error().empty()) {
        std::fprintf(stderr, "kv_usb_emulator: %s\n", emulation.error().c_str());
        return 2;
    }
    const std::size_t userArea = scenario.boards[0].userArea.size();
    if (emulation.chip().eepromUserAreaBytes() != userArea) {
        std::fprintf(stderr,
                     "kv_usb_emulator: the EEPROM's strings leave room for %zu of the user "
                     "area's %zu bytes\n",
                     emulation.chip().eepromUserAreaBytes(), userArea);
    }
    // The board's calls traced as the simulated board traces them, from this run on.
    if (const char* trace = std::getenv("KELVARIONE_SIM_TRACE"); trace != nullptr && *trace) {
        std::remove(trace);
        if (!emulation.chip().traceTo(trace)) {
            std::fprintf(stderr, "kv_usb_emulator: %s cannot be opened\n", trace);
            return 2;
        }
    }
    if (denyAccess && !emulation.denyAccess()) {
        std::fprintf(stderr, "kv_usb_emulator: cannot take the node's permissions away\n");
        return 2;
    }

    // Our poll() for umockdev's device nodes lies beside this program.
    std::string pollPreload = "libkv_usb_poll.so";
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0) {
        const std::string path = self;
        pollPreload = path.substr(0, path.rfind('/') + 1) + pollPreload;
    }

    // umockdev's preload keeps one of its 50 slots for every failed open of a /dev path, and
    // ALSA's probe of 32 cards alone uses them up: the command gets a null sound device.
    const std::string alsaConfig = emulation.rootDir() + "/alsa-null.conf";
    if (FILE* file = std::fopen(alsaConfig.c_str(), "w")) {
        std::fputs("pcm.!default { type null }\nctl.!default { type hw card 0 }\n", file);
        std::fclose(file);
    }

    // The command's environment, made before fork(): the child of this threaded process may
    // only make system calls.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    std::string& preload = environment["LD_PRELOAD"];
    preload = pollPreload + ":" + kPreload + (preload.empty() ? "" : ":" + preload);
    environment["KV_USB_REAPABLE_FIFO"] = emulation.reapableFifo();
    environment["KV_USB_TRAFFIC"] = emulation.trafficFile();
    environment.emplace("ALSA_CONFIG_PATH", alsaConfig);
    if (symbolRateKs) {
        environment["KV_USB_SYMBOL_RATE"] = std::to_string(*symbolRateKs);
    }
    // The board's sky, for a program that tunes it; empty for the default scenario.
    environment["KV_USB_SCENARIO"] = scenarioFile ? *scenarioFile : "";
    // Preloaded libraries come before a sanitizer's runtime in a sanitized command.
    environment["ASAN_OPTIONS"] += ":verify_asan_link_order=0";
    std::vector<std::string> entries;
    for (const auto& [name, value] : environment) {
        entries.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("kv_usb_emulator: fork");
        return 2;
    }
    if (child == 0) {
        if (denyAccess) {
            dropFileAccessOverride();
        }
        execvpe(argv[i], argv + i, envp.data());
        static const char failed[] = "kv_usb_emulator: the command cannot be run\n";
        (void)!write(STDERR_FILENO, failed, sizeof failed - 1);
        _exit(127);
    }

    // Ctrl-C and termination go to the command; we wait for it to end.
    struct sigaction forward {};
    forward.sa_handler = [](int signal) { g_signal = signal; };
    sigaction(SIGINT, &forward, nullptr);
    sigaction(SIGTERM, &forward, nullptr);

    const auto start = std::chrono::steady_clock::now();
    bool unplugged = false;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (g_signal != 0) {
            kill(child, g_signal);
            g_signal = 0;
        }
        if (unplugAfter && !unplugged &&
            std::chrono::steady_clock::now() - start >=
                std::chrono::duration<double>(*unplugAfter)) {
            std::fprintf(stderr, "kv_usb_emulator: unplugging the board\n");
            emulation.unplug();
            unplugged = true;
        }
        std::this_thread::sleep_for(kWaitStep);
    }
    const auto counters = emulation.server().counters();
    std::fprintf(stderr,
                 "kv_usb_emulator: %llu URBs submitted, %llu reaped, %llu empty reaps, %llu "
                 "channel B bytes lost in the chip (%llu while channel B was claimed)\n",
                 static_cast<unsigned long long>(counters.urbsSubmitted),
                 static_cast<unsigned long long>(counters.urbsReaped),
                 static_cast<unsigned long long>(counters.emptyReaps),
                 static_cast<unsigned long long>(emulation.chip().fifoBytesLost()),
                 static_cast<unsigned long long>(emulation.server().traffic().lostBWhileClaimed));
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
