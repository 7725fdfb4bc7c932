#pragma once
// The chips of the simulated NIM: the ST demodulators with their identification, write test
// register and I2C repeater, the tuner synthesizers and the LNAs behind that repeater.

#include <cstdint>
#include <optional>
#include <string>

#include "sim/register_file_device.h"

namespace sim {

enum class ChipKind { Stv0903, Stv0913, Stv0910, Stv6110, Stv6111, Stv6120, Stb6100, Stvvglna };

std::optional<ChipKind> chipKindFromName(const std::string& name);
bool isDemodulator(ChipKind kind);
// The identification a chip of this kind answers with when a scenario gives none.
std::uint8_t defaultIdentification(ChipKind kind);

// Follows a chip's register traffic (the demodulator's acquisition model).
class ChipObserver {
  public:
    virtual ~ChipObserver() = default;
    virtual void written(std::uint16_t address, std::uint8_t value) = 0;
    // Before the master reads this register, so that it can be brought up to date.
    virtual void reading(std::uint16_t address) = 0;
    virtual void poweredOn() = 0;
};

class ChipModel : public RegisterFileDevice {
  public:
    ChipModel(ChipKind kind, std::uint8_t identification);

    ChipKind kind() const { return m_kind; }
    // The I2C repeater of a demodulator: open while I2CRPT bit 7 is set.
    bool repeaterOpen() const { return (reg(kRegI2CRPT) & 0x80) != 0; }
    // The registers go back to their power-on values (the NIM reset line).
    void powerOn();
    // LNA gain measurement result: table row and column the next measurement reports.
    void setLnaGain(int row, int column) {
        m_lnaRow = row;
        m_lnaColumn = column;
    }

    // Tuners: calibrations started by a write finish after this many reads of their register;
    // 0 = never (a calibration that hangs).
    void setCalibrationReads(int reads) { m_calibrationReads = reads; }
    // Tuners: the reference frequency the dividers compare against (after the R divider), and
    // the crystal's error.
    void setComparisonKhz(double khz) { m_comparisonKhz = khz; }
    void setCrystalErrorPpm(double ppm) { m_crystalErrorPpm = ppm; }
    // The frequency the tuner's synthesizer runs at, from its dividers (synthesizer 1 or 2 of
    // the STV6120), in kHz.
    double localOscillatorKhz(int synthesizer = 1) const;
    // Demodulators: the master clock the synthesizer registers give, in Hz.
    double masterClockHz(double crystalHz) const;

    // The observer is the caller's and must outlive its registration.
    void setObserver(ChipObserver* observer) { m_observer = observer; }

    bool addressed(bool read) override;

    static constexpr std::uint16_t kRegMID = 0xF100;
    static constexpr std::uint16_t kRegI2CRPT = 0xF12A;
    // Path-1 addresses; path 2 of the STV0910 lies 512 below.
    static constexpr std::uint16_t kRegDMDCFGMD = 0xF414;
    static constexpr std::uint16_t kRegPRVIT = 0xF53C;

  protected:
    void registerWritten(std::uint16_t address, std::uint8_t value) override;
    std::uint8_t registerRead(std::uint16_t address) override;

  private:
    ChipKind m_kind;
    std::uint8_t m_identification;
    ChipObserver* m_observer = nullptr;
    void startCalibration(std::uint8_t bits);

    int m_calibrationReads = 2;
    int m_calibrationPending = 0;
    std::uint8_t m_calibrationBits = 0;
    double m_comparisonKhz = 0;
    double m_crystalErrorPpm = 0;
    int m_lnaRow = 16;
    int m_lnaColumn = 2;
};

}  // namespace sim
