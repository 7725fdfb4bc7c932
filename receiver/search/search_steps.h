#pragma once
// The carrier search's chip steps: the search mode, the derotator's start and its window, the
// loop settings a search starts with and the search command. Each runs on the core's thread
// with a driver for the current path and returns what the window shows, log lines in order.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "boardlink/stv09xx_driver.h"

namespace receiver {

// A register read back for the register panel, with its path-1 address.
struct RegisterRead {
    std::uint16_t address = 0;
    std::uint8_t value = 0;
};

// The search mode selector's items ("Blind scan at freq int" .. "Bandwidth scan").
inline constexpr int kSearchModeItems = 11;
// The item that starts the warm search.
inline constexpr int kWarmStartItem = 4;
// The DMDISTATE value of a search mode item (0 outside the items).
std::uint8_t searchModeValue(int item);

struct SearchModeParams {
    int item = 0;
};
struct SearchModeResult {
    std::vector<QString> logs;
    std::optional<std::uint8_t> demodMode;  // DMDISTATE as read back after the write
};
// The search mode written and read back.
SearchModeResult setSearchMode(boardlink::Stv09xxDriver& d, const SearchModeParams& p);

// The DC offset compensation item as its control holds it.
struct DcOffsetItem {
    int index = -1;
    int count = 0;
};
// The IQ compensation state read back after the DC item changed.
struct IqCompensation {
    std::uint8_t dc = 0, amplitude = 0, quadrature = 0;
    std::optional<std::uint8_t> agc1cfg;
};
// A DC item change: the compensation read back (when it could be) and the item to show.
struct DcOffsetShown {
    std::optional<IqCompensation> iq;
    int index = -1;
};

// The derotator's start and base as read back, with what they mean in kHz.
struct DerotatorStart {
    std::optional<std::uint16_t> init;  // CFRINIT
    std::optional<std::uint16_t> base;  // CFRIBASE, read only after CFRINIT was
    std::int64_t initKhz = 0, baseKhz = 0;
};

// The derotator words for a start at `khz` (the demodulator's sense). The carrier window's
// words move only while the start is inside the derotator's range; otherwise they keep `up`
// and `low`.
struct CarrierWords {
    std::int32_t init = 0;
    std::uint16_t up = 0, low = 0;
    std::uint8_t initHigh = 0, initLow = 0;  // the start word's bytes as written
};
CarrierWords carrierWords(std::int32_t khz, double masterClockHz, std::uint16_t up,
                          std::uint16_t low);

struct CarrierStartParams {
    bool stv0910 = false;
    std::uint8_t initHigh = 0, initLow = 0;
    bool narrow = false;  // the carrier window is set, not opened
    std::uint16_t upWord = 0, lowWord = 0;
    std::int64_t clockKhz = 0;  // the master clock, for the kHz read-back
};
struct CarrierStartResult {
    int failures = 0;  // writes that failed, one "raté" each
    DerotatorStart start;
};
// The derotator's start written, the carrier window set or opened, the start read back.
CarrierStartResult carrierStart(boardlink::Stv09xxDriver& d, const CarrierStartParams& p);

// What a full search start carries from its first sequence to its second.
struct SearchStartCarry {
    bool stopped = false;  // a failure in the first ends the start
    DcOffsetItem dc;
    int item = 0;  // the search mode item the second writes
};

struct SearchSettingsParams {
    bool stv0910 = false;
    bool narrow = false;
    std::uint16_t upWord = 0, lowWord = 0;
    bool doppler = false;
    unsigned srScan = 0, srRange = 0;
    std::uint32_t symbolRateSps = 0;
    bool decodesDvbs2 = false;  // the demodulator decodes DVB-S2 now
    int dvbMode = 0;            // the standard chosen: 0 DVB-S, 1 DVB-S2, 2 automatic
};
struct SearchSettingsResult {
    std::vector<QString> logs;
    std::optional<DcOffsetShown> dc;
    std::optional<RegisterRead> demodModeConfig;
    std::optional<std::uint8_t> dmdcfg2;
    bool stopped = false;
};
// The first half of a search start: the TS output reset, the DC compensation at rest, the
// demodulator reset, the carrier window and the loop settings for the symbol rate.
SearchSettingsResult searchStartSettings(boardlink::Stv09xxDriver& d, const SearchSettingsParams& p,
                                         SearchStartCarry& carry);

struct SearchCommandParams {
    int item = 0;  // the search mode item
    bool stv0910 = false;
    std::int64_t clockKhz = 0;
};
struct SearchCommandResult {
    bool ran = false;  // false when the first half stopped
    DerotatorStart start;
    std::vector<QString> logs;
    std::optional<DcOffsetShown> dc;
};
// The second half: the search mode written (which starts the search), the TS output reset
// released and the DC compensation back on.
SearchCommandResult searchStartCommand(boardlink::Stv09xxDriver& d, const SearchCommandParams& p,
                                       SearchStartCarry& carry);

struct OneSearchParams {
    bool warmModeWrite = false;  // the warm search mode is written first
    int item = 0;
    DcOffsetItem dc;
    CarrierStartParams start;
};
struct OneSearchResult {
    std::optional<std::uint8_t> demodMode;
    CarrierStartResult start;
    std::vector<QString> logs;
    std::optional<IqCompensation> iq;
    int dcIndex = -1;
};
// The short search: the demodulator reset and restarted from the carrier's start.
OneSearchResult oneSearch(boardlink::Stv09xxDriver& d, const OneSearchParams& p);

}  // namespace receiver
