#pragma once
// The automatic PID detection and the program buttons, as logic only: the analysis state, the
// 250 ms analysis tick, the program table and what the buttons and PID entries should show.
// The front panel owns the widgets and applies the results returned here.

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "stream/psi_capture.h"
#include "stream/ts_parser.h"

namespace stream {

constexpr std::size_t ProgramSlots = 6;
constexpr std::uint16_t MaxPid = 8191;

// No result after this many passes: the programs known so far are taken.
constexpr std::uint32_t PassesBeforePartialResult = 20;
// Above this many passes without a result the detection gives up.
constexpr std::uint32_t PassesBeforeGivingUp = 21;
// A capture still looking for the SDT (PsiCapture::TableWaitLimit) holds the result back for at
// most this many passes, should the stream stall.
constexpr std::uint32_t PassesBeforeTableWaitEnds = 60;

// Button end colours, 0xBBGGRR.
constexpr std::uint32_t ColourUnfilled = 0xA4A0A0;
constexpr std::uint32_t ColourMpeg2 = 0xF0CAA6;
constexpr std::uint32_t ColourLightGreen = 0xC0DCC0;
constexpr std::uint32_t ColourGreen = 0x8000;

struct ProgramEntry {
    QString Name;
    QString VideoPid;  // decimal text
    QString AudioPid;  // decimal text
    QString VideoCodec;
    QString AudioCodec;
    QString Provider;  // "init" for an entry from the settings

    bool operator==(const ProgramEntry&) const = default;
};

// Entry n - 1 belongs to program button n.
using ProgramTable = std::array<ProgramEntry, ProgramSlots>;

// An entry without either PID: its button has nothing to play.
inline bool ProgramEntryEmpty(const ProgramEntry& entry) {
    return entry.VideoPid.trimmed().isEmpty() && entry.AudioPid.trimmed().isEmpty();
}

// Same layout as the settings' program list: name, video PID, audio PID, video codec, audio
// codec.
using IniProgramTexts = std::array<QString, 5>;

enum class StreamKind { Ignored, Video, Audio };
struct StreamClass {
    StreamKind Kind = StreamKind::Ignored;
    const char* Codec = "";
};
StreamClass ClassifyStreamType(std::uint8_t streamType);

// Keeps UTF-16 code units 32..126 and those above 376.
QString KeepPrintableChars(const QString& text);

// A PID entry's text as a number: digits only (surrounding blanks allowed); nothing otherwise.
std::optional<std::uint32_t> ReadNumber(const QString& text);

struct PidRead {
    std::optional<std::uint16_t> Pid;
    QString Refusal;  // set when the text is a number but no PID
};
PidRead ReadPid(const QString& text);

// mskPidChange: the entries read in order, stopping at the first that fails.
struct PidChange {
    std::optional<std::uint16_t> SelectedVideoPid;  // store when set; restore its entry colour
    std::optional<std::uint16_t> SelectedAudioPid;  // likewise
    // Both read: paint pnlVideo grey, SetDemuxPids when the graph runs (then GraphVideoPid /
    // GraphAudioPid), RgFormat := "auto".
    bool Apply = false;
    QString Refusal;  // for the user when a number was not a PID
};
PidChange MskPidChange(const QString& videoText, const QString& audioText,
                       std::uint16_t currentPmtPid);

struct ButtonFace {
    QString Caption;
    std::uint32_t EndColour = ColourUnfilled;
};

// PidFromIni: fills the table and gives the faces of the buttons to enable; the rest keep
// theirs. Returns the program count cut to six.
struct IniButtons {
    std::uint8_t ProgramCount = 0;
    std::array<std::optional<ButtonFace>, ProgramSlots> Buttons;
};
IniButtons PidFromIni(std::uint8_t programCount,
                      std::span<const IniProgramTexts, ProgramSlots> iniProgramList,
                      ProgramTable& table);

// SetProgram1Click .. SetProgram6Click.
struct ProgramSelection {
    QString ProviderText;     // ProviderTxt
    QString ProgramText;      // ProgramRcvTxt
    QString ChartTitle;       // Chart1's title
    QString VideoEntryText;   // mskVideoPid, five digits; empty when the PIDs were not applied
    QString AudioEntryText;   // mskAudioPid
    PidChange Pids;           // mskPidChange on the new entries (Apply false when not run)
    QString VideoCodecText;   // up to 5 characters
    QString AudioCodecText;   // up to 3 characters
    QString VideoCodecLabel;  // V_CodecTxt
    QString AudioCodecLabel;  // A_CodecTxt
    int AudioCodecItem = 0;   // ChoixCodecAudio, set while CodecChangeInProgress
    int VideoCodecItem = 0;   // ChoixCodecVideo; the graph is rebuilt even when unchanged
};
ProgramSelection SelectProgram(const ProgramTable& table, int program, std::uint16_t currentPmtPid);

// The analysis state. Whether the reader captures, and the capture itself, belong to the
// PsiCapture the analysis is given.
struct PsiAnalysis {
    PsiAnalysis();

    std::uint32_t AnalysisPassCount = 0;
    bool AnalysisResetRequest = false;
    bool AudioPidFound = false;
    // ChoixCodecVideo / ChoixCodecAudio items of entry 1 as the last analysis found it.
    int VideoCodecIndex = 0;
    int AudioCodecIndex = 0;
    std::unique_ptr<DvbTables> Tables;
};

// InitAnalyseTS.
void InitAnalyseTS(PsiAnalysis& analysis, PsiCapture& capture);

// ButtonGetPidSwitched with Tag 1. The caller also switches TmrAnalyseDVB off, clears TsPresent,
// Memo2 and VideoCodecText, disables GetInfoIni and gives pnlVideo the returned caption.
QString ArmDetection(PsiAnalysis& analysis, PsiCapture& capture, bool french);
// ButtonGetPidSwitched with Tag 0; the caller switches the timer off and enables GetInfoIni.
void DisarmDetection(PsiCapture& capture);

struct AnalysisTickInputs {
    bool ReaderRunning = false;  // LedGetTSthreadON
    bool TsPresent = false;
    bool FecLocked = false;  // LedViterbiOuLDPC
    std::uint16_t AnalysisLimit = 0;
    bool French = false;
    QString VideoEntryText;  // mskVideoPid
    QString AudioEntryText;  // mskAudioPid
};

struct AnalysisTick {
    QStringList Log;                 // Memo2
    bool PacketCountShown0 = false;  // txtPacketCount := "0"
    bool Parsed = false;
    bool Result = false;  // the program list was written this tick
    std::array<std::optional<ButtonFace>, ProgramSlots> Buttons;
    enum class Selection { None, AlreadyPlaying, Program1 };
    // AlreadyPlaying: show VideoCodecIndex / AudioCodecIndex and entry 1's name and provider.
    // Program1: run SetProgram1Click, log DebugLine when the debug panel shows, enable
    // program2Btn .. program6btn and GetInfoIni.
    Selection Select = Selection::None;
    QString DebugLine;
    // Release AutoPIDbtn; the detection is already disarmed, TmrAnalyseDVB goes off.
    bool Finished = false;
};

// AnalyseDVBTimer.
AnalysisTick AnalyseDVBTimer(PsiAnalysis& analysis, PsiCapture& capture, ProgramTable& table,
                             const AnalysisTickInputs& in);

}  // namespace stream
