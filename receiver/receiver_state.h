#pragma once
// The receiver's shared state, owned by the main window: the board model, the detected NIM and
// the values the start-up decides for the rest of the program.

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>

namespace receiver {

struct ReceiverState {
    // Board model of the family, decided once at start-up.
    bool IsR1Board = false;
    bool IsR2Board = false;
    bool IsR2PlusBoard = false;
    bool IsR2GpioBoard = false;
    bool IsPlainBoard = false;
    bool IsNoxBoard = false;
    bool IsNox2Board = false;
    bool IsGBoard = false;
    bool IsTavorinBoard = false;

    std::uint8_t NimType = 0;
    double PpmCalibration = 0.0;
    // Voltage last set on output A or B of a two-output board: 0, 13 or 18.
    std::uint8_t LnbVoltageA = 0;
    std::uint8_t LnbVoltageB = 0;
    // The 22 kHz item last applied to output A or B of a two-output board.
    std::uint8_t Tone22kA = 0;
    std::uint8_t Tone22kB = 0;

    bool twoOutputBoard() const { return IsNox2Board || IsGBoard; }

    void clearBoardModel() {
        IsR1Board = IsR2Board = IsR2PlusBoard = IsR2GpioBoard = IsPlainBoard = false;
        IsNoxBoard = IsNox2Board = IsGBoard = IsTavorinBoard = false;
    }
    bool anyBoardFlag() const {
        return IsR1Board || IsR2Board || IsR2PlusBoard || IsR2GpioBoard || IsPlainBoard ||
               IsNoxBoard || IsNox2Board || IsGBoard || IsTavorinBoard;
    }
    bool operator==(const ReceiverState&) const = default;
};

// The tuned station: what was entered, what the tuner was given and where the carrier is
// expected.
struct TuningState {
    std::uint32_t EnteredFrequencyKhz = 0;
    std::uint32_t LnbOffsetKhz = 0;
    std::uint32_t IfDemandedKhz = 0;
    std::uint32_t TunerTargetKhz = 0;
    std::int32_t NarrowOffsetHz = 0;
    std::int32_t CarrierTargetKhz = 0;
    std::uint32_t SymbolRateKs = 0;
    std::uint32_t SymbolRateSps = 0;
    // The frequency the tuner driver actually set.
    std::uint32_t FreqMise = 0;
    bool SymbolRateChangeActive = false;
    int TracePanelHideCount = 0;
    std::int32_t SearchStartCount = 0;
    // Derotator start value and, for narrow signals, the carrier search window.
    std::int32_t CarrierInitWord = 0;
    std::uint16_t CarrierUpWord = 0;
    std::uint16_t CarrierLowWord = 0;
    bool FirstLockPending = false;
    bool WarmStartPossible = false;
    bool WarmStartArmed = false;
    std::uint8_t LastFreqPreset = 0;
    std::uint16_t AnalysisLimit = 0;
    // The tuner's read-back frequency and the measured carrier deviation (kHz), kept by the
    // tuner controls and the measurement display.
    std::uint32_t TunerFrequencyKhz = 0;
    std::int32_t DeviationKhz = 0;

    bool operator==(const TuningState&) const = default;
};

// The receiver's lock and stream levels, as the status display last decided them. Each one
// is shown by a lamp; the logic reads the value, never the lamp.
struct LockLevels {
    bool CarrierLock = false;
    bool TimingLock = false;
    bool DefinitiveLock = false;
    // The code rate is known (DVB-S: Viterbi; DVB-S2: the MODCOD read three times alike).
    bool FecKnown = false;
    // The Viterbi decoder (DVB-S) or the LDPC decoder (DVB-S2) is locked.
    bool FecLock = false;
    bool TsOk = false;
    bool TsDataPresent = false;
    bool BytesReceived = false;
    bool TsReaderRunning = false;
    bool GraphPlaying = false;
    bool VlcPlaying = false;

    // Carrier and timing, or the definitive lock.
    bool signalLocked() const { return (CarrierLock && TimingLock) || DefinitiveLock; }
    bool operator==(const LockLevels&) const = default;
};

// What the start-up found, kept for the rest of the run.
struct StartupState {
    QString SettingsFileName;
    QString ExeFolder;
    int InstanceCount = 0;
    int ChannelAIndex = -1;
    int ChannelBIndex = -1;
    bool ChannelAAccepted = false;
    bool UsbClosed = true;
    std::uint32_t UsbDeviceCount = 0;
    int BoardUserAreaSize = 0;
    QString BoardDescription;
    int MonitorCount = 0;
    bool FormShown = false;
    std::uint8_t MaxModulationIndex = 1;
};

// What the window shows of the signal it decodes, kept as values so that the logic never reads
// them back from the labels; each is set in one place together with the label that shows it.
struct Readouts {
    // The standard decoded now: 0 none (searching, a DVB-S2 header only, the board lost),
    // 1 DVB-S, 2 DVB-S2; and the text shown for it.
    int Standard = 0;
    QString StandardText;
    // The code rate as shown: the unknown text, a DVB-S rate ("3/4"), "    ERR" or the MODCOD.
    QString Fec;
    // The info line: the standard met at the first lock or the one chosen.
    QString InfoProgram;
    // The LNB offset is subtracted from the entered frequency ("-") or added ("+").
    bool OffsetSubtracted = true;
    // The picture's format ("?" while unknown), width and height ("- - - -" while unknown).
    QString VideoFormat;
    QString VideoWidth;
    QString VideoHeight;
    // The computed TS bitrate rounded to ten kb/s, and the TS and input bitrate texts.
    int AverageBitrateKbps = 0;
    QString TsBitrateText;
    QString InputBitrateText;
    // The three error counters' texts (Viterbi/BCH, RS, LDPC as the standard uses them).
    std::array<QString, 3> ErrorCounts;
    // The NIM's name as detected.
    QString NimName;
};

}  // namespace receiver
