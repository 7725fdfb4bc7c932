#pragma once
// The settings as the two INI files give them: one text per key, compared as exact words by
// their readers, plus the typed values derived from them with their log lines.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "receiver/settings/ini_reader.h"
#include "receiver/startup/startup_logic.h"

namespace receiver {

struct ConfigSetup {
    // [Language]
    QString Langue;
    // [Position]
    QString Xposition, YPosition, DualScreen;
    // [WebMonitoring]
    QString Station_ID, ForumPassword, OM_ID, Locator, Ville, DirectionAntenne, GainAntennedB,
        GainPreamplidB;
    // The web monitoring service's host ("name[:port]", optionally with "http://" or
    // "https://"); empty: no web reporting.
    QString WebHost;
    // [SRPresetButtons]: SR<n>Value, SR<n>Text
    std::array<QString, 8> SRValue, SRText;
    // [QO100SRPresetButtons]: QO100SR<n>Value
    std::array<QString, 9> QO100SRValue;
    // [FreqPresetButtons]: Freq<n>Value, Offset, Doppler, Text, Fplug, LNBvoltage, _22kHz
    std::array<QString, 8> FreqValue, FreqOffset, FreqDoppler, FreqText, FreqFplug, FreqLNBvoltage,
        Freq_22kHz;
    // [NIMcalibration]
    QString Calibration_ppm;
    // [Report]
    QString S2_QPSK_adjust, S2_8PSK_adjust, S2_16APSK_adjust, S2_32APSK_adjust;
    QString CNRmini_S_12, CNRmini_S_23, CNRmini_S_34, CNRmini_S_56, CNRmini_S_67, CNRmini_S_78;
    // [PIDs] of the main file
    QString AutoPID;
    // [QO100controlPanel]
    QString QO100PanelOnOff;
    // [ScanAndLock]
    QString SRscanmode, SRsearchMode;
    // [modulation], [WorkingMode], [KelvarionerR2]
    QString DVBmode, External_Auto, R2LNBmodule;
    // [buttons]
    QString TS, dsave_switch, web_switch, udp_switch, record_switch, TsErrorBit_switch,
        Expert_switch, Video_mode, LowSR_switch, BBgainAuto_switch, Renderer,
        VLCHardwareAccelerator, RefreshTime, FECrefresh, DXmode;
    // [Display]
    QString OLED, Digole, LCD;
    // [UDP] of the program file
    QString TsUdpAddress, TS_Port_auto_incremented, TsUdpPortText, TsLocalIp, Conf_AddrUDP,
        Conf_Port;
};

// Keys of the main file that are used once by the load and not kept.
struct MainFileOnce {
    QString Totalbuffers;
    QString pllcorrection;
};

// One program of the settings' program list: name, video PID, audio PID, video codec, audio
// codec.
using IniProgram = std::array<QString, 5>;

struct ProgramList {
    std::uint8_t ProgramCount = 0;
    std::array<IniProgram, 6> IniProgramList{};
};

// Reads every key of the main file, in the order of its sections.
void readMainFile(const IniReader& file, ConfigSetup& config, MainFileOnce& once);
// Reads the program list and the network keys of the program file.
void readProgramFile(const IniReader& file, ConfigSetup& config, ProgramList& programs,
                     int instanceCount, const LogLine& log);

// Derived values.
std::uint16_t deriveTsBufferCount(const QString& totalBuffers, const LogLine& log);
QString deriveOmId(const QString& omId);
struct PpmChoice {
    double ppm;
    QString display;  // "%2.2f (e)" from the board, "%2.2f (i)" from the settings
};
// The board's calibration when it holds one, else the settings' value within the board's range
// (0, after a line, when it is not a number or out of range).
PpmChoice derivePpmCalibration(double fromEeprom, const QString& calibrationPpm,
                               const LogLine& log);
struct Adjustments {
    double AdjustQPSK = 0, Adjust8PSK = 0, Adjust16APSK = 0, Adjust32APSK = 0;
};
Adjustments deriveAdjustments(const ConfigSetup& config, const LogLine& log);
// Appends "dB" to the six C/N texts, or puts their defaults in place of a bad one.
void deriveCnrMinimums(ConfigSetup& config, const LogLine& log);
// The low 16 bits of the position, or nothing (after its log line) when it is not a number.
std::optional<std::uint16_t> deriveWindowPosition(const QString& text, bool horizontal,
                                                  const LogLine& log);
struct Displays {
    bool OledPresent = false;
    bool DigolePresent = false;
};
// Sets the presence flags on the boards that may carry external displays; never clears them.
void deriveDisplays(const ConfigSetup& config, const ReceiverState& board, Displays& displays);

}  // namespace receiver
