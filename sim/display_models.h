#pragma once
// The small displays a board may carry on its I2C bus, as they follow what they are sent: an
// SSD1306-type OLED keeping its 128 x 64 frame buffer, and a Digole serial display keeping its
// text grid. Both can be written out as a PNG picture (QImage needs Qt's Gui library).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/i2c_bus.h"

namespace sim {

// Page addressing: a page command 0xB0-0xB7 and the column start nibbles 0x00-0x0F and
// 0x10-0x1F place the pointer; each data byte fills one column of eight rows (bit 0 on top)
// and moves on, back to the column start after column 127. Other addressing modes are not
// modelled. Every transaction starts with a control byte: bit 6 data or command, bit 7 one
// byte only, then another control byte.
class OledDisplayModel : public I2cDevice {
  public:
    static constexpr std::uint8_t kAddress = 0x78;
    static constexpr int kWidth = 128;
    static constexpr int kPages = 8;

    // The frame buffer, one byte per column of each page.
    std::uint8_t column(int x, int page) const { return m_ram[page][x]; }
    bool pixel(int x, int y) const { return (m_ram[y / 8][x] >> (y % 8)) & 1; }
    bool displayOn() const { return m_displayOn; }
    std::uint8_t contrast() const { return m_contrast; }
    // The command bytes received, arguments included, in order (the newest million or so).
    const std::vector<std::uint8_t>& commands() const { return m_commands; }
    std::uint64_t dataBytes() const { return m_dataBytes; }
    // Each lit pixel as a white square of `scale` x `scale` on black.
    bool writePng(const std::string& path, int scale = 4) const;

    bool addressed(bool read) override;
    bool received(std::uint8_t byte) override;
    std::uint8_t transmit() override { return 0xFF; }

  private:
    void command(std::uint8_t byte);

    std::array<std::array<std::uint8_t, kWidth>, kPages> m_ram{};
    bool m_expectControl = true;
    bool m_singleByte = false;
    bool m_data = false;
    int m_page = 0;
    int m_column = 0;
    int m_columnStart = 0;
    int m_argumentsDue = 0;
    std::uint8_t m_pendingCommand = 0;
    bool m_displayOn = false;
    std::uint8_t m_contrast = 0x7F;
    std::vector<std::uint8_t> m_commands;
    std::uint64_t m_dataBytes = 0;
};

// The commands the Digole firmware takes as letters with binary arguments: CL clears, TP sets
// the text position (column, row), TT writes text up to a zero byte, ESC sets the colour
// (r, g, b of 0 to 63), SF the font, BL the backlight, DC, CS and SD switches; DR, LN and CC
// draw (coordinates of 255 and more come as 0xFF and the excess). Zero bytes between commands
// are ignored. Text past the grid's width is lost.
class DigoleDisplayModel : public I2cDevice {
  public:
    static constexpr std::uint8_t kAddress = 0x4E;
    static constexpr int kColumns = 40;
    static constexpr int kRows = 16;

    struct Colour {
        std::uint8_t r = 63, g = 63, b = 63;
        bool operator==(const Colour&) const = default;
    };
    struct Drawing {
        std::string command;
        std::vector<int> arguments;
    };

    // The text of a row, trailing blanks included, kColumns long.
    std::string row(int r) const;
    char cell(int column, int r) const { return m_cells[r][column]; }
    Colour cellColour(int column, int r) const { return m_colours[r][column]; }
    Colour colour() const { return m_colour; }
    int backlight() const { return m_backlight; }
    int font() const { return m_font; }
    // The first 1024 drawing commands.
    const std::vector<Drawing>& drawings() const { return m_drawings; }
    // The bytes received, in order (the newest million or so).
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // The grid in a fixed-pitch font, each character in its colour. Needs a QGuiApplication.
    bool writePng(const std::string& path) const;

    bool addressed(bool read) override { return !read; }
    bool received(std::uint8_t byte) override;
    std::uint8_t transmit() override { return 0xFF; }

  private:
    void clear();
    void finish();

    std::array<std::array<char, kColumns>, kRows> m_cells{};
    std::array<std::array<Colour, kColumns>, kRows> m_colours{};
    Colour m_colour;
    int m_backlight = 100;
    int m_font = 0;
    int m_column = 0;
    int m_row = 0;
    std::vector<Drawing> m_drawings;
    std::vector<std::uint8_t> m_bytes;
    // Command parsing: the letters so far, then the arguments.
    std::string m_letters;
    std::string m_command;
    std::vector<int> m_arguments;
    int m_argumentsDue = 0;
    bool m_coordinates = false;  // arguments use the 0xFF escape
    bool m_escaped = false;
    bool m_inText = false;
};

}  // namespace sim
