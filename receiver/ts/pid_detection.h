#pragma once
// What the automatic PID detection's switch and its analysis tick decide: plain values from the
// window's controls and state in, a plain decision out.

#include <QString>
#include <cstdint>
#include <optional>

namespace receiver {

// ButtonGetPidSwitched: the switch's tag 1 arms the detection, 0 disarms it. Arming starts a
// new stream generation, so blocks the reader still hands on from before are not captured.
struct PidDetectionSwitch {
    bool Arm = false;
    std::uint32_t Generation = 0;  // armed: the generation the capture waits for
    bool French = false;           // the "no video" caption's language
    bool IniPidsEnabled = true;    // the settings' PIDs button, usable only while disarmed
};
PidDetectionSwitch ButtonGetPidSwitched(int tag, std::uint32_t generation, const QString& langue);

// The codecs a graph plays or a program needs, each as its codec's number (0 for none).
struct CodecIds {
    int Video = 0;
    int Audio = 0;
    bool operator==(const CodecIds&) const = default;
};

// TmrAnalyseDVBTimer: whether the program whose PIDs the entries already hold is taken as
// playing. The PIDs alone do not tell: stations often share theirs, and a graph built for other
// codecs plays nothing of this one. Without a graph playing, or its codecs unknown, the PIDs
// decide. When this is false the program is selected anew.
bool TmrAnalyseDVBTimer(bool graphPlaying, const std::optional<CodecIds>& graphCodecs,
                        const CodecIds& programCodecs);

}  // namespace receiver
