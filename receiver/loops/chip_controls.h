#pragma once
// The chip steps of the tuner, AGC, LNB and tone controls and of the constellation sampler:
// each write is followed by the read-back the control shows, so a control always shows what
// the chip holds. An empty read-back means the write or the read failed: nothing to show.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/lnb_supply.h"
#include "boardlink/stv09xx_driver.h"
#include "boardlink/tuner_controls.h"
#include "receiver/startup/nim_profile.h"

namespace receiver {

class ReceiverCore;

// AGC1's reference, AGC2's coefficient and reference: written, then read back.
std::optional<std::uint8_t> setAgc1Ref(boardlink::Stv09xxDriver& d, std::uint8_t value);
std::optional<std::uint8_t> getAgc1Ref(boardlink::Stv09xxDriver& d);
std::optional<std::uint8_t> setAgc2Coef(boardlink::Stv09xxDriver& d, std::uint8_t coef);
std::optional<std::uint8_t> getAgc2Coef(boardlink::Stv09xxDriver& d);
std::optional<std::uint8_t> setAgc2Ref(boardlink::Stv09xxDriver& d, std::uint8_t value);
std::optional<std::uint8_t> getAgc2Ref(boardlink::Stv09xxDriver& d);

struct Agc1BetaAndPwm {
    std::uint8_t beta = 0;
    std::uint8_t period = 0;
};
std::optional<Agc1BetaAndPwm> setAgc1BetaAndPwm(boardlink::Stv09xxDriver& d,
                                                const Agc1BetaAndPwm& p);
std::optional<Agc1BetaAndPwm> getAgc1BetaAndPwm(boardlink::Stv09xxDriver& d);

void setAgc1PushPull(boardlink::Stv09xxDriver& d, bool pushPull);

struct BasebandGainParams {
    boardlink::TunerChip chip = boardlink::TunerChip::None;
    std::uint8_t address = 0;
    std::int32_t db = 0;
    bool pushPull = true;
};
struct BasebandGain {
    std::int32_t db = 0;
    // The bar's position of that gain.
    int position = 0;
    bool pushPull = true;
};
// The gain written, then read back (the STV6111 has none to read).
std::optional<BasebandGain> setBaseBandGain(boardlink::Stv09xxDriver& d,
                                            const BasebandGainParams& p);
std::optional<BasebandGain> getBaseBandGain(boardlink::Stv09xxDriver& d,
                                            const BasebandGainParams& p);

struct BandwidthParams {
    boardlink::TunerChip chip = boardlink::TunerChip::None;
    std::uint8_t address = 0;
    // The bandwidth asked for, and what the window showed before.
    std::uint8_t wantedMhz = 0;
    std::uint8_t shownMhz = 0;
};
struct BandwidthResult {
    std::uint8_t mhz = 0;
    int position = 0;
    std::vector<QString> log;
};
BandwidthResult setBandWidth(boardlink::Stv09xxDriver& d, const BandwidthParams& p);
BandwidthResult getBandWidth(boardlink::Stv09xxDriver& d, const BandwidthParams& p);

// The STV6120's LNA switches and paths as read back; a failed read leaves it and the later
// ones empty.
struct Stv6120LnaState {
    bool lnaAOn = false, lnaA = false, lnaB = false, lnaDOn = false;
};
struct Stv6120PathState {
    bool sdOff = false, syn = false;
};
struct Stv6120LnaAndPaths {
    std::optional<Stv6120LnaState> lna;
    // The RF input of each path, as an item of its choice.
    std::optional<std::array<int, 2>> inputs;
    std::optional<Stv6120PathState> path1, path2;
};
Stv6120LnaAndPaths getSTV6120LNAbandPath(boardlink::Stv09xxDriver& d);

struct Stv6120LnaParams {
    bool path1 = false, path2 = false;
    Stv6120LnaState lna;
    std::uint8_t address = 0;
};
struct Stv6120LnaResult {
    // False when the chip did not answer before anything was written.
    bool written = false;
    Stv6120LnaAndPaths readBack;
    std::vector<QString> log;
};
Stv6120LnaResult setSTV6120LNAandBandPath(boardlink::Stv09xxDriver& d, const Stv6120LnaParams& p);
bool setSTV6120RFinputPath(boardlink::Stv09xxDriver& d, int path1Input, int path2Input);

struct TunerFrequency {
    std::uint32_t khz = 0;
    bool locked = true;
};
// The tuner's frequency; `address` is the chosen input's tuner where there are two.
std::optional<TunerFrequency> AfficheFrequency(boardlink::Stv09xxDriver& d,
                                               const NimProfile& profile, std::uint8_t address);
std::optional<TunerFrequency> AfficheFrequency2(boardlink::Stv09xxDriver& d, std::uint8_t address);

struct TunerContents {
    // Nothing to show for a NIM without a tuner the panel knows.
    bool shown = false;
    QString text;
    std::vector<QString> log;
};
TunerContents AfficheContenuTuner(boardlink::Stv09xxDriver& d, const NimProfile& profile);

struct LnbVoltageParams {
    bool outputB = false;
    int item = 0;
};
void setVoltageLNB(boardlink::Stv09xxDriver& d, const LnbVoltageParams& p);

struct ToneParams {
    std::uint8_t nimType = 0;
    // Output B of a two-output board (the STV0910's other path).
    bool outputB = false;
    std::uint32_t masterClockHz = 0;
    bool on = false;
};
// The tone's divider, then its switch, in the registers of this NIM and output.
void Switch22kHzOnOff(boardlink::Stv09xxDriver& d, const ToneParams& p);

struct ConstellationSample {
    std::array<std::int32_t, 16> symbolsI{}, symbolsQ{};
    std::array<bool, 16> read{};
};
// Sixteen symbols in one exchange.
ConstellationSample readConstellationSample(boardlink::Stv09xxDriver& d);

// The tuner controls' commands: the controls' positions in, converted for the tuner of the
// core's NIM and written there; empty when that NIM has no tuner to write to.

struct BasebandGainRequest {
    int barPosition = 0;
    bool pushPull = true;
};
struct BasebandGainShown {
    boardlink::TunerChip chip = boardlink::TunerChip::None;
    // What was read back, when it was.
    std::optional<BasebandGain> gain;
};
std::optional<BasebandGainShown> setBaseBandGainFromBar(ReceiverCore& core,
                                                        boardlink::Stv09xxDriver& d,
                                                        const BasebandGainRequest& request);
BasebandGainShown readBaseBandGain(ReceiverCore& core, boardlink::Stv09xxDriver& d, bool pushPull);

struct BandwidthRequest {
    int barPosition = 0;
    // The second input chosen (its own tuner on a NIM with two).
    bool secondInput = false;
    // What the window shows now.
    std::uint8_t shownMhz = 0;
};
// The tuner the bandwidth goes to: the chosen input's where the NIM has two.
std::uint8_t bandwidthTunerAddress(const NimProfile& nim, bool secondInput);
std::optional<BandwidthResult> setBandWidthFromBar(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                                   const BandwidthRequest& request);
BandwidthResult readBandWidth(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                              const BandwidthRequest& request);

// The STV6120's switches as the debug panel stands; written to the core's tuner.
struct Stv6120LnaRequest {
    bool path1 = false, path2 = false;
    Stv6120LnaState lna;
};
Stv6120LnaResult setStv6120LnaAndPaths(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                       const Stv6120LnaRequest& request);

// The tuner's gain, and its bandwidth if asked for, read back into their controls; nothing is
// read while the core knows no NIM.
struct TunerReadBackRequest {
    bool pushPull = true;
    BandwidthRequest bandwidth;
    bool withBandwidth = false;
};
struct TunerReadBack {
    BasebandGainShown gain;
    std::optional<BandwidthResult> bandwidth;
};
std::optional<TunerReadBack> readTunerBack(ReceiverCore& core, boardlink::Stv09xxDriver& d,
                                           const TunerReadBackRequest& request);

// The second tuner's frequency and the tuner's registers, of the core's NIM.
std::optional<TunerFrequency> readFrequency2(ReceiverCore& core, boardlink::Stv09xxDriver& d);
TunerContents readTunerContents(ReceiverCore& core, boardlink::Stv09xxDriver& d);

}  // namespace receiver
