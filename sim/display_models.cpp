/*
 * Decodes the byte streams sent to two I2C displays and keeps what they would show. The OLED model
 * splits each transaction into control bytes and then either data, written into its page-addressed
 * frame buffer, or commands, whose argument bytes it counts from a table. The Digole model gathers
 * letters until they name a known command, then collects that command's arguments, with an escape
 * for large coordinates, before finish applies it. Both keep a bounded record of what they receive
 * and render to PNG through QImage.
 */
#include "sim/display_models.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace sim {
namespace {

// Argument bytes of the SSD1306 commands that take any.
int oledArguments(std::uint8_t command) {
    // The count only lets command() skip argument bytes; a command not listed takes none, so the
    // bytes after it are read as commands.
    switch (command) {
        case 0x20:
        case 0x81:
        case 0x8D:
        case 0xA8:
        case 0xD3:
        case 0xD5:
        case 0xD9:
        case 0xDA:
        case 0xDB:
        case 0xFD:
            return 1;
        case 0x21:
        case 0x22:
        case 0xA3:
            return 2;
        case 0x29:
        case 0x2A:
            return 5;
        case 0x26:
        case 0x27:
            return 6;
        default:
            return 0;
    }
}

struct DigoleCommand {
    const char* letters;
    int coordinates;  // arguments that use the 0xFF escape
    int plain;        // plain byte arguments after them; -1: text up to a zero byte
};
constexpr DigoleCommand kDigoleCommands[] = {
    {"CL", 0, 0}, {"TP", 0, 2}, {"TT", 0, -1}, {"ESC", 0, 3}, {"SF", 0, 1}, {"SD", 0, 1},
    {"BL", 0, 1}, {"DC", 0, 1}, {"CS", 0, 1},  {"DR", 4, 0},  {"LN", 4, 0}, {"CC", 3, 1},
};

// An exact match returns its entry; otherwise prefix tells whether the letters begin any command
// name. "E" begins "ESC" and is kept, while "EX" is not. A lone "C" is a prefix of "CL", "CC" and
// "CS".
const DigoleCommand* digoleCommand(const std::string& letters, bool& prefix) {
    prefix = false;
    for (const DigoleCommand& command : kDigoleCommands) {
        const std::string name = command.letters;
        if (name == letters) {
            return &command;
        }
        prefix = prefix || name.compare(0, letters.size(), letters) == 0;
    }
    return nullptr;
}

// The byte records keep the newest bytes only, so a long run does not grow without end.
constexpr std::size_t kRecordLimit = 1 << 20;
void record(std::vector<std::uint8_t>& bytes, std::uint8_t byte) {
    // At the limit the oldest half goes in one erase, so a full record holds between 512 Ki and 1
    // Mi bytes, and the erase runs once per half a million pushes.
    if (bytes.size() >= kRecordLimit) {
        bytes.erase(bytes.begin(), bytes.begin() + kRecordLimit / 2);
    }
    bytes.push_back(byte);
}

}  // namespace

bool OledDisplayModel::addressed(bool read) {
    // Each transaction begins with a control byte, whatever the previous one left pending.
    m_expectControl = true;
    // Written only: a read is not acknowledged.
    return !read;
}

bool OledDisplayModel::received(std::uint8_t byte) {
    if (m_expectControl) {
        // With bit 7 set, one payload byte is followed by another control byte; with it clear,
        // every later byte in the transaction is of the same kind.
        m_singleByte = (byte & 0x80) != 0;
        m_data = (byte & 0x40) != 0;
        m_expectControl = false;
        return true;
    }
    if (m_data) {
        m_ram[m_page][m_column] = byte;
        ++m_dataBytes;
        if (++m_column >= kWidth) {
            // The page does not advance on wrap, and a column start of 128 or more falls back to
            // 0.
            m_column = m_columnStart < kWidth ? m_columnStart : 0;
        }
    } else {
        command(byte);
    }
    m_expectControl = m_singleByte;
    return true;
}

void OledDisplayModel::command(std::uint8_t byte) {
    record(m_commands, byte);
    // Argument bytes are recorded but never decoded as commands; only the contrast command's
    // argument is kept.
    if (m_argumentsDue > 0) {
        --m_argumentsDue;
        if (m_pendingCommand == 0x81) {
            m_contrast = byte;
        }
        return;
    }
    if (byte >= 0xB0 && byte <= 0xB7) {
        m_page = byte - 0xB0;
    } else if (byte <= 0x0F) {
        // The two nibble commands combine: 0x02 then 0x13 gives column start 0x32, which is column
        // 50.
        m_columnStart = (m_columnStart & 0xF0) | byte;
        m_column = m_columnStart < kWidth ? m_columnStart : 0;
    } else if (byte >= 0x10 && byte <= 0x1F) {
        m_columnStart = ((byte & 0x0F) << 4) | (m_columnStart & 0x0F);
        m_column = m_columnStart < kWidth ? m_columnStart : 0;
    } else if (byte == 0xAE || byte == 0xAF) {
        m_displayOn = byte == 0xAF;
    } else {
        m_pendingCommand = byte;
        m_argumentsDue = oledArguments(byte);
    }
}

bool OledDisplayModel::writePng(const std::string& path, int scale) const {
    // The buffer is 128 x 64 pixels, so the default scale of 4 gives a 512 x 256 picture.
    QImage image(kWidth * scale, kPages * 8 * scale, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < kPages * 8; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (pixel(x, y)) {
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        image.setPixel(x * scale + dx, y * scale + dy, 0xFFFFFFFF);
                    }
                }
            }
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}

std::string DigoleDisplayModel::row(int r) const {
    std::string text;
    for (char c : m_cells[r]) {
        // Empty cells become blanks, so the string is always kColumns long.
        text += c == '\0' ? ' ' : c;
    }
    return text;
}

void DigoleDisplayModel::clear() {
    for (auto& r : m_cells) {
        r.fill('\0');
    }
    for (auto& r : m_colours) {
        // The current colour m_colour and the drawing list are left as they are.
        r.fill(Colour{});
    }
    m_column = 0;
    m_row = 0;
}

bool DigoleDisplayModel::received(std::uint8_t byte) {
    record(m_bytes, byte);
    // Inside TT every byte up to the zero is text. Characters outside the grid are dropped without
    // moving the cursor.
    if (m_inText) {
        if (byte == 0) {
            m_inText = false;
            m_command.clear();
        } else if (m_row < kRows && m_column < kColumns) {
            m_cells[m_row][m_column] = static_cast<char>(byte);
            m_colours[m_row][m_column] = m_colour;
            ++m_column;
        }
        return true;
    }
    if (!m_command.empty()) {
        // An argument.
        if (m_coordinates && (m_escaped || byte == 0xFF)) {
            if (m_escaped) {
                m_arguments.back() += byte;
                m_escaped = false;
            } else {
                m_arguments.push_back(255);
                m_escaped = true;
                return true;
            }
        } else {
            m_arguments.push_back(byte);
        }
        --m_argumentsDue;
        finish();
        return true;
    }
    if (byte == 0) {
        m_letters.clear();
        return true;
    }
    m_letters += static_cast<char>(byte);
    bool prefix = false;
    const DigoleCommand* command = digoleCommand(m_letters, prefix);
    if (command == nullptr) {
        // Letters that still begin some command are kept for the next byte; any others start over.
        if (!prefix) {
            m_letters.clear();
        }
        return true;
    }
    m_command = m_letters;
    m_letters.clear();
    m_arguments.clear();
    if (command->plain < 0) {
        m_inText = true;
        return true;
    }
    // A command with no arguments, such as CL, completes within this same call.
    m_argumentsDue = command->coordinates + command->plain;
    finish();
    return true;
}

void DigoleDisplayModel::finish() {
    bool prefix = false;
    const DigoleCommand* command = digoleCommand(m_command, prefix);
    // This is recomputed after each argument, so once a command's coordinate arguments are in, a
    // plain argument such as CC's last takes 0xFF literally.
    m_coordinates =
        command != nullptr && static_cast<int>(m_arguments.size()) < command->coordinates;
    if (m_argumentsDue > 0) {
        return;
    }
    const std::vector<int>& a = m_arguments;
    // SD, DC and CS take their argument but change nothing here.
    if (m_command == "CL") {
        clear();
    } else if (m_command == "TP") {
        // TP is not range-checked here; received() ignores text while the position lies outside
        // the grid.
        m_column = a[0];
        m_row = a[1];
    } else if (m_command == "ESC") {
        m_colour = Colour{static_cast<std::uint8_t>(a[0]), static_cast<std::uint8_t>(a[1]),
                          static_cast<std::uint8_t>(a[2])};
    } else if (m_command == "SF") {
        m_font = a[0];
    } else if (m_command == "BL") {
        m_backlight = a[0];
    } else if ((m_command == "DR" || m_command == "LN" || m_command == "CC") &&
               m_drawings.size() < 1024) {
        m_drawings.push_back({m_command, a});
    }
    m_command.clear();
}

bool DigoleDisplayModel::writePng(const std::string& path) const {
    // Text drawing needs a QGuiApplication. Without one, whether there is no application or only a
    // plain QCoreApplication, nothing is written and the result is false.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return false;
    }
    constexpr int kCellWidth = 12;
    constexpr int kCellHeight = 20;
    QImage image(kColumns * kCellWidth, kRows * kCellHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font(QStringLiteral("Monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(kCellHeight - 4);
    painter.setFont(font);
    // Colour levels run from 0 to 63 and are scaled to 0 to 255: 63 gives 255 and 32 gives 129.
    auto level = [](std::uint8_t v) { return std::min(255, (v & 0x3F) * 255 / 63); };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // Empty cells stay black; only set characters are drawn.
            if (m_cells[r][c] == '\0') {
                continue;
            }
            const Colour colour = m_colours[r][c];
            painter.setPen(QColor(level(colour.r), level(colour.g), level(colour.b)));
            painter.drawText(QRect(c * kCellWidth, r * kCellHeight, kCellWidth, kCellHeight),
                             Qt::AlignCenter, QString(QLatin1Char(m_cells[r][c])));
        }
    }
    painter.end();
    return image.save(QString::fromStdString(path), "PNG");
}

}  // namespace sim
