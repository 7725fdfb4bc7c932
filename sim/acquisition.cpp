#include "acquisition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace sim {
namespace {

// Path-1 addresses.
constexpr std::uint16_t kDMDMODCOD = 0xF411;
constexpr std::uint16_t kDSTATUS = 0xF412;
constexpr std::uint16_t kDMDISTATE = 0xF416;
constexpr std::uint16_t kDMDSTATE = 0xF41B;
constexpr std::uint16_t kPLHMODCOD = 0xF424;
constexpr std::uint16_t kCARCFG = 0xF438;
constexpr std::uint16_t kCFRUP1 = 0xF442;
constexpr std::uint16_t kCFRLOW1 = 0xF446;
constexpr std::uint16_t kCFRINIT1 = 0xF448;
constexpr std::uint16_t kCFR2 = 0xF44C;
constexpr std::uint16_t kSFRINIT1 = 0xF45E;
constexpr std::uint16_t kSFRUP1 = 0xF460;
constexpr std::uint16_t kSFRLOW1 = 0xF462;
constexpr std::uint16_t kSFR3 = 0xF464;
constexpr std::uint16_t kVITCURPUN = 0xF53A;
constexpr std::uint16_t kVSTATUSVIT = 0xF53E;
constexpr std::uint16_t kPDELSTATUS1 = 0xF569;
constexpr std::uint16_t kPDELSTATUS2 = 0xF56A;
constexpr std::uint16_t kTSSTATUS = 0xF581;

constexpr std::uint8_t kReset = 0x1F;

// The status registers the model owns once a path has been started.
constexpr std::uint16_t kStatusRegisters[] = {kDMDMODCOD,   kDSTATUS,     kDMDSTATE,
                                              kPLHMODCOD,   kVITCURPUN,   kVSTATUSVIT,
                                              kPDELSTATUS1, kPDELSTATUS2, kTSSTATUS};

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
    const double ms = std::clamp(5e4 / std::max(symbolRateKs, 1e-3), 20.0, 2000.0);
    return std::chrono::microseconds(static_cast<std::int64_t>(ms * 1000));
}

}  // namespace

double Acquisition::crystalHz(ChipKind kind, std::uint8_t address8) {
    if (kind == ChipKind::Stv0910) {
        return 30e6;
    }
    return (address8 & 0xFE) == 0xD4 ? 27e6 : 16e6;
}

Acquisition::Acquisition(ChipModel& demodulator, double crystalHz, const ChipModel* tuner,
                         const std::vector<SignalSpec>& sky, TimeSource now)
    : m_demod(demodulator),
      m_tuner(tuner),
      m_sky(sky),
      m_now(std::move(now)),
      m_crystalHz(crystalHz),
      m_inversion(demodulator.kind() == ChipKind::Stv0903 ? 1 : -1) {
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
        path = Path{};
        path.offset = offset;
    }
}

void Acquisition::written(std::uint16_t address, std::uint8_t value) {
    for (Path& path : m_paths) {
        if (address != at(path, kDMDISTATE)) {
            continue;
        }
        const std::uint8_t mode = value & 0x1F;
        const bool start = isSearchMode(mode) && path.mode == kReset;
        path.mode = mode;
        path.signal.reset();
        path.searching = start;
        if (!start) {
            for (std::uint16_t reg : kStatusRegisters) {
                m_demod.setReg(at(path, reg), 0);
            }
        }
        update(path);
    }
}

void Acquisition::reading(std::uint16_t /*address*/) {
    for (Path& path : m_paths) {
        if (path.searching) {
            update(path);
        }
    }
}

bool Acquisition::fits(const Path& path, const SignalSpec& signal) const {
    const double clock = masterClock();
    if (clock <= 0 || m_tuner == nullptr) {
        return false;
    }
    if ((path.mode == 0x0A && signal.standard != DvbStandard::DvbS) ||
        (path.mode == 0x0B && signal.standard != DvbStandard::DvbS2)) {
        return false;
    }
    auto word15 = [&](std::uint16_t high) {
        return ((m_demod.reg(at(path, high)) & 0x7F) << 8) | m_demod.reg(at(path, high + 1));
    };
    auto word16 = [&](std::uint16_t high) {
        return static_cast<std::int16_t>((m_demod.reg(at(path, high)) << 8) |
                                         m_demod.reg(at(path, high + 1)));
    };
    const double rate = signal.symbolRateKs * 1000;
    if (rate < word15(kSFRLOW1) * clock / 65536 || rate > word15(kSFRUP1) * clock / 65536) {
        return false;
    }
    const double word = carrierWord(signal);
    const int up = word16(kCFRUP1);
    const int low = word16(kCFRLOW1);
    if ((m_demod.reg(at(path, kCARCFG)) & 0x80) != 0 || up <= low) {
        return std::fabs(word) <= 65536.0 / 16;
    }
    return word >= low && word <= up;
}

double Acquisition::carrierWord(const SignalSpec& signal) const {
    const double offsetHz = (signal.frequencyKhz - m_tuner->localOscillatorKhz(1)) * 1000;
    return -m_inversion * offsetHz * 65536 / masterClock();
}

std::optional<std::size_t> Acquisition::match(const Path& path) const {
    // The carrier nearest the derotator's start value wins.
    const double init = static_cast<std::int16_t>((m_demod.reg(at(path, kCFRINIT1)) << 8) |
                                                  m_demod.reg(at(path, kCFRINIT1 + 1)));
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < m_sky.size(); ++i) {
        if (fits(path, m_sky[i]) && (!best || std::fabs(carrierWord(m_sky[i]) - init) <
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
    if (path.signal && !fits(path, m_sky[*path.signal])) {
        path.signal.reset();  // lost: the search starts over
    }
    if (!path.signal) {
        path.signal = match(path);
        path.since = now;
    }
    showState(path, now);
}

void Acquisition::showState(Path& path, SimTimePoint now) {
    for (std::uint16_t reg : kStatusRegisters) {
        m_demod.setReg(at(path, reg), 0);
    }
    auto put = [&](std::uint16_t first, std::int64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            m_demod.setReg(at(path, static_cast<std::uint16_t>(first + i)),
                           static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i))));
        }
    };
    const double clock = masterClock();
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
        return;
    }
    const SignalSpec& signal = m_sky[*path.signal];
    const auto elapsed = now - path.since;
    const auto delay = lockDelay(signal.symbolRateKs);
    const bool dvbs2 = signal.standard == DvbStandard::DvbS2;
    std::uint8_t dstatus = 0x20;  // timing being locked
    std::uint8_t header = 0;
    if (elapsed >= delay / 4) {
        dstatus = 0x40;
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
            const auto modcod = static_cast<std::uint8_t>(
                (signal.modcod << 2) | (signal.shortFrames ? 2 : 0) | (signal.pilots ? 1 : 0));
            m_demod.setReg(at(path, kDMDMODCOD), modcod);
            m_demod.setReg(at(path, kPLHMODCOD), modcod);
            m_demod.setReg(at(path, kPDELSTATUS2), modcod);
            m_demod.setReg(at(path, kPDELSTATUS1), 0x03);
        } else {
            m_demod.setReg(at(path, kVSTATUSVIT), 0x18);
            m_demod.setReg(at(path, kVITCURPUN), signal.modcod);
        }
        m_demod.setReg(at(path, kTSSTATUS), 0x81);
    }
    m_demod.setReg(at(path, kDSTATUS), dstatus);
    m_demod.setReg(at(path, kDMDSTATE), static_cast<std::uint8_t>(header << 5));
}

}  // namespace sim
