/*
 * Simulates a demodulator's search for a signal and its lock onto it, one path per demodulator
 * path, by rewriting that path's status and measurement registers from the sky's signals and the
 * clock. Register writes start, stop or re-check a search. Reads, and tsLock, call update, which
 * keeps or loses the current signal and otherwise looks for a new match with match, fits and
 * decodable. showState then writes the lock stage reached so far, and showMeasurements writes
 * levels, noise words, lock time and error counts. The first read or write of the clock sets the
 * epoch, and event times count from that epoch.
 */
#include "sim/acquisition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

#include "sim/signal_measurements.h"

namespace sim {
namespace {

// Path-1 addresses.
constexpr std::uint16_t kAGCIQIN1 = 0xF40E;
constexpr std::uint16_t kDMDMODCOD = 0xF411;
constexpr std::uint16_t kDSTATUS = 0xF412;
constexpr std::uint16_t kDMDCFGMD = 0xF414;
constexpr std::uint16_t kDMDISTATE = 0xF416;
constexpr std::uint16_t kDMDSTATE = 0xF41B;
constexpr std::uint16_t kPLHMODCOD = 0xF424;
constexpr std::uint16_t kTMGOBS = 0xF46D;
// Each read of this register, while a search runs, makes nextSymbol write a fresh I/Q pair here
// and in QSYMB.
constexpr std::uint16_t kISYMB = 0xF402;
constexpr std::uint16_t kQSYMB = 0xF403;
constexpr std::uint16_t kIDCCOMP = 0xF408;
constexpr std::uint16_t kQDCCOMP = 0xF409;
constexpr std::uint16_t kPOWERI = 0xF40A;
constexpr std::uint16_t kPOWERQ = 0xF40B;
constexpr std::uint16_t kEQUAI1 = 0xF470;
// A settled equaliser: the main tap and a little ringing either side (I and Q per tap).
constexpr std::int8_t kEqualizerTaps[8][2] = {{2, -1}, {-4, 1}, {10, 2}, {70, 6},
                                              {8, -3}, {-5, 0}, {2, 1},  {-1, 0}};
constexpr std::uint16_t kAGC2REF = 0xF42D;
constexpr std::uint16_t kAGC2I1 = 0xF436;
constexpr std::uint16_t kCARCFG = 0xF438;
constexpr std::uint16_t kCFRUP1 = 0xF442;
constexpr std::uint16_t kCFRLOW1 = 0xF446;
constexpr std::uint16_t kCFRINIT1 = 0xF448;
constexpr std::uint16_t kCFR2 = 0xF44C;
constexpr std::uint16_t kSFRINIT1 = 0xF45E;
constexpr std::uint16_t kSFRUP1 = 0xF460;
constexpr std::uint16_t kSFRLOW1 = 0xF462;
constexpr std::uint16_t kSFR3 = 0xF464;
constexpr std::uint16_t kNNOSDATAT1 = 0xF480;
constexpr std::uint16_t kNNOSDATA1 = 0xF482;
constexpr std::uint16_t kNNOSPLHT1 = 0xF484;
constexpr std::uint16_t kNNOSPLH1 = 0xF486;
constexpr std::uint16_t kNOSDATAT1 = 0xF488;
constexpr std::uint16_t kNNOSFRAME1 = 0xF48A;
constexpr std::uint16_t kLOCKTIME3 = 0xF522;
constexpr std::uint16_t kVITCURPUN = 0xF53A;
constexpr std::uint16_t kVERROR = 0xF53B;
constexpr std::uint16_t kVSTATUSVIT = 0xF53E;
constexpr std::uint16_t kPRVIT = 0xF53C;
constexpr std::uint16_t kPDELSTATUS1 = 0xF569;
constexpr std::uint16_t kPDELSTATUS2 = 0xF56A;
constexpr std::uint16_t kTSSTATUS = 0xF581;
constexpr std::uint16_t kTSBITRATE1 = 0xF583;
constexpr std::uint16_t kERRCTRL1 = 0xF598;
constexpr std::uint16_t kERRCNT12 = 0xF599;
constexpr std::uint16_t kERRCNT10 = 0xF59B;
constexpr std::uint16_t kERRCTRL2 = 0xF59C;
constexpr std::uint16_t kERRCNT22 = 0xF59D;
constexpr std::uint16_t kERRCNT20 = 0xF59F;

// DMDISTATE's reset state; a search mode starts a search only when the path's previous mode was
// this one.
constexpr std::uint8_t kReset = 0x1F;

// DMDCFGMD: the standards the search may lock.
constexpr std::uint8_t kDvbs2Enabled = 0x80;
constexpr std::uint8_t kDvbsEnabled = 0x40;

// PRVIT's bit for a punctured rate as VITCURPUN reports it; nothing for a code no rate has.
std::optional<int> punctureRateBit(std::uint8_t code) {
    switch (code) {
        case 13:  // 1/2
            return 0;
        case 18:  // 2/3
            return 1;
        case 21:  // 3/4
            return 2;
        case 24:  // 5/6
            return 3;
        case 25:  // 6/7
            return 4;
        case 26:  // 7/8
            return 5;
        default:
            return std::nullopt;
    }
}

// The status registers the model owns once a path has been started.
constexpr std::uint16_t kStatusRegisters[] = {kDMDMODCOD, kDSTATUS,    kDMDSTATE,    kPLHMODCOD,
                                              kVITCURPUN, kVSTATUSVIT, kPDELSTATUS1, kPDELSTATUS2,
                                              kTSSTATUS,  kTMGOBS};

// The measurement registers the model owns then; every one is rewritten on each update.
constexpr std::uint16_t kMeasurementRegisters[] = {
    kAGCIQIN1,      kAGCIQIN1 + 1,  kAGC2I1,     kAGC2I1 + 1,     kNNOSDATAT1,     kNNOSDATAT1 + 1,
    kNNOSDATA1,     kNNOSDATA1 + 1, kNNOSPLHT1,  kNNOSPLHT1 + 1,  kNNOSPLH1,       kNNOSPLH1 + 1,
    kNOSDATAT1,     kNOSDATAT1 + 1, kNNOSFRAME1, kNNOSFRAME1 + 1, kLOCKTIME3,      kLOCKTIME3 + 1,
    kLOCKTIME3 + 2, kLOCKTIME3 + 3, kVERROR,     kTSBITRATE1,     kTSBITRATE1 + 1, kERRCNT12,
    kERRCNT12 + 1,  kERRCNT12 + 2,  kERRCNT22,   kERRCNT22 + 1,   kERRCNT22 + 2};

// The level the AGCs settle at with nothing in the band.
constexpr double kNoSignalDbm = -100;
// A C/N below every table: the noise of no signal.
constexpr double kNoSignalCnDb = -100;
// Largest 23-bit value, so an error count fits the three-byte ERRCNT registers with the top bit
// clear.
constexpr double kMaxErrorCount = 0x7FFFFF;

// Modes that start a search when written after the reset state; every other mode stops the path.
bool isSearchMode(std::uint8_t mode) {
    switch (mode) {
        case 0x00:  // blind scan at the initial frequency
        case 0x01:  // blind scan, best guess
        case 0x05:  // cold start at the current symbol rate
        case 0x0A:  // warm start, DVB-S
        case 0x0B:  // warm start, DVB-S2
        case 0x15:  // cold start at SFRINIT
        case 0x18:  // warm start
            return true;
        default:
            return false;
    }
}

std::chrono::steady_clock::duration lockDelay(double symbolRateKs) {
    // Lock time in ms is 5e4 / rate in kS/s, clamped to 20..2000: 1000 kS/s gives 50 ms, 27500
    // kS/s gives 1.8 ms raised to 20, and 10 kS/s gives 5000 ms cut to 2000.
    const double ms = std::clamp(5e4 / std::max(symbolRateKs, 1e-3), 20.0, 2000.0);
    return std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000));
}

}  // namespace

double Acquisition::crystalHz(ChipKind kind, std::uint8_t address8) {
    if (kind == ChipKind::Stv0910) {
        return 30e6;
    }
    // The mask drops the read/write bit, so 0xD4 and 0xD5 both give 27 MHz; every other address on
    // these chips gives 16 MHz.
    return (address8 & 0xFE) == 0xD4 ? 27e6 : 16e6;
}

Acquisition::Acquisition(ChipModel& demodulator, double crystalHz, const ChipModel* tuner,
                         const std::vector<SignalSpec>& sky, TimeSource now)
    : m_demod(demodulator),
      m_tuner(tuner),
      m_sky(sky),
      m_now(std::move(now)),
      m_crystalHz(crystalHz),
      m_inversion(demodulator.kind() == ChipKind::Stv0903 ? 1 : -1),
      m_frontEnd(
          frontEndOf(demodulator.kind(), tuner ? std::optional(tuner->kind()) : std::nullopt)) {
    // Path 1 always exists at offset 0; the STV0910's second path sits 512 below, and at()
    // subtracts the offset from every path-1 address.
    m_paths.emplace_back();
    if (demodulator.kind() == ChipKind::Stv0910) {
        m_paths.emplace_back().offset = 512;
    }
}

double Acquisition::masterClock() const {
    return m_demod.masterClockHz(m_crystalHz);
}

void Acquisition::poweredOn() {
    for (Path& path : m_paths) {
        const std::uint16_t offset = path.offset;
        // Everything but the offset goes back to defaults, so mode returns to the reset state and
        // the next search-mode write starts a search.
        path = Path{};
        path.offset = offset;
    }
}

void Acquisition::written(std::uint16_t address, std::uint8_t value) {
    // The first access of any kind fixes the epoch that event times and seconds() count from.
    if (!m_epoch) {
        m_epoch = m_now();
    }
    for (Path& path : m_paths) {
        // Clearing the counts leaves countedUntil as it is, so counting resumes from the last
        // counted moment instead of the lock.
        if (address == at(path, kERRCTRL1) || address == at(path, kERRCTRL2) ||
            address == at(path, kERRCNT10)) {
            path.bitErrors = 0;
        }
        if (address == at(path, kERRCTRL1) || address == at(path, kERRCTRL2) ||
            address == at(path, kERRCNT20)) {
            path.packetErrors = 0;
        }
        // What the path decodes changes at once: a lock lost, or a search that finds.
        if (address == at(path, kDMDCFGMD) || address == at(path, kPRVIT)) {
            update(path);
        }
        if (address != at(path, kDMDISTATE)) {
            continue;
        }
        // Only the low five bits hold the mode. Writing a search mode twice in a row stops the
        // path on the second write, because the previous mode is then no longer 0x1F.
        const std::uint8_t mode = value & 0x1F;
        const bool start = isSearchMode(mode) && path.mode == kReset;
        path.mode = mode;
        path.signal.reset();
        path.searching = start;
        path.started = m_now();
        path.countedUntil.reset();
        // A stop zeroes every register the model owns. The update that follows returns at once
        // because searching is false, so the zeros stay.
        if (!start) {
            for (std::uint16_t reg : kStatusRegisters) {
                m_demod.setReg(at(path, reg), 0);
            }
            for (std::uint16_t reg : kMeasurementRegisters) {
                m_demod.setReg(at(path, reg), 0);
            }
        }
        update(path);
    }
}

void Acquisition::reading(std::uint16_t address) {
    if (!m_epoch) {
        m_epoch = m_now();
    }
    for (Path& path : m_paths) {
        // Any read of any demodulator register advances every searching path, not only reads of
        // this path's registers.
        if (path.searching) {
            update(path);
        }
        // Symbols move once the receiver has started a search on the path.
        if (path.searching && address == at(path, kISYMB)) {
            nextSymbol(path);
        }
    }
}

void Acquisition::nextSymbol(Path& path) {
    // Each read of the symbol registers shows a new symbol: a point of the signal's
    // constellation with the noise its C/N gives once locked, noise alone before.
    double i = 0, q = 0, sigma = 30;
    // Noise alone until the lock delay has passed since the signal was first seen, as of the last
    // update.
    const bool locked = path.searching && path.signal &&
                        path.lastLook >= path.since + lockDelay(m_sky[*path.signal].symbolRateKs);
    if (locked) {
        const SignalSpec& signal = m_sky[*path.signal];
        const SignalState state = stateAt(signal, seconds(path.lastLook));
        // Points per symbol as a bit count. DVB-S is always 2 (QPSK). DVB-S2 MODCODs below 12 give
        // 2, below 18 give 3 (8PSK), below 24 give 4 (16APSK), and the rest give 5 (32APSK).
        const int bits = signal.standard == DvbStandard::DvbS ? 2
                         : signal.modcod < 12                 ? 2
                         : signal.modcod < 18                 ? 3
                         : signal.modcod < 24                 ? 4
                                                              : 5;
        // The AGC2 loop holds the signal's amplitude at its reference: the outer ring's radius
        // is AGC2REF in symbol units (the display scales 1.85 at 56 and 1.2 at 87 bring it to
        // the drawing's circle). QPSK and 8PSK on one ring; the APSK points on rings of
        // 4 + 12 (+ 16).
        const double outer = m_demod.reg(at(path, kAGC2REF));
        std::uniform_int_distribution<int> pick(0, (1 << bits) - 1);
        const int point = pick(m_random);
        double radius = outer;
        double angle = 0;
        if (bits <= 3) {
            // QPSK points sit at odd multiples of 45 degrees, 45, 135, 225 and 315; 8PSK points
            // sit at every multiple of 45 degrees starting from 0.
            angle = (2 * point + (bits == 2 ? 1 : 0)) * M_PI / (1 << bits);
        } else if (point < 4) {
            radius = outer * 25 / 70;
            angle = (2 * point + 1) * M_PI / 4;
        } else if (point < 16) {
            radius = bits == 4 ? outer : outer * 50 / 70;
            angle = (2 * (point - 4) + 1) * M_PI / 12;
        } else {
            angle = (point - 16) * M_PI / 8;
        }
        i = radius * std::cos(angle);
        q = radius * std::sin(angle);
        // Per-axis noise, so the total noise power is radius squared over the linear C/N. At a
        // radius of 70 and 10 dB, sigma = 70 / sqrt(20), about 15.7.
        sigma = radius / std::sqrt(2 * std::pow(10.0, state.cnDb / 10));
    }
    std::normal_distribution<double> noise(0, sigma);
    // Rounds, saturates to the signed byte range and stores two's complement: -130.4 becomes -128,
    // written as 0x80.
    const auto byte = [](double v) {
        return static_cast<std::uint8_t>(
            static_cast<std::int8_t>(std::clamp(std::lround(v), -128L, 127L)));
    };
    m_demod.setReg(at(path, kISYMB), byte(i + noise(m_random)));
    m_demod.setReg(at(path, kQSYMB), byte(q + noise(m_random)));
}

std::optional<Acquisition::TsLock> Acquisition::tsLock() {
    if (!m_epoch) {
        return std::nullopt;
    }
    // Paths are tried in order and each searching path is updated first, so the first path locked
    // as of this call wins.
    for (Path& path : m_paths) {
        if (!path.searching) {
            continue;
        }
        update(path);
        if (path.signal && masterClock() > 0) {
            const SimTimePoint locked = path.since + lockDelay(m_sky[*path.signal].symbolRateKs);
            if (path.lastLook >= locked) {
                // The moment reported is the computed lock instant, since + delay, not the time of
                // this call.
                return TsLock{*path.signal, locked};
            }
        }
    }
    return std::nullopt;
}

bool Acquisition::fits(const Path& path, const SignalSpec& signal, double seconds) const {
    const double clock = masterClock();
    // Failing checks are tried in a fixed order: no clock, no tuner, or the signal switched off by
    // an event, then warm-start standard, then decodability, then the windows.
    if (clock <= 0 || m_tuner == nullptr || !stateAt(signal, seconds).present) {
        return false;
    }
    if ((path.mode == 0x0A && signal.standard != DvbStandard::DvbS) ||
        (path.mode == 0x0B && signal.standard != DvbStandard::DvbS2)) {
        return false;
    }
    if (!decodable(path, signal)) {
        return false;
    }
    // The symbol-rate limits are 15-bit words; the top bit of the high byte is ignored.
    auto word15 = [&](std::uint16_t high) {
        return ((m_demod.reg(at(path, high)) & 0x7F) << 8) | m_demod.reg(at(path, high + 1));
    };
    // The carrier limits are signed 16-bit words assembled from the high and low registers.
    auto word16 = [&](std::uint16_t high) {
        return static_cast<std::int16_t>((m_demod.reg(at(path, high)) << 8) |
                                         m_demod.reg(at(path, high + 1)));
    };
    // The limits are words of m / 2^16 S/s: a rate within one step of a limit is that limit as
    // the chip holds it (45 MS/s at 135 MHz is 21845.3 steps, written as 21845), and the timing
    // loop tracks the rest.
    const double rateWord = signal.symbolRateKs * 1000 * 65536 / clock;
    // The window widens by one word on each side. For example, 27.5 MS/s at 135 MHz is about 13350
    // words, so a window of 13351..13400 still holds it.
    if (rateWord < word15(kSFRLOW1) - 1 || rateWord > word15(kSFRUP1) + 1) {
        return false;
    }
    const double word = carrierWord(signal);
    const int up = word16(kCFRUP1);
    const int low = word16(kCFRLOW1);
    // The automatic window is plus or minus 4096 words, a sixteenth of the clock: plus or minus
    // 8.4375 MHz at 135 MHz.
    if ((m_demod.reg(at(path, kCARCFG)) & 0x80) != 0 || up <= low) {
        return std::fabs(word) <= 65536.0 / 16;
    }
    return word >= low && word <= up;
}

bool Acquisition::decodable(const Path& path, const SignalSpec& signal) const {
    const std::uint8_t standards = m_demod.reg(at(path, kDMDCFGMD));
    if (signal.standard == DvbStandard::DvbS2) {
        // DVB-S2 needs only DMDCFGMD bit 7; the MODCOD is not checked against PRVIT.
        return (standards & kDvbs2Enabled) != 0;
    }
    // A DVB-S signal whose modcod is not a punctured-rate code is never decodable.
    const std::optional<int> rate = punctureRateBit(signal.modcod);
    return (standards & kDvbsEnabled) != 0 && rate &&
           (m_demod.reg(at(path, kPRVIT)) & (1 << *rate)) != 0;
}

double Acquisition::carrierWord(const SignalSpec& signal) const {
    // Uses synthesizer 1's LO. For example, a carrier 1 MHz above the LO at m = 135 MHz is about
    // 485 words, written +485 on inverted chips and -485 on the STV0903.
    const double offsetHz = (signal.frequencyKhz - m_tuner->localOscillatorKhz(1)) * 1000;
    return -m_inversion * offsetHz * 65536 / masterClock();
}

std::optional<std::size_t> Acquisition::match(const Path& path, double seconds) const {
    // The carrier nearest the derotator's start value wins.
    const double init = static_cast<std::int16_t>((m_demod.reg(at(path, kCFRINIT1)) << 8) |
                                                  m_demod.reg(at(path, kCFRINIT1 + 1)));
    std::optional<std::size_t> best;
    // Ties keep the earlier sky entry because the comparison is strict; with no fitting signal the
    // result stays empty.
    for (std::size_t i = 0; i < m_sky.size(); ++i) {
        if (fits(path, m_sky[i], seconds) &&
            (!best || std::fabs(carrierWord(m_sky[i]) - init) <
                          std::fabs(carrierWord(m_sky[*best]) - init))) {
            best = i;
        }
    }
    return best;
}

void Acquisition::update(Path& path) {
    if (!path.searching) {
        return;
    }
    const SimTimePoint now = m_now();
    const double t = seconds(now);
    // A signal that stops fitting (retune, event, standard or window write) is dropped and a new
    // match is sought in the same call.
    if (path.signal && !fits(path, m_sky[*path.signal], t)) {
        path.signal.reset();  // lost: the search starts over
        path.countedUntil.reset();
    }
    if (!path.signal) {
        path.signal = match(path, t);
        path.since = now;
        // Brought by an event since the last look: found from the moment it appeared.
        if (path.signal && !stateAt(m_sky[*path.signal], seconds(path.lastLook)).present) {
            double appeared = 0;
            for (const SignalEvent& event : m_sky[*path.signal].events) {
                // Takes the last switch-on event in list order that lies at or before now.
                if (event.atSeconds <= t && event.present == true) {
                    appeared = event.atSeconds;
                }
            }
            const auto at = *m_epoch + std::chrono::duration_cast<SimTimePoint::duration>(
                                           std::chrono::duration<double>(appeared));
            // The backdated moment cannot precede the previous look or the search start, nor pass
            // now.
            path.since = std::clamp(at, std::max(path.lastLook, path.started), now);
        }
    }
    path.lastLook = now;
    showState(path, now);
}

void Acquisition::showState(Path& path, SimTimePoint now) {
    // Cleared first so that only the bits of the stage reached below remain set on every update.
    for (std::uint16_t reg : kStatusRegisters) {
        m_demod.setReg(at(path, reg), 0);
    }
    // Writes value big-endian over consecutive registers, keeping the low `bytes` bytes: the first
    // address gets the most significant byte.
    auto put = [&](std::uint16_t first, std::int64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            m_demod.setReg(at(path, static_cast<std::uint16_t>(first + i)),
                           static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i))));
        }
    };
    const double clock = masterClock();
    // With no match or no clock, the sweep registers echo the start values: SFRINIT shifted up 16
    // bits into four bytes, and signed CFRINIT shifted up 8 bits into three.
    if (!path.signal || clock <= 0) {
        // Still sweeping from the start values.
        put(kSFR3,
            std::int64_t{(m_demod.reg(at(path, kSFRINIT1)) << 8) |
                         m_demod.reg(at(path, kSFRINIT1 + 1))}
                << 16,
            4);
        put(kCFR2,
            std::int64_t{static_cast<std::int16_t>((m_demod.reg(at(path, kCFRINIT1)) << 8) |
                                                   m_demod.reg(at(path, kCFRINIT1 + 1)))}
                << 8,
            3);
        showMeasurements(path, now, false, false);
        return;
    }
    const SignalSpec& signal = m_sky[*path.signal];
    const auto elapsed = now - path.since;
    const auto delay = lockDelay(signal.symbolRateKs);
    const bool dvbs2 = signal.standard == DvbStandard::DvbS2;
    std::uint8_t dstatus = 0x20;  // timing being locked
    std::uint8_t header = 0;
    // Stages at a quarter, a half and all of the lock delay. At 1000 kS/s (50 ms) timing locks at
    // 12.5 ms, the carrier at 25 ms, and the final lock at 50 ms.
    if (elapsed >= delay / 4) {
        dstatus = 0x40;
        // For example, 27.5 MS/s at 135 MHz is 27.5e6 x 2^32 / 135e6, about 874.9 million.
        put(kSFR3, std::llround(signal.symbolRateKs * 1000 * 4294967296.0 / clock), 4);
    }
    if (elapsed >= delay / 2) {
        dstatus |= 0x80;
        header = dvbs2 ? 1 : 0;
        put(kCFR2, std::llround(carrierWord(signal) * 256), 3);
    }
    if (elapsed >= delay) {
        dstatus |= 0x08;
        header = dvbs2 ? 2 : 3;
        if (dvbs2) {
            // MODCOD byte: for example, modcod 12 with pilots and normal frames is 12 << 2 | 1 =
            // 0x31.
            const auto modcod = static_cast<std::uint8_t>(
                (signal.modcod << 2) | (signal.shortFrames ? 2 : 0) | (signal.pilots ? 1 : 0));
            m_demod.setReg(at(path, kDMDMODCOD), modcod);
            m_demod.setReg(at(path, kPLHMODCOD), modcod);
            m_demod.setReg(at(path, kPDELSTATUS2), modcod);
            m_demod.setReg(at(path, kPDELSTATUS1), 0x03);
            // Roll-off 0.35 in bits 6-7, with the pattern that makes them valid.
            m_demod.setReg(at(path, kTMGOBS), 0x12);
        } else {
            m_demod.setReg(at(path, kVSTATUSVIT), 0x18);
            m_demod.setReg(at(path, kVITCURPUN), signal.modcod);
        }
        m_demod.setReg(at(path, kTSSTATUS), 0x81);
    }
    m_demod.setReg(at(path, kDSTATUS), dstatus);
    // The header state goes in bits 5-6; 0 until carrier lock.
    m_demod.setReg(at(path, kDMDSTATE), static_cast<std::uint8_t>(header << 5));
    showMeasurements(path, now, elapsed >= delay / 2, elapsed >= delay);
}

void Acquisition::countErrors(Path& path, const SignalSpec& signal, SimTimePoint now) {
    // The rate is constant between events: integrate piece by piece.
    double from = seconds(*path.countedUntil);
    // countedUntil must already hold a value, since it is dereferenced above; showMeasurements
    // sets it before the first call.
    const double to = seconds(now);
    while (from < to) {
        double until = to;
        for (const SignalEvent& event : signal.events) {
            // A piece ends at the next event strictly inside it, so the C/N sampled at a piece's
            // start holds for the whole piece.
            if (event.atSeconds > from && event.atSeconds < until) {
                until = event.atSeconds;
            }
        }
        const double bitrate = tsBitrate(signal);
        const double ber = bitErrorRate(signal, stateAt(signal, from).cnDb);
        // A 188-byte packet has 1504 bits; the packet error rate is taken as the bit error rate
        // times 1504, capped at 1.
        const double packetErrorRate = std::min(1.0, ber * 188 * 8);
        // For example, 1 Mbit/s at a BER of 1e-6 adds 1 bit error per second, and about 665
        // packets/s times 0.0015 adds about 1 packet error per second.
        path.bitErrors += bitrate * ber * (until - from);
        path.packetErrors += bitrate / (188 * 8) * packetErrorRate * (until - from);
        from = until;
    }
    // Counts saturate rather than wrap when they reach 23 bits.
    path.bitErrors = std::min(path.bitErrors, kMaxErrorCount);
    path.packetErrors = std::min(path.packetErrors, kMaxErrorCount);
    path.countedUntil = now;
}

void Acquisition::showMeasurements(Path& path, SimTimePoint now, bool carrierLock, bool finalLock) {
    auto put = [&](std::uint16_t first, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            m_demod.setReg(at(path, static_cast<std::uint16_t>(first + i)),
                           static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i))));
        }
    };
    const double clock = masterClock();
    // With no signal, the state is absent at the no-signal C/N and level.
    const SignalSpec* signal = path.signal ? &m_sky[*path.signal] : nullptr;
    const SignalState state =
        signal ? stateAt(*signal, seconds(now)) : SignalState{false, kNoSignalCnDb, kNoSignalDbm};
    const std::uint8_t agc2Ref = m_demod.reg(at(path, kAGC2REF));

    // A nominal clock while the synthesizer is not set up, so the AGC2 word has a scale.
    std::uint8_t tunerRegisters[16] = {};
    // Without a tuner, the 16 registers stay zero and the baseband gain is 0 dB.
    if (m_tuner != nullptr) {
        for (std::uint16_t r = 0; r < 16; ++r) {
            tunerRegisters[r] = m_tuner->reg(r);
        }
    }
    const double basebandDb =
        m_tuner != nullptr ? basebandGainAbovePowerOn(m_tuner->kind(), tunerRegisters) : 0;
    // With no signal, levelWords gets -100 dBm, a 1000 kS/s rate, and 120 MHz in place of a
    // missing clock.
    const LevelWords level = levelWords(m_frontEnd, signal ? state.levelDbm : kNoSignalDbm,
                                        signal ? signal->symbolRateKs : 1000, agc2Ref,
                                        clock > 0 ? clock : 120e6, basebandDb);
    put(kAGCIQIN1, level.agc1, 2);
    put(kAGC2I1, level.agc2, 2);
    // After the AGCs the I and Q powers sit near their target; a carrier adds a small DC
    // offset, and a locked demodulator's equaliser has settled.
    m_demod.setReg(at(path, kPOWERI), signal && state.present ? 0x52 : 0x08);
    m_demod.setReg(at(path, kPOWERQ), signal && state.present ? 0x4E : 0x07);
    m_demod.setReg(at(path, kIDCCOMP), carrierLock ? 3 : 0);
    m_demod.setReg(at(path, kQDCCOMP), carrierLock ? 0xFE : 0);
    for (std::uint16_t k = 0; k < 8; ++k) {
        for (std::uint16_t iq = 0; iq < 2; ++iq) {
            m_demod.setReg(at(path, static_cast<std::uint16_t>(kEQUAI1 + 2 * k + iq)),
                           static_cast<std::uint8_t>(finalLock ? kEqualizerTaps[k][iq] : 0));
        }
    }

    // With no signal, the DVB-S2 branch is chosen, so the DVB-S words always get the no-signal
    // C/N.
    const bool dvbs2 = !signal || signal->standard == DvbStandard::DvbS2;
    const double cnDb = carrierLock ? state.cnDb : kNoSignalCnDb;
    // Each standard's noise word carries the C/N only when that is the signal's standard and the
    // carrier is locked; otherwise it gets the no-signal value.
    const std::uint16_t dvbsNoise =
        noiseWord(m_demod.kind(), DvbStandard::DvbS, agc2Ref, dvbs2 ? kNoSignalCnDb : cnDb);
    const std::uint16_t dvbs2Noise =
        noiseWord(m_demod.kind(), DvbStandard::DvbS2, agc2Ref, dvbs2 ? cnDb : kNoSignalCnDb);
    // The three DVB-S noise registers carry the same word.
    for (std::uint16_t reg : {kNOSDATAT1, kNNOSDATAT1, kNNOSDATA1}) {
        put(reg, dvbsNoise, 2);
    }
    put(kNNOSPLHT1, dvbs2Noise, 2);
    put(kNNOSPLH1, dvbs2Noise, 2);
    put(kNNOSFRAME1, dvbs2 ? dvbs2Noise : dvbsNoise, 2);

    // Only reached with finalLock when a signal exists, so the pointer dereference needs finalLock
    // to imply a signal.
    const SimTimePoint lockedAt = finalLock ? path.since + lockDelay(signal->symbolRateKs) : now;
    const double lockMs =
        std::chrono::duration<double, std::milli>(lockedAt - path.started).count();
    // Counts of 128000 / m ms: 50 ms at 135 MHz is 50 x 135e6 / 128000, about 52734; capped to 32
    // bits.
    put(kLOCKTIME3,
        clock > 0 ? static_cast<std::uint64_t>(
                        std::min(std::llround(lockMs * clock / 128000), 0xFFFFFFFFLL))
                  : 0,
        4);

    std::uint64_t bitrateWord = 0;
    std::uint8_t verror = 0;
    if (finalLock) {
        // The first update after final lock starts counting at the lock moment, so errors accrue
        // from then, not from this call.
        if (!path.countedUntil) {
            path.countedUntil = lockedAt;
            path.bitErrors = path.packetErrors = 0;
        }
        countErrors(path, *signal, now);
        // For example, 50 Mbit/s at 135 MHz gives 50e6 x 16384 / 135e6, about 6068; capped at
        // 0xFFFF.
        if (clock > 0) {
            bitrateWord = static_cast<std::uint64_t>(
                std::min(std::llround(tsBitrate(*signal) * 16384 / clock), 0xFFFFLL));
        }
        if (!dvbs2) {
            // The C/N shortfall against what the signal needs, mapped linearly: a 2 dB deficit
            // gives 0.2 x 255 = 51, and no deficit gives 0.
            const double deficit = cnNeededDb(*signal) - state.cnDb;
            verror =
                static_cast<std::uint8_t>(std::lround(std::clamp(deficit / 10, 0.0, 1.0) * 255));
        }
    } else {
        // Any drop below final lock forgets the counting point and the counts, so the next lock
        // counts afresh.
        path.countedUntil.reset();
        path.bitErrors = path.packetErrors = 0;
    }
    put(kTSBITRATE1, bitrateWord, 2);
    m_demod.setReg(at(path, kVERROR), verror);
    put(kERRCNT12, static_cast<std::uint64_t>(path.bitErrors), 3);
    put(kERRCNT22, static_cast<std::uint64_t>(path.packetErrors), 3);
}

}  // namespace sim
