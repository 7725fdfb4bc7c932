/*
 * Sends text commands to a Digole display and draws glyphs on an OLED over the shared I2C bus.
 * Every byte passes through one per-driver write that waits 10 µs and sets the absent flag on
 * failure, so later sends return false at once until rearm(). Digole commands are ASCII letters
 * followed by raw argument bytes; OLED bytes are sent with a control byte that marks them as
 * command or data. startScreen writes the fixed labels and forgets the ShownValues cache, and
 * showValue then rewrites a value only when its place or text has changed or its last write
 * failed.
 */
#include "boardlink/external_displays.h"

namespace boardlink {
namespace {

// The register byte of each OLED write: 0x00 before a command byte, 0x40 before a display-data
// byte.
constexpr std::uint8_t kOledCommand = 0x00;
constexpr std::uint8_t kOledData = 0x40;

// The power-up commands after the unlock command 0xFD.
constexpr std::uint8_t kOledPowerUp[] = {0x12, 0xAE, 0xD5, 0xA0, 0xA8, 0x3F, 0xD3, 0x00,
                                         0x40, 0xA1, 0xC8, 0xDA, 0x12, 0x81, 0xDF, 0xD9,
                                         0x82, 0xDB, 0x20, 0xA4, 0xA6, 0xEE};
constexpr std::uint8_t kOledDisplayOn = 0xAF;
// Page n is selected by the command 0xB0 + n, so only pages 0 to kPages - 1 give page commands.
constexpr std::uint8_t kOledPageBase = 0xB0;

// The letters are copied up to their terminating NUL and the argument bytes are appended one by
// one, so zero arguments survive; for example, bytesOf("TP", {4, 2}) gives 'T', 'P', 4, 2.
QByteArray bytesOf(const char* letters, std::initializer_list<std::uint8_t> bytes) {
    QByteArray out(letters);
    for (std::uint8_t b : bytes) {
        out.append(static_cast<char>(b));
    }
    return out;
}

}  // namespace

// True only when the last write of this value succeeded at the same column and row with identical
// text, so a changed layout column also forces a rewrite.
bool ShownValues::shows(DisplayValue value, Place place, const QString& text) const {
    const Shown& shown = m_shown[static_cast<std::size_t>(value)];
    return shown.known && shown.place.column == place.column && shown.place.row == place.row &&
           shown.text == text;
}

// The place and text are stored even after a failure, but known stays false, so the next shows()
// is false and the value is written again.
void ShownValues::written(DisplayValue value, Place place, const QString& text, bool ok) {
    Shown& shown = m_shown[static_cast<std::size_t>(value)];
    shown.known = ok;
    shown.place = place;
    shown.text = text;
}

// Only an exact "22" or "26" selects a model; any other text, " 22" included, gives Default.
DigoleModel digoleModelFromSetting(const QString& value) {
    if (value == QStringLiteral("22")) {
        return DigoleModel::Model22;
    }
    if (value == QStringLiteral("26")) {
        return DigoleModel::Model26;
    }
    return DigoleModel::Default;
}

// Absence stays set until rearm(); a failed write sets it, so later sends cost no I2C retries.
bool DigoleDisplay::DigoleSendByte(std::uint8_t byte) {
    if (m_absent) {
        return false;
    }
    const bool ok = m_i2c.WriteDeviceByte(kAddress, byte);
    m_i2c.DelayMicroseconds(10);
    m_absent = !ok;
    return ok;
}

// Stops at the first failed byte. Embedded zero bytes are sent as well, which carries the
// terminator that DigolePrintText appends.
bool DigoleDisplay::DigoleSendText(const QByteArray& bytes) {
    for (char c : bytes) {
        if (!DigoleSendByte(static_cast<std::uint8_t>(c))) {
            return false;
        }
    }
    return true;
}

bool DigoleDisplay::sendCommand(const char* letters, std::initializer_list<std::uint8_t> bytes) {
    return DigoleSendText(bytesOf(letters, bytes));
}

// The cache is dropped before sending, because a cleared screen no longer shows any value.
bool DigoleDisplay::DigoleClear() {
    m_shown.forget();
    return DigoleSendText("CL");
}

// After a failure the && skips the remaining byte sends, but all four 10 ms pauses still run, so
// the call takes at least 40 ms.
bool DigoleDisplay::DigoleSetColour(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bool ok = DigoleSendText("ESC");
    m_clock.sleepMs(10);
    for (std::uint8_t part : {r, g, b}) {
        ok = ok && DigoleSendByte(part);
        m_clock.sleepMs(10);
    }
    return ok;
}

bool DigoleDisplay::DigoleSetTextPosition(std::uint8_t column, std::uint8_t row) {
    return sendCommand("TP", {column, row});
}

// Characters outside Latin-1 are converted by Qt's toLatin1(). The trailing zero byte ends the TT
// text.
bool DigoleDisplay::DigolePrintText(const QString& text) {
    QByteArray bytes = QByteArrayLiteral("TT") + text.toLatin1();
    bytes.append('\0');
    return DigoleSendText(bytes);
}

// Only the last step's result is returned. Any earlier failure leaves the display marked absent,
// though, so that last step then fails too, and false covers the whole sequence.
bool DigoleDisplay::DigoleInit() {
    DigoleSendText("DC1");
    DigoleSendText("BL");
    DigoleSendByte(100);
    DigoleClear();
    DigoleSendText("SD0");
    DigoleSetColour(63, 63, 63);
    return DigoleSetTextPosition(0, 0);
}

bool DigoleDisplay::DigoleInit22() {
    DigoleSendText("DC1");
    sendCommand("BL", {100, 0x00});
    DigoleSendText("CS0");
    DigoleClear();
    DigoleSendText("SD1");
    sendCommand("SF3", {0x00});
    DigoleSetColour(63, 63, 63);
    return DigoleSetTextPosition(0x0A, 0x00);
}

// Differs from DigoleInit22 only in the SF command and its arguments.
bool DigoleDisplay::DigoleInit26() {
    DigoleSendText("DC1");
    sendCommand("BL", {100, 0x00});
    DigoleSendText("CS0");
    DigoleClear();
    DigoleSendText("SD1");
    sendCommand("SF", {0x78, 0x00});
    DigoleSetColour(63, 63, 63);
    return DigoleSetTextPosition(0x0A, 0x00);
}

// The cache is forgotten even for the Default path, where DigoleClear forgets it again.
bool DigoleDisplay::init(DigoleModel model) {
    m_shown.forget();
    switch (model) {
        case DigoleModel::Model22:
            return DigoleInit22();
        case DigoleModel::Model26:
            return DigoleInit26();
        case DigoleModel::Default:
            break;
    }
    return DigoleInit();
}

// Results are ignored here; a failure is recorded in the absent flag instead.
void DigoleDisplay::writeAt(std::uint8_t column, std::uint8_t row, const QString& text) {
    DigoleSetTextPosition(column, row);
    DigolePrintText(text);
}

// The chosen layout gives the column of each value on rows 2 to 6. The Default layout equals the
// member defaults (4, 6, 5, 9, 5). With Model22, for example, "Freq:" sits at column 0 of row 3
// and the frequency starts at column 9.
void DigoleDisplay::startScreen(DigoleModel model, const StartTexts& texts) {
    struct Layout {
        std::uint8_t board, nim, tuner, freq, sr, rf, mer;
        const char* rfLabel;
    };
    // The 26's screen has no room for the NIM name (nim 0xFF: not written).
    const Layout layout = model == DigoleModel::Model22 ? Layout{1, 1, 9, 9, 7, 15, 10, "RF level:"}
                          : model == DigoleModel::Model26
                              ? Layout{4, 0xFF, 11, 10, 7, 15, 10, "RFlevel:"}
                              : Layout{0, 0, 4, 6, 5, 9, 5, "RF level:"};
    // Forgotten before writing because the new labels and values overwrite every place, so the
    // next showValue must write each value anew.
    m_shown.forget();
    writeAt(layout.board, 0, texts.boardName);
    if (layout.nim != 0xFF) {
        writeAt(layout.nim, 1, texts.nimName);
    }
    writeAt(layout.tuner, 2, digoleTunerText(texts.inputB));
    writeAt(0, 3, QStringLiteral("Freq:"));
    writeAt(layout.freq, 3, texts.frequency + QStringLiteral(" KHz"));
    writeAt(0, 4, QStringLiteral("SR:"));
    writeAt(layout.sr, 4, texts.symbolRate + QStringLiteral(" KS/s"));
    writeAt(0, 5, QString::fromLatin1(layout.rfLabel));
    writeAt(0, 6, QStringLiteral("MER:"));
    // Stored so that showValue writes each value at the column of the layout just drawn.
    DigoleTunerColumn = layout.tuner;
    DigoleFreqColumn = layout.freq;
    DigoleSrColumn = layout.sr;
    DigoleRfColumn = layout.rf;
    DigoleMerColumn = layout.mer;
    if (model == DigoleModel::Model26) {
        // A frame around the values; coordinates of 255 and more are 0xFF and the excess.
        sendCommand("DR", {0xD7, 0x89, 0xFF, 0x3B, 0xED});
        sendCommand("LN", {0xFF, 0x0A, 0x89, 0xFF, 0x0A, 0xED});
        sendCommand("LN", {0xD7, 0xBB, 0xFF, 0x3B, 0xBB});
        sendCommand("CC", {0xFF, 0x0A, 0xBB, 0x25, 0x00, 0x00});
        sendCommand("CC", {0xEF, 0xA1, 0x03, 0x01, 0x00});
        sendCommand("CC", {0xFF, 0x24, 0xA1, 0x03, 0x01, 0x00});
        sendCommand("CC", {0xEF, 0xD6, 0x03, 0x01, 0x00});
        sendCommand("CC", {0xFF, 0x24, 0xD6, 0x03, 0x01, 0x00});
    }
}

bool DigoleDisplay::showValue(DisplayValue value, const QString& text) {
    ShownValues::Place place;
    switch (value) {
        case DisplayValue::Tuner:
            place = {DigoleTunerColumn, 2};
            break;
        case DisplayValue::Frequency:
            place = {DigoleFreqColumn, 3};
            break;
        case DisplayValue::SymbolRate:
            place = {DigoleSrColumn, 4};
            break;
        case DisplayValue::Level:
            place = {DigoleRfColumn, 5};
            break;
        case DisplayValue::Mer:
        case DisplayValue::Count:
            place = {DigoleMerColumn, 6};
            break;
    }
    if (m_shown.shows(value, place, text)) {
        return true;
    }
    // Printing is tried even when positioning failed, but the absent flag makes it fail at once;
    // ok needs both steps, so text at a wrong place is never cached as shown.
    const bool placed = DigoleSetTextPosition(place.column, place.row);
    const bool ok = DigolePrintText(text) && placed;
    m_shown.written(value, place, text, ok);
    return ok;
}

// Each byte is one I2C register write to OledAddress, with the control byte as the register.
bool OledDisplay::write(std::uint8_t control, std::uint8_t byte) {
    if (m_absent) {
        return false;
    }
    const bool ok = m_i2c.WriteRegister8(OledAddress, control, byte);
    m_i2c.DelayMicroseconds(10);
    m_absent = !ok;
    return ok;
}

bool OledDisplay::OledCommand(std::uint8_t command) {
    return write(kOledCommand, command);
}

bool OledDisplay::OledData(std::uint8_t data) {
    return write(kOledData, data);
}

// If the first command fails, nothing else is sent. After a later failure, the && skips the
// remaining power-up commands, and OledClear returns false at once because the display is absent.
// The 100 ms pause comes before the display-on command.
bool OledDisplay::OledInit() {
    m_clock.sleepMs(10);
    if (!OledCommand(0xFD)) {
        return false;
    }
    bool ok = true;
    for (std::uint8_t command : kOledPowerUp) {
        ok = ok && OledCommand(command);
    }
    OledClear();
    m_clock.sleepMs(100);
    return ok && OledCommand(kOledDisplayOn);
}

// Each page gets its page command, then 0x02 and 0x10 for the column, then 132 data bytes. A full
// fill is 8 × (3 + 132) = 1080 transfers, and any failure ends it early.
bool OledDisplay::OledFill(std::uint8_t value) {
    m_shown.forget();
    for (std::uint8_t page = 0; page < kPages; ++page) {
        if (!OledCommand(kOledPageBase + page) || !OledCommand(0x02) || !OledCommand(0x10)) {
            return false;
        }
        for (int i = 0; i < 132; ++i) {
            if (!OledData(value)) {
                return false;
            }
        }
    }
    return true;
}

// The column is split into two commands, 0x10 | (column / 16) and (column % 16) | 1; column 40,
// for example, gives 0x12 and then 0x09.
bool OledDisplay::OledSetPosition(std::uint8_t column, std::uint8_t page) {
    return OledCommand(static_cast<std::uint8_t>(kOledPageBase + page)) &&
           OledCommand(static_cast<std::uint8_t>(0x10 | (column / 16))) &&
           OledCommand(static_cast<std::uint8_t>((column % 16) | 1));
}

// When col passes lastColumn, drawing continues at column 0 of the next page. With font 1 starting
// at column 120, the first glyph goes at 120, the next at 126, and the third wraps.
bool OledDisplay::OledDrawText(std::uint8_t column, std::uint8_t page, const QString& text,
                               int font) {
    if (font != 1 && font != 2) {
        return true;
    }
    const int pagesPerLine = font == 1 ? 1 : 2;
    const int width = font == 1 ? 6 : 8;
    const int lastColumn = font == 1 ? 126 : 120;
    bool ok = true;
    int col = column;
    int pg = page;
    for (char c : text.toLatin1()) {
        if (col > lastColumn) {
            col = 0;
            pg += 1;
        }
        // A page command above 0xB7 is another command: what does not fit is cut.
        if (pg + pagesPerLine > kPages) {
            break;
        }
        const auto code = static_cast<std::uint8_t>(c);
        if (font == 1) {
            // A code outside 32 to 123 takes the table's first entry, the one for code 32.
            const auto& glyph = code >= 32 && code <= 123 ? OledFont6x8[code - 32] : OledFont6x8[0];
            // The positioning result is ignored; a failure there sets the absent flag, so the data
            // writes fail and ok becomes false.
            OledSetPosition(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(pg));
            for (std::uint8_t b : glyph) {
                ok = ok && OledData(b);
            }
        } else {
            const auto& glyph =
                code >= 32 && code <= 126 ? OledFont8x16[code - 32] : OledFont8x16[0];
            OledSetPosition(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(pg));
            for (int i = 0; i < 8; ++i) {
                ok = ok && OledData(glyph[i]);
            }
            OledSetPosition(static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(pg + 1));
            for (int i = 8; i < 16; ++i) {
                ok = ok && OledData(glyph[i]);
            }
        }
        col += width;
    }
    return ok;
}

// OledClear also forgets the cache. The padded labels overwrite leftovers, and the large-font
// tuner text covers pages 0 and 1.
void OledDisplay::startScreen(const StartTexts& texts) {
    OledClear();
    OledDrawText(40, 0, texts.inputB ? QStringLiteral("Tuner B") : QStringLiteral("Tuner A"), 2);
    OledDrawText(0, 3, oledFrequencyText(texts.frequency), 1);
    OledDrawText(0, 4, QStringLiteral("SR:   ") + texts.symbolRate + QStringLiteral(" kS/s"), 1);
    OledDrawText(0, 6, QStringLiteral("RF level:      "), 1);
    OledDrawText(0, 7, QStringLiteral("MER:           "), 1);
}

bool OledDisplay::showValue(DisplayValue value, const QString& text) {
    ShownValues::Place place;
    int font = 1;
    switch (value) {
        case DisplayValue::Tuner:
            place = {40, 0};
            font = 2;
            break;
        case DisplayValue::Frequency:
            place = {0, 3};
            break;
        case DisplayValue::SymbolRate:
            place = {0, 4};
            break;
        case DisplayValue::Level:
            place = {0, 6};
            break;
        case DisplayValue::Mer:
        case DisplayValue::Count:
            place = {0, 7};
            break;
    }
    if (m_shown.shows(value, place, text)) {
        return true;
    }
    // OledDrawText ignores its positioning results, so a failed position command shows only in
    // m_absent; this check keeps such a draw from being cached as shown.
    const bool ok = OledDrawText(place.column, place.row, text, font) && !m_absent;
    m_shown.written(value, place, text, ok);
    return ok;
}

QString digoleTunerText(bool inputB) {
    return inputB ? QStringLiteral("TUNER B ") : QStringLiteral("TUNER A ");
}

QString oledTunerText(bool inputB) {
    return inputB ? QStringLiteral("Tuner B ") : QStringLiteral("Tuner A ");
}

// startScreen uses the same text, so the first showValue of an unchanged frequency finds nothing
// to rewrite only if its text matches this form.
QString oledFrequencyText(const QString& entry) {
    return QStringLiteral("Freq: ") + entry + QStringLiteral(" KHz");
}

QString oledSymbolRateText(const QString& entry) {
    return QStringLiteral("SR:      ") + entry + QStringLiteral(" kS/s");
}

// The trailing space clears the leftover character when the text gets shorter: writing "-45dBm "
// over "-100dBm " leaves "-45dBm  ".
QString digoleLevelText(int levelDbm) {
    return QString::number(levelDbm) + QStringLiteral("dBm ");
}

QString oledLevelText(int levelDbm) {
    // The label is part of the text because the OLED place of this value starts at column 0 of
    // page 6.
    return QStringLiteral("RF level:  ") + QString::number(levelDbm) + QStringLiteral(" dBm  ");
}

QString digoleMerText(const QString& mer) {
    return mer + QStringLiteral("   ");
}

QString oledMerText(const QString& mer) {
    // The label and padding make the whole line one text, which is drawn from column 0 of page 7.
    return QStringLiteral("MER:        ") + mer + QStringLiteral("  ");
}

}  // namespace boardlink
