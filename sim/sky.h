#pragma once
// The signals a simulated board's RF input carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class DvbStandard { DvbS, DvbS2 };

// A scripted change of a signal, at a time counted from the simulator's start (the first
// reading of its clock); the fields given replace the signal's values from then on.
struct SignalEvent {
    double atSeconds = 0;
    std::optional<bool> present;
    std::optional<double> cnDb;
    std::optional<double> levelDbm;
};

struct SignalSpec {
    double frequencyKhz = 0;  // at the tuner input, i.e. after the LNB
    double symbolRateKs = 0;
    DvbStandard standard = DvbStandard::DvbS2;
    // DVB-S2: the MODCOD number 1..28. DVB-S: the punctured-rate code VITCURPUN reports
    // (13 = 1/2, 18 = 2/3, 21 = 3/4, 24 = 5/6, 25 = 6/7, 26 = 7/8).
    std::uint8_t modcod = 0;
    double cnDb = 10.0;
    // DVB-S2 frame type bits: bit 1 short frames, bit 0 pilots.
    bool shortFrames = false;
    bool pilots = false;
    // The RF level the receiver's level display should show.
    double levelDbm = -60.0;
    bool present = true;              // at the start, before any event
    std::vector<SignalEvent> events;  // in time order
};

// What a signal looks like at a moment.
struct SignalState {
    bool present = true;
    double cnDb = 0;
    double levelDbm = 0;
};
SignalState stateAt(const SignalSpec& signal, double seconds);

// Names accepted for `modcod`:
//   DVB-S2: "QPSK 1/4" .. "QPSK 9/10", "8PSK 3/5" .. "8PSK 9/10", "16APSK 2/3" .. "16APSK 9/10",
//           "32APSK 3/4" .. "32APSK 9/10" (the 28 MODCODs), or the MODCOD number 1..28;
//   DVB-S:  "QPSK 1/2", "QPSK 2/3", "QPSK 3/4", "QPSK 5/6", "QPSK 6/7", "QPSK 7/8", or the
//           rate alone ("3/4").
// Returns the value SignalSpec::modcod holds, or nothing for a name the standard lacks.
std::optional<std::uint8_t> modcodFromName(DvbStandard standard, const std::string& name);

}  // namespace sim
