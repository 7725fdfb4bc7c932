/*
 * Reads the receiver's two INI files into ConfigSetup and turns the values that need numbers into
 * checked values. readMainFile and readProgramFile copy strings with per-key defaults, and
 * readMainFile also fills MainFileOnce with values kept apart from ConfigSetup. The derive
 * functions parse those strings, clamp or replace bad values, and report through the LogLine
 * callback. Most settings stay text; the port, buffer count, PPM, adjustments, window position, OM
 * ID and displays are the ones turned into checked values here.
 */
#include "receiver/settings/config_setup.h"

#include <QRegularExpression>

#include "platform/delphi_format.h"

namespace receiver {
namespace {

QString s(const char* text) {
    // Literals are decoded as UTF-8, which the non-ASCII defaults such as "Français" need.
    return QString::fromUtf8(text);
}

}  // namespace

void readMainFile(const IniReader& f, ConfigSetup& c, MainFileOnce& once) {
    c.Langue = f.readString(s("Language"), s("Langue"), s("Français"));
    // The buffer count goes to `once`, not to ConfigSetup; deriveTsBufferCount turns it into a
    // number.
    once.Totalbuffers = f.readString(s("TSbuffer"), s("Totalbuffers"), s("10"));
    c.Xposition = f.readString(s("Position"), s("Xposition"), s("0"));
    c.YPosition = f.readString(s("Position"), s("YPosition"), s("0"));
    c.DualScreen = f.readString(s("Position"), s("DualScreen"), s("no"));

    const QString web = s("WebMonitoring");
    c.Station_ID = f.readString(web, s("Station_ID"), s("0"));
    c.ForumPassword = f.readString(web, s("ForumPassword"), s("Limeshop"));
    c.OM_ID = f.readString(web, s("OM_ID"), s("NO-INI"));
    c.Locator = f.readString(web, s("Locator"), s("AA00AA"));
    c.Ville = f.readString(web, s("Ville"), s("Ocean"));
    c.DirectionAntenne = f.readString(web, s("DirectionAntenne"), s("Omni"));
    c.GainAntennedB = f.readString(web, s("GainAntennedB"), s("0"));
    c.GainPreamplidB = f.readString(web, s("GainPreamplidB"), s("0"));
    c.WebHost = f.readString(web, s("WebHost"), QString());

    // The defaults for presets 6–8 repeat those of presets 1–3.
    const char* srValues[8] = {"0250", "0333", "2000", "4000", "22000", "0250", "0333", "2000"};
    const char* srTexts[8] = {"SR250",   "SR333", "SR2000", "SR4000",
                              "SR22000", "SR250", "SR333",  "SR2000"};
    for (int n = 0; n < 8; ++n) {
        const QString i = QString::number(n + 1);
        // Keys run SR1Value..SR8Value and SR1Text..SR8Text, numbered from 1 while the arrays start
        // at 0.
        c.SRValue[n] = f.readString(s("SRPresetButtons"), "SR" + i + "Value", s(srValues[n]));
        c.SRText[n] = f.readString(s("SRPresetButtons"), "SR" + i + "Text", s(srTexts[n]));
    }
    const char* qo100[9] = {"1500", "1000", "0500", "0333", "0250", "0125", "066", "0033", "0025"};
    // Nine QO100 presets, QO100SR1Value..QO100SR9Value.
    for (int n = 0; n < 9; ++n) {
        c.QO100SRValue[n] = f.readString(s("QO100SRPresetButtons"),
                                         "QO100SR" + QString::number(n + 1) + "Value", s(qo100[n]));
    }
    const char* freqValues[8] = {"01255000", "01280000", "01337000", "01788000",
                                 "01847000", "01255000", "01280000", "01337000"};
    const char* freqTexts[8] = {"1255Mhz",   "1280Mhz", "437Mhz",  "11538 Mhz",
                                "11597 MHz", "1255Mhz", "1280Mhz", "437Mhz"};
    const QString presets = s("FreqPresetButtons");
    for (int n = 0; n < 8; ++n) {
        const QString key = "Freq" + QString::number(n + 1);
        c.FreqValue[n] = f.readString(presets, key + "Value", s(freqValues[n]));
        c.FreqOffset[n] =
            f.readString(presets, key + "Offset", s(n == 3 || n == 4 ? "00000010" : "00000000"));
        c.FreqDoppler[n] = f.readString(presets, key + "Doppler", s("no"));
        c.FreqText[n] = f.readString(presets, key + "Text", s(freqTexts[n]));
        c.FreqFplug[n] = f.readString(presets, key + "Fplug", s("A"));
        c.FreqLNBvoltage[n] = f.readString(presets, key + "LNBvoltage", s("0"));
        c.Freq_22kHz[n] = f.readString(presets, key + "_22kHz", s("Off"));
    }

    c.Calibration_ppm = f.readString(s("NIMcalibration"), s("Calibration_ppm"), s("0"));

    const QString report = s("Report");
    c.S2_QPSK_adjust = f.readString(report, s("S2_QPSK_adjust"), s("0"));
    c.S2_8PSK_adjust = f.readString(report, s("S2_8PSK_adjust"), s("0"));
    c.S2_16APSK_adjust = f.readString(report, s("S2_16APSK_adjust"), s("0"));
    c.S2_32APSK_adjust = f.readString(report, s("S2_32APSK_adjust"), s("0"));
    c.CNRmini_S_12 = f.readString(report, s("CNRmini_S_12"), s("1.7"));
    c.CNRmini_S_23 = f.readString(report, s("CNRmini_S_23"), s("3.3"));
    c.CNRmini_S_34 = f.readString(report, s("CNRmini_S_34"), s("4.2"));
    c.CNRmini_S_56 = f.readString(report, s("CNRmini_S_56"), s("5.1"));
    c.CNRmini_S_67 = f.readString(report, s("CNRmini_S_67"), s("5.5"));
    c.CNRmini_S_78 = f.readString(report, s("CNRmini_S_78"), s("5.8"));

    c.AutoPID = f.readString(s("PIDs"), s("AutoPID"), s("yes"));
    c.QO100PanelOnOff = f.readString(s("QO100controlPanel"), s("QO100PanelOnOff"), s("1"));
    // The PLL correction also goes to `once` rather than to ConfigSetup.
    once.pllcorrection = f.readString(s("ScanAndLock"), s("pllcorrection"), s("0"));
    c.SRscanmode = f.readString(s("ScanAndLock"), s("SRscanmode"), s("narrow"));
    c.SRsearchMode = f.readString(s("ScanAndLock"), s("SRsearchMode"), s("1"));
    c.DVBmode = f.readString(s("modulation"), s("DVBmode"), s("DVBS"));
    c.External_Auto = f.readString(s("WorkingMode"), s("External_Auto"), s("no"));
    c.R2LNBmodule = f.readString(s("KelvarionerR2"), s("R2LNBmodule"), s("no"));

    const QString buttons = s("buttons");
    c.TS = f.readString(buttons, s("TS"), s("2"));
    c.dsave_switch = f.readString(buttons, s("dsave_switch"), s("0"));
    c.web_switch = f.readString(buttons, s("web_switch"), s("0"));
    c.udp_switch = f.readString(buttons, s("udp_switch"), s("0"));
    c.record_switch = f.readString(buttons, s("record_switch"), s("0"));
    c.TsErrorBit_switch = f.readString(buttons, s("TsErrorBit_switch"), s("0"));
    c.Expert_switch = f.readString(buttons, s("Expert_switch"), s("0"));
    c.Video_mode = f.readString(buttons, s("Video_mode"), s("1"));
    c.LowSR_switch = f.readString(buttons, s("LowSR_switch"), s("0"));
    c.BBgainAuto_switch = f.readString(buttons, s("BBgainAuto_switch"), s("0"));
    c.Renderer = f.readString(buttons, s("Renderer"), s("Graph"));
    c.VLCHardwareAccelerator = f.readString(buttons, s("VLCHardwareAccelerator"), s("no"));
    c.RefreshTime = f.readString(buttons, s("RefreshTime"), s("200"));
    c.FECrefresh = f.readString(buttons, s("FECrefresh"), s("no"));
    c.DXmode = f.readString(buttons, s("DXmode"), s("no"));

    c.OLED = f.readString(s("Display"), s("OLED"), s("no"));
    c.Digole = f.readString(s("Display"), s("Digole"), s("no"));
    c.LCD = f.readString(s("Display"), s("LCD"), s("no"));
}

void readProgramFile(const IniReader& f, ConfigSetup& c, ProgramList& programs, int instanceCount,
                     const LogLine& log) {
    const QString pids = s("PIDs");
    const auto count = parseWholeNumber(f.readString(pids, s("NbProgramsIni"), s("0")));
    // Only the low byte of the parsed number counts, so 262 becomes 6; a missing or unparsable
    // value gives 0.
    std::uint8_t programCount = count ? static_cast<std::uint8_t>(*count & 0xFF) : 0;
    // Above 10 the list is dropped to 0, and 7 to 10 are cut to 6, so at most six programs are
    // read.
    if (programCount > 10) {
        programCount = 0;
    } else if (programCount > 6) {
        programCount = 6;
    }
    programs.ProgramCount = programCount;
    for (int n = 0; n < programCount; ++n) {
        const QString i = QString::number(n + 1);
        IniProgram& program = programs.IniProgramList[n];
        // The default name is the key itself, e.g. "Program3".
        program[0] = f.readString(pids, "Program" + i, "Program" + i);
        program[1] = f.readString(pids, "PIDVideo" + i, s("00000"));
        program[2] = f.readString(pids, "PIDaudio" + i, s("00000"));
        program[3] = f.readString(pids, "CodecVideo" + i, s("Mpeg2"));
        program[4] = f.readString(pids, "CodecAudio" + i, s("MPA"));
    }

    const QString udp = s("UDP");
    c.TsUdpAddress = f.readString(udp, s("TS_AddrUDP"), s("230.0.0.1"));
    c.TS_Port_auto_incremented = f.readString(udp, s("TS_Port_auto_incremented"), s("yes"));
    constexpr qint64 kDefaultPort = 1234;
    const QString portText = f.readString(udp, s("TS_Port"), QString::number(kDefaultPort));
    const std::optional<qint64> number = parseWholeNumber(portText);
    // Digits past the 32-bit range are a number too, only out of range.
    static const QRegularExpression kDigits(QStringLiteral("^[ \\t]*[+-]?[0-9]+$"));
    // Text that fails to parse but is all digits counts as too large and is logged. Any other text
    // falls back to the default port silently, unless the increment takes it out of range.
    const bool tooLarge = !number && kDigits.match(portText).hasMatch();
    qint64 port = number.value_or(kDefaultPort);
    if (c.TS_Port_auto_incremented == s("yes")) {
        // Instance n adds n-1, so the default port on instance 3 gives 1236; the fallback port is
        // incremented too.
        port += instanceCount - 1;
    }
    // A port outside 1..65535 would send the stream nowhere: say so and use the default.
    if (tooLarge || port < 1 || port > 65535) {
        log("bad value for TS_Port in KelvarioneConfig.ini: " + portText.trimmed() + ", " +
            QString::number(kDefaultPort) + " used");
        port = kDefaultPort;
    }
    c.TsUdpPortText = QString::number(port);
    c.TsLocalIp = f.readString(udp, s("TS_LocalIP"), s("0.0.0.0"));
    c.Conf_AddrUDP = f.readString(udp, s("Conf_AddrUDP"), s("231.0.0.1"));
    c.Conf_Port = f.readString(udp, s("Conf_Port"), s("5678"));
}

std::uint16_t deriveTsBufferCount(const QString& totalBuffers, const LogLine& log) {
    const auto number = parseWholeNumber(totalBuffers);
    // Unparsable text gives 6 buffers and a log line.
    if (!number) {
        log(s("bad buffer number"));
        return 6;
    }
    const auto low = static_cast<std::uint16_t>(*number & 0xFFFF);
    // The low 16 bits are clamped to 2..30: 1 gives 2, 50 gives 30, and 65537 (low bits 1) gives
    // 2.
    return low < 2 ? 2 : low > 30 ? 30 : low;
}

QString deriveOmId(const QString& omId) {
    // Only the first 8 characters are kept. If the first two parse as a number whose low 16 bits
    // exceed 9, the ID is replaced, so "12ABCDEF" gives "NO CALL".
    const QString cut = omId.left(8);
    const auto prefix = parseWholeNumber(cut.left(2));
    if (prefix && static_cast<std::uint16_t>(*prefix & 0xFFFF) > 9) {
        return s("NO CALL");
    }
    return cut;
}

PpmChoice derivePpmCalibration(double fromEeprom, const QString& calibrationPpm,
                               const LogLine& log) {
    // -1.0 marks the absence of an EEPROM value; any other value wins, tagged "(e)". This is an
    // exact floating-point comparison.
    if (fromEeprom != -1.0) {
        return {fromEeprom, platform::delphiFormat(s("%2.2f (e)"), {fromEeprom})};
    }
    std::optional<double> value = parseDecimalNumber(calibrationPpm);
    if (!value) {
        log(s("error reading Calibration ppm in Ostvarion.ini"));
    } else if (!(*value >= kPpmCalibrationMin && *value <= kPpmCalibrationMax)) {
        // A correction past what a board can hold would throw the tuner off its band, or past
        // what the frequency arithmetic can take.
        log(s("bad value for Calibration_ppm in kelvarioneConfig.ini: ") +
            calibrationPpm.trimmed().left(32) + s(", 0 used (") +
            platform::delphiFormat(s("%2.2f to %2.2f ppm)"),
                                   {kPpmCalibrationMin, kPpmCalibrationMax}));
        value.reset();
    }
    const double ppm = value.value_or(0.0);
    return {ppm, platform::delphiFormat(s("%2.2f (i)"), {ppm})};
}

Adjustments deriveAdjustments(const ConfigSetup& c, const LogLine& log) {
    Adjustments result;
    // Each row binds references, so the loop writes straight into result and reads the config text
    // in place.
    const struct {
        const QString& text;
        double& target;
        const char* name;
    } rows[] = {
        {c.S2_QPSK_adjust, result.AdjustQPSK, "AdjustQPSK"},
        {c.S2_8PSK_adjust, result.Adjust8PSK, "Adjust8PSK"},
        {c.S2_16APSK_adjust, result.Adjust16APSK, "Adjust16APSK"},
        {c.S2_32APSK_adjust, result.Adjust32APSK, "Adjust32APSK"},
    };
    for (const auto& row : rows) {
        const auto value = parseDecimalNumber(row.text);
        if (value) {
            row.target = *value;
            log(platform::delphiFormat(s(row.name) + s(": %.2f"), {*value}));
        } else {
            // Unparsable text gives 0 and an error line instead of a value line.
            row.target = 0;
            log(s("error reading ") + s(row.name) + s(" in kelvarioneConfig.ini"));
        }
    }
    return result;
}

void deriveCnrMinimums(ConfigSetup& c, const LogLine& log) {
    const struct {
        QString& text;
        const char* rate;
        const char* fallback;
    } rows[] = {
        {c.CNRmini_S_12, "12", "1.7dB"}, {c.CNRmini_S_23, "23", "3.3dB"},
        {c.CNRmini_S_34, "34", "4.2dB"}, {c.CNRmini_S_56, "56", "5.1dB"},
        {c.CNRmini_S_67, "67", "5.5dB"}, {c.CNRmini_S_78, "78", "5.8dB"},
    };
    for (const auto& row : rows) {
        const auto value = parseDecimalNumber(row.text);
        // A valid value keeps its own text and gains the "dB" suffix, and the parsed number is
        // only logged. Invalid text is replaced by the fallback, which already ends in dB.
        if (value) {
            log(platform::delphiFormat(s("CNRmini_") + s(row.rate) + s(": %.2f"), {*value}));
            row.text += s("dB");
        } else {
            log(s("error reading CNRmini_S_") + s(row.rate) + s(" in kelvarioneConfig.ini"));
            row.text = s(row.fallback);
        }
    }
}

std::optional<std::uint16_t> deriveWindowPosition(const QString& text, bool horizontal,
                                                  const LogLine& log) {
    const auto value = parseWholeNumber(text);
    if (!value) {
        log(horizontal ? s("bad value for Xposition in kelvarione.ini")
                       : s("bad value for Yposition in kelvarione.ini"));
        return std::nullopt;
    }
    // The low 16 bits are kept, so -1 becomes 65535.
    return static_cast<std::uint16_t>(*value & 0xFFFF);
}

void deriveDisplays(const ConfigSetup& c, const ReceiverState& board, Displays& displays) {
    // Only these three board kinds look at the display settings. The flags are only ever set true
    // here, never cleared.
    if (!board.IsNoxBoard && !board.IsNox2Board && !board.IsR2GpioBoard) {
        return;
    }
    if (c.OLED == s("yes")) {
        displays.OledPresent = true;
    }
    // Any value other than "0" and "no" counts as present, so "yes" and "1" both do.
    if (c.Digole != s("0") && c.Digole != s("no")) {
        displays.DigolePresent = true;
    }
}

}  // namespace receiver
