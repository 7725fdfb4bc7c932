// libFuzzer target: arbitrary bytes as a settings file, read as the start-up reads the main file
// and the program file, with the values it derives from them. The number parsers are also
// checked on every line: what they accept must be in range and read back the same.

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "receiver/config_setup.h"
#include "receiver/ini_reader.h"

using namespace receiver;

namespace {

void checkNumbers(const QString& text) {
    if (const auto whole = parseWholeNumber(text)) {
        if (*whole < std::numeric_limits<std::int32_t>::min() ||
            *whole > std::numeric_limits<std::int32_t>::max() ||
            parseWholeNumber(QString::number(*whole)) != whole)
            std::abort();
    }
    if (const auto decimal = parseDecimalNumber(text)) {
        if (!std::isfinite(*decimal))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniReader file = IniReader::fromBytes(bytes);
    const LogLine log = [](const QString&) {};

    ConfigSetup config;
    MainFileOnce once;
    ProgramList programs;
    readMainFile(file, config, once);
    readProgramFile(file, config, programs, 2, log);
    deriveTsBufferCount(once.Totalbuffers, log);
    deriveOmId(config.OM_ID);
    derivePpmCalibration(-1.0, config.Calibration_ppm, log);
    deriveAdjustments(config, log);
    deriveCnrMinimums(config, log);
    deriveWindowPosition(config.Xposition, true, log);
    deriveWindowPosition(config.YPosition, false, log);

    for (const QString& line : decodeSettingsText(bytes).split(QLatin1Char('\n'))) {
        checkNumbers(line);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0)
            checkNumbers(line.mid(equals + 1));
    }
    return 0;
}
