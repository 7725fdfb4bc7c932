/*
 * Turns the PID detection switch's tag into a decision, which advances the stream generation by
 * one on arming. It also takes a program the entries already hold as playing only when the graph
 * plays that program's codecs.
 */
#include "receiver/ts/pid_detection.h"

namespace receiver {

PidDetectionSwitch ButtonGetPidSwitched(int tag, std::uint32_t generation, const QString& langue) {
    PidDetectionSwitch s;
    s.Arm = tag == 1;
    s.IniPidsEnabled = !s.Arm;
    if (s.Arm) {
        s.Generation = generation + 1;
        // The language must match "Français" exactly; any other text gives the non-French caption.
        s.French = langue == QString::fromUtf8("Français");
    }
    return s;
}

bool TmrAnalyseDVBTimer(bool graphPlaying, const std::optional<CodecIds>& graphCodecs,
                        const CodecIds& programCodecs) {
    if (!graphPlaying || !graphCodecs) {
        return true;
    }
    return *graphCodecs == programCodecs;
}

}  // namespace receiver
