#pragma once
// The two kinds of small display some boards carry on channel A's I2C bus: a Digole serial
// display (text commands, one byte per I2C transaction) and an SSD1306-type OLED (128 x 64
// pixels in 8 pages, drawn with our own fonts). Both are written only; nothing is read back.
//
// A display that stops answering would cost the I2C layer's whole retry budget on every
// transfer; each driver therefore marks its display absent at the first failed transfer and
// sends nothing more until rearm(), which the front panel calls at each update. The values the
// front panel keeps on a display are written only when their text changes: each costs a
// channel-A exchange per byte.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

#include "boardlink/mpsse_i2c.h"
#include "platform/delay_clock.h"

namespace boardlink {

// One byte per pixel column, bit 0 the top row; codes 32 to 123.
extern const std::array<std::array<std::uint8_t, 6>, 92> OledFont6x8;
// Eight column bytes of the upper page, then eight of the lower; codes 32 to 126.
extern const std::array<std::array<std::uint8_t, 16>, 95> OledFont8x16;

// The values the front panel keeps on the displays, one place each.
enum class DisplayValue : std::uint8_t { Tuner, Frequency, SymbolRate, Level, Mer, Count };

// What each value's place shows, as last written whole; a place not known is written anew.
class ShownValues {
  public:
    struct Place {
        std::uint8_t column = 0;
        std::uint8_t row = 0;
    };
    bool shows(DisplayValue value, Place place, const QString& text) const;
    void written(DisplayValue value, Place place, const QString& text, bool ok);
    void forget() { m_shown = {}; }

  private:
    struct Shown {
        bool known = false;
        Place place;
        QString text;
    };
    std::array<Shown, static_cast<std::size_t>(DisplayValue::Count)> m_shown{};
};

// The Digole models the settings name: "22", "26", or any other value.
enum class DigoleModel { Default, Model22, Model26 };
DigoleModel digoleModelFromSetting(const QString& value);

class DigoleDisplay {
  public:
    static constexpr std::uint8_t kAddress = 0x4E;

    DigoleDisplay(MpsseI2c& i2c, platform::DelayClock& clock) : m_i2c(i2c), m_clock(clock) {}

    bool DigoleSendText(const QByteArray& bytes);
    bool DigoleSendByte(std::uint8_t byte);
    bool DigoleClear();
    // Whether all four parts of the colour command went out.
    bool DigoleSetColour(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    bool DigoleSetTextPosition(std::uint8_t column, std::uint8_t row);
    bool DigolePrintText(const QString& text);
    bool DigoleInit();
    bool DigoleInit22();
    bool DigoleInit26();
    bool init(DigoleModel model);

    struct StartTexts {
        QString boardName;
        QString nimName;
        bool inputB = false;
        QString frequency;   // the frequency entry's text
        QString symbolRate;  // the symbol-rate entry's text
    };
    // Writes the start screen of the model and sets the value columns.
    void startScreen(DigoleModel model, const StartTexts& texts);
    // Writes a value at its column of its row, unless that place shows it already; false when
    // a transfer failed (it is written again next time).
    bool showValue(DisplayValue value, const QString& text);

    std::uint8_t DigoleTunerColumn = 4;
    std::uint8_t DigoleFreqColumn = 6;
    std::uint8_t DigoleSrColumn = 5;
    std::uint8_t DigoleRfColumn = 9;
    std::uint8_t DigoleMerColumn = 5;

    bool absent() const { return m_absent; }
    void rearm() { m_absent = false; }

  private:
    bool sendCommand(const char* letters, std::initializer_list<std::uint8_t> bytes);
    void writeAt(std::uint8_t column, std::uint8_t row, const QString& text);

    MpsseI2c& m_i2c;
    platform::DelayClock& m_clock;
    bool m_absent = false;
    ShownValues m_shown;
};

class OledDisplay {
  public:
    OledDisplay(MpsseI2c& i2c, platform::DelayClock& clock) : m_i2c(i2c), m_clock(clock) {}

    static constexpr std::uint8_t kPages = 8;

    bool OledCommand(std::uint8_t command);
    bool OledData(std::uint8_t data);
    bool OledInit();
    bool OledFill(std::uint8_t value);
    bool OledClear() { return OledFill(0); }
    bool OledSetPosition(std::uint8_t column, std::uint8_t page);
    // Font 1: 6x8, font 2: 8x16; other fonts draw nothing. Text that would run past page 7 is
    // cut there. Characters outside a font's table are drawn blank.
    bool OledDrawText(std::uint8_t column, std::uint8_t page, const QString& text, int font);

    struct StartTexts {
        bool inputB = false;
        QString frequency;
        QString symbolRate;
    };
    void startScreen(const StartTexts& texts);
    // Draws a value at its place (the tuner in the large font, the others in the small one),
    // unless that place shows it already; false when a transfer failed.
    bool showValue(DisplayValue value, const QString& text);

    std::uint8_t OledAddress = 0x78;

    bool absent() const { return m_absent; }
    void rearm() { m_absent = false; }

  private:
    bool write(std::uint8_t control, std::uint8_t byte);

    MpsseI2c& m_i2c;
    platform::DelayClock& m_clock;
    bool m_absent = false;
    ShownValues m_shown;
};

// The texts the front panel writes on each change.
QString digoleTunerText(bool inputB);
QString oledTunerText(bool inputB);
QString oledFrequencyText(const QString& entry);
QString oledSymbolRateText(const QString& entry);
QString digoleLevelText(int levelDbm);
QString oledLevelText(int levelDbm);
QString digoleMerText(const QString& mer);
QString oledMerText(const QString& mer);

}  // namespace boardlink
