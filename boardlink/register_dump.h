#pragma once
// The register dump: every register of the NIM's demodulator table and of its tuner(s), one text
// line each, appended to a file per chip in the current directory.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "boardlink/register_tables.h"
#include "boardlink/stv09xx_driver.h"

namespace boardlink {

struct DumpTarget {
    const char* demodFile;
    std::span<const RegisterContent> table;
    const char* tunerFile;
};

// The files and the register table of a NIM type; none for a NIM the dump does not know.
std::optional<DumpTarget> dumpTargetFor(std::uint8_t nimType);

// After this many reads in a row have failed the demodulator is taken for gone: each failed
// read has already spent its own retries.
inline constexpr int kDumpFailuresBeforeGivingUp = 3;

struct DemodDump {
    QStringList lines;
    // The dump stopped before the end of the table.
    bool gaveUp = false;
};

// One line per register of `table` read at `demodAddress`, numbered from 1 by the reads that
// succeeded; a register that cannot be read gives no line.
DemodDump DumpDemodRegisters(Stv09xxDriver& d, std::span<const RegisterContent> table,
                             std::uint8_t demodAddress);

// The tuner lines of the NIM type, or its failure line; `skipReads` writes the failure as if
// the reads had failed (the tuners sit behind a demodulator that does not answer).
QStringList DumpTunerRegisters(Stv09xxDriver& d, std::uint8_t nimType, bool skipReads);

// Appends the lines and one empty line to the file (created when missing), in Latin-1, the
// code page whose degree sign and accents the texts use.
bool AppendDumpFile(const QString& path, const QStringList& lines);

}  // namespace boardlink
