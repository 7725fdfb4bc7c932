#pragma once
// How a simulated STV09xx finds and locks onto a signal of the board's sky. A search starts when
// a search mode (0x00, 0x01, 0x05, 0x0A DVB-S only, 0x0B DVB-S2 only, 0x15, 0x18) is written to
// DMDISTATE right after the reset state 0x1F; the status registers the receiver reads are
// brought up to date lazily, whenever the master reads the demodulator. The RF comes from
// synthesizer 1 of the first tuner behind the demodulator's repeater.
//
// What the demodulator looks at, per path (path-1 address less 0 or 512):
// - master clock m: ChipModel::masterClockHz with the NIM's crystal (16 MHz, 27 MHz at 0xD4,
//   30 MHz on the STV0910);
// - symbol-rate window: SFRLOW1/0 and SFRUP1/0 as 15-bit words w, rate = w x m / 2^16, a rate
//   within one word of a limit still inside (the timing loop tracks what the word cannot say);
// - carrier window: CFRLOW1/0 and CFRUP1/0 as signed 16-bit words of m / 2^16 Hz. When CARCFG
//   bit 7 is set, or the window is empty (up <= low, e.g. never written), the chip searches
//   automatically over +/- m / 16 around the tuner's LO;
// - a signal's carrier word: w = -s x (carrier - LO) x 2^16 / m, s = +1 on the STV0903 NIMs
//   (types 1, 3) and s = -1 (spectrum inverted) on the STV0913 and STV0910 NIMs (2, 5, 6, 7),
//   the signs the receiver's derotator start and carrier read-back use.
//
// - what it decodes: a DVB-S2 signal only while DMDCFGMD bit 7 is set; a DVB-S signal only
//   while DMDCFGMD bit 6 is set and PRVIT enables its punctured rate (bit 0 1/2, 1 2/3, 2 3/4,
//   3 5/6, 4 6/7, 5 7/8). A write of either counts at once: a signal no longer among these is
//   lost like a retune, one that comes among them is found from then.
//
// While nothing matches, SFR3..0 = SFRINIT x 2^16 and CFR2..0 = CFRINIT x 2^8, all lock bits 0.
// Progress after a match, T = 5e7 / symbol rate (S/s) ms, bounded to 20..2000 ms:
//   before T/4 searching, DSTATUS timing bits 5-6 = 1 (being locked);
//   from T/4   timing lock: DSTATUS bits 5-6 = 2, SFR3..0 = rate x 2^32 / m;
//   from T/2   carrier lock: DSTATUS bit 7, CFR2..0 = w x 2^8 (24 bits), DVB-S2: DMDSTATE
//              bits 5-6 = 1 (S2 header);
//   from T     final lock: DSTATUS bit 3, DMDSTATE bits 5-6 = 2 (DVB-S2) or 3 (DVB-S),
//              TSSTATUS 0x81; DVB-S2: DMDMODCOD, PLHMODCOD, PDELSTATUS2 = MODCOD << 2 | frame
//              type, PDELSTATUS1 = 0x03; DVB-S: VSTATUSVIT 0x18, VITCURPUN = punctured rate.
// A reset (0x1F), a stop or any other non-search mode, a NIM reset, or a signal that no longer
// fits the windows (a retune) or is switched off by an event drops the lock; the search then
// goes on from the beginning. Event times count from the first time the model reads its clock
// (the receiver's first access to the demodulator).
//
// Measurements, brought up to date with the status (words from signal_measurements.h):
// - AGCIQIN1/0, AGC2I1/0: the signal's level once one is being acquired, else -100 dBm;
// - from carrier lock, the noise word of the signal's standard for its C/N at the AGC2REF
//   found there (NNOSPLHT1/0 and NNOSPLH1/0 for DVB-S2; NOSDATAT1/0, NNOSDATAT1/0 and
//   NNOSDATA1/0 for DVB-S; NNOSFRAME1/0 the one in use); otherwise those of no signal;
// - LOCKTIME3..0: the time since the search started, in units of 128000 / m ms; from final
//   lock frozen at the lock's moment;
// - from final lock: TSBITRATE1/0 = TS bit rate x 16384 / m; ERRCNT12..10 the bit errors
//   and ERRCNT22..20 the TS packet errors since the lock or since the receiver restarted them
//   (writing ERRCTRL1, ERRCTRL2, or ERRCNT10 resp. ERRCNT20), 23 bits, at the rate the C/N
//   deficit gives; DVB-S: VERROR = 255 x deficit / 10 dB, at most 255.
// TSSPEED and TSDIVN keep what the receiver wrote.
// ISYMB/QSYMB: a new symbol at each read of ISYMB once a search runs: noise alone until final
// lock, then a point of the signal's constellation, its outer ring at a radius of AGC2REF,
// with the noise of the signal's C/N.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "sim/chip_models.h"
#include "sim/signal_measurements.h"
#include "sim/sim_time.h"
#include "sim/sky.h"

namespace sim {

class Acquisition final : public ChipObserver {
  public:
    // `tuner` may be null (nothing is ever found); `sky` and the chips must outlive this.
    Acquisition(ChipModel& demodulator, double crystalHz, const ChipModel* tuner,
                const std::vector<SignalSpec>& sky, TimeSource now);

    void written(std::uint16_t address, std::uint8_t value) override;
    void reading(std::uint16_t address) override;
    void poweredOn() override;

    // The signal of the first path with TS lock and the moment of that lock, the status brought
    // up to date as a read would; nothing before the receiver's first access.
    struct TsLock {
        std::size_t signal = 0;
        SimTimePoint since{};
    };
    std::optional<TsLock> tsLock();

    // Crystal of the demodulator at this address on the NIMs that carry it.
    static double crystalHz(ChipKind kind, std::uint8_t address8);

  private:
    struct Path {
        std::uint16_t offset = 0;
        std::uint8_t mode = 0x1F;  // last DMDISTATE value
        bool searching = false;
        std::optional<std::size_t> signal;  // the one being acquired
        SimTimePoint since{};               // when it was first seen
        SimTimePoint started{};             // when the search started
        SimTimePoint lastLook{};            // the last update
        // Errors counted up to this moment, since the lock or the receiver's restart.
        std::optional<SimTimePoint> countedUntil;
        double bitErrors = 0;
        double packetErrors = 0;
    };

    void update(Path& path);
    std::optional<std::size_t> match(const Path& path, double seconds) const;
    bool fits(const Path& path, const SignalSpec& signal, double seconds) const;
    // The signal's standard, and its code rate, are among those the path is set to decode.
    bool decodable(const Path& path, const SignalSpec& signal) const;
    void showState(Path& path, SimTimePoint now);
    void showMeasurements(Path& path, SimTimePoint now, bool carrierLock, bool finalLock);
    void countErrors(Path& path, const SignalSpec& signal, SimTimePoint now);
    double seconds(SimTimePoint t) const {
        return std::chrono::duration<double>(t - m_epoch.value_or(t)).count();
    }
    std::uint16_t at(const Path& path, std::uint16_t path1Address) const {
        return static_cast<std::uint16_t>(path1Address - path.offset);
    }
    double masterClock() const;
    // The carrier word of a signal at the tuner's present LO, in units of m / 2^16.
    double carrierWord(const SignalSpec& signal) const;

    ChipModel& m_demod;
    const ChipModel* m_tuner;
    const std::vector<SignalSpec>& m_sky;
    TimeSource m_now;
    double m_crystalHz;
    int m_inversion;
    FrontEnd m_frontEnd;
    std::optional<SimTimePoint> m_epoch;
    std::vector<Path> m_paths;
    // Noise of the symbols the constellation reads.
    std::mt19937 m_random{20261212};
    void nextSymbol(Path& path);
};

}  // namespace sim
