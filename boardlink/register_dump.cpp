/*
 * Builds register dumps of the board's chips as text lines and appends them to files. The NIM type
 * picks the demodulator's file name and register table and the tuner's file name. Demodulator
 * registers are read one by one through the driver, and the dump gives up after too many failures
 * in a row. Tuner registers are read in one call per tuner, with a count and address that depend
 * on the NIM type.
 */
#include "boardlink/register_dump.h"

#include <QFile>
#include <array>

#include "boardlink/tuners.h"
#include "platform/delphi_format.h"

namespace boardlink {
namespace {

// Writes one line per register, passing the index i and its value to `format`.
template <std::size_t N>
void appendTunerLines(QStringList& lines, const std::array<std::uint8_t, N>& registers,
                      const QString& format) {
    for (std::size_t i = 0; i < N; ++i) {
        lines << platform::delphiFormat(format, {static_cast<qulonglong>(i), registers[i]});
    }
}

}  // namespace

// Types 1 and 4 share a target, as do 5 and 6. Type 3 pairs the STV0903 table with an STB6100
// tuner file. Any type outside 1..7 gives no target.
std::optional<DumpTarget> dumpTargetFor(std::uint8_t nimType) {
    switch (nimType) {
        case 1:
        case 4:
            return DumpTarget{"contenuSTV0903.txt", Stv0903RegisterTable(), "contenuSTV6110.txt"};
        case 2:
            return DumpTarget{"contenuSTV0913.txt", Stv0913RegisterTable(), "contenuSTV6111.txt"};
        case 3:
            return DumpTarget{"contenuSTV0903.txt", Stv0903RegisterTable(), "contenuSTB6100.txt"};
        case 5:
        case 6:
            return DumpTarget{"contenuSTV0910.txt", Stv0910RegisterTable(), "contenuSTV6120.txt"};
        case 7:
            return DumpTarget{"contenuSTV0910.txt", Stv0910RegisterTable(),
                              "contenuSTV6111AetB.txt"};
        default:
            return std::nullopt;
    }
}

DemodDump DumpDemodRegisters(Stv09xxDriver& d, std::span<const RegisterContent> table,
                             std::uint8_t demodAddress) {
    const QString format = QString::fromUtf8("%3.2d -  registre n° $%x   = $%2.2x  %s");
    DemodDump dump;
    // Counts failures in a row only, so it is reset on each success. Scattered failures never end
    // the dump, but each failed register is left out of the dump.
    int failedInARow = 0;
    for (const RegisterContent& entry : table) {
        std::uint8_t value = 0;
        if (!d.Read_register(demodAddress, entry.Address, value)) {
            if (++failedInARow >= kDumpFailuresBeforeGivingUp) {
                dump.gaveUp = true;
                break;
            }
            continue;
        }
        failedInARow = 0;
        dump.lines << platform::delphiFormat(
            format, {static_cast<qlonglong>(dump.lines.size() + 1), entry.Address, value,
                     QString::fromLatin1(entry.Name)});
    }
    return dump;
}

// With skipReads, no chip is touched. Types 2 and 7 still give their failure lines, and the other
// types give an empty list. Every tuner is at 0xC0 except the second tuner of type 7.
QStringList DumpTunerRegisters(Stv09xxDriver& d, std::uint8_t nimType, bool skipReads) {
    const QString line = QString::fromUtf8("valeur du registre n° %2.2d  = ($%2.2x).");
    QStringList lines;
    switch (nimType) {
        case 1:
        case 4: {
            std::array<std::uint8_t, 8> registers{};
            if (!skipReads && ReadStv6110Registers(d, 0xC0, registers)) {
                appendTunerLines(lines, registers, line);
            }
            break;
        }
        case 2: {
            std::array<std::uint8_t, 11> registers{};
            if (!skipReads && ReadStv6111Registers(d, 0xC0, registers)) {
                appendTunerLines(lines, registers, line);
            } else {
                lines << QString::fromUtf8("lecture tuner ratée");
            }
            break;
        }
        case 3: {
            std::array<std::uint8_t, 12> registers{};
            if (!skipReads && d.i2c.ReadStb6100Registers(0xC0, registers)) {
                appendTunerLines(lines, registers, line);
            }
            break;
        }
        case 5:
        case 6: {
            std::array<std::uint8_t, 25> registers{};
            if (!skipReads && ReadStv6120Registers(d, 0xC0, registers)) {
                appendTunerLines(lines, registers, line);
            }
            break;
        }
        // Reads two tuners, each with its own line format. A failed read of one tuner does not
        // stop the other.
        case 7: {
            const struct {
                std::uint8_t address;
                const char* format;
                const char* failure;
            } tuners[] = {
                {0xC0, "valeur du registre n° %2.2d A = ($%2.2x).", "lecture tuner A ratée"},
                {0xC6, "valeur du registre n° %2.2d B = ($%2.2x).", "lecture tuner B ratée"},
            };
            for (const auto& tuner : tuners) {
                std::array<std::uint8_t, 11> registers{};
                if (!skipReads && ReadStv6111Registers(d, tuner.address, registers)) {
                    appendTunerLines(lines, registers, QString::fromUtf8(tuner.format));
                } else {
                    lines << QString::fromUtf8(tuner.failure);
                }
            }
            break;
        }
        default:
            break;
    }
    return lines;
}

// Each line is converted to Latin-1 and ended with a newline, and one blank line closes each dump.
// Returns false when the file won't open, the write is short, or an error remains after closing.
bool AppendDumpFile(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    QByteArray bytes;
    for (const QString& text : lines) {
        bytes += text.toLatin1();
        bytes += '\n';
    }
    bytes += '\n';
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}

}  // namespace boardlink
