#pragma once
// The chip steps of the DVB-S2 MODCOD lists and of the switch between the DVB-S decoder and the
// DVB-S2 LDPC path, on the driver's demodulator path. They return what they read and the log
// lines they made, in order; the window shows them.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"

namespace receiver {

// What the MODCOD list steps need of the window's controls.
struct ModcodParams {
    bool stv0910 = false;
    bool debug = false;
    int fecMode = 0;  // 0 automatic (every MODCOD), 1 manual (one MODCOD)
    int frame = 0;
    int pilots = 0;
    int modulation = -1;
    // The chosen rate item of each modulation: QPSK, 8PSK, 16APSK, 32APSK.
    std::array<int, 4> rate{-1, -1, -1, -1};
    // DVB-S2 shown or chosen: the DVB-S2 lists are read back.
    bool s2 = false;
};

// The log lines of the steps in order, and the debug texts' values read.
struct ModcodResult {
    std::vector<QString> logs;
    std::optional<std::uint8_t> prvit;  // the DVB-S code rates searched
    std::optional<std::uint8_t> clk2;   // STOPCLK2 read back
    // False when a step failed and ended the sequence.
    bool ok = true;
};

// Every MODCOD the NIM decodes, then the read-back.
ModcodResult Activate_modcod_Full(boardlink::Stv09xxDriver& d, const ModcodParams& p);
// The stop list and the one MODCOD chosen.
ModcodResult Activate_modcod_Single(boardlink::Stv09xxDriver& d, const ModcodParams& p);
// The DVB-S code rates and the MODCOD lists read back (automatic mode only).
ModcodResult getSTV0903FECvalues(boardlink::Stv09xxDriver& d, const ModcodParams& p);
// The DVB-S2 path: the decoder reset, the lists, the delineator reset and the LDPC clocks on.
ModcodResult SetLDPCmode(boardlink::Stv09xxDriver& d, const ModcodParams& p);
// The wait the first lock leaves after SetLDPCmode.
bool waitLdpcSettled(boardlink::Stv09xxDriver& d);

// Nothing decoded: the stop list.
bool Stop_modcod(boardlink::Stv09xxDriver& d);

// The decoder stopped: STOPCLK2 and STOPCLK1 as read back after, when they were.
struct LdpcStopped {
    std::optional<std::uint8_t> clk2;
    std::optional<std::uint8_t> clk1;
};
LdpcStopped StopLDPCmode(boardlink::Stv09xxDriver& d, bool stv0910);

// The debug panel's LDPC settings: one register each, written as its slider moves.
struct LdpcSetting {
    const char* name;  // the slider's object name
    int maximum;
    int start;  // -1: left where it is
    std::uint16_t reg;
    bool pathRelative;
    const char* failure;  // logged when the write fails
};
extern const std::array<LdpcSetting, 9> kLdpcSettings;

struct LdpcSettingWrite {
    std::size_t setting = 0;  // index in kLdpcSettings
    int value = 0;
};
// The log lines of the write (its failure, if it failed).
std::vector<QString> writeLdpcSetting(boardlink::Stv09xxDriver& d, const LdpcSettingWrite& p);

}  // namespace receiver
