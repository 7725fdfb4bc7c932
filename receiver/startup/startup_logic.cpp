/*
 * Turns start-up inputs into decisions without any window: arguments into a settings-file choice
 * and debug switch, EEPROM user-area bytes into a ppm calibration, board description, user-area
 * size and GPIO bytes into board flags on ReceiverState, and a NIM type plus those flags into
 * labels and a hint. decideBoardModel writes the flags that boardModelSummary and nimLabelsFor
 * read, so the model must be decided before labels are built. Log lines leave through the caller's
 * LogLine callback in the order produced.
 */
#include "receiver/startup/startup_logic.h"

#include "platform/board_eeprom.h"
#include "platform/delphi_format.h"

namespace receiver {
namespace {

const QString kConfigPrefix = QStringLiteral("kelvarioneConfig");
const QString kDefaultSettingsFile = QStringLiteral("kelvarioneConfig.ini");
// Line breaks inside the hint texts.
const QString kBreak = QStringLiteral("\n\r");
const QString kSchematicAddress = QStringLiteral("https://kelvarioner.org/schematics");

}  // namespace

SettingsFileChoice settingsFileFromArguments(const QStringList& arguments) {
    // Only a single argument is examined; none or several give the default file with no warning.
    if (arguments.size() != 1) {
        return {kDefaultSettingsFile, std::nullopt};
    }
    const QString& argument = arguments.front();
    // The prefix is sixteen characters, so this is a starts-with test: any name beginning with it
    // is taken as given.
    if (argument.left(16) == kConfigPrefix) {
        return {argument, std::nullopt};
    }
    // The warning quotes only the argument's first sixteen characters.
    return {kDefaultSettingsFile,
            QStringLiteral("parameter no conform: (") + argument.left(16) + QStringLiteral(")")};
}

StartupArguments startupArguments(const QStringList& arguments) {
    QStringList rest = arguments;
    // Every "--debug" is removed first, so {"--debug", "x.ini"} leaves the single argument "x.ini"
    // for the prefix test.
    const bool debug = rest.removeAll(QStringLiteral("--debug")) > 0;
    return {settingsFileFromArguments(rest), debug};
}

double decodePpmCalibration(const std::uint8_t* bytes, std::uint32_t count, bool readOk,
                            bool debugVisible, const LogLine& log) {
    // Zero-filled, so positions beyond the bytes read decode from zero.
    std::uint8_t work[14] = {};
    if (readOk) {
        for (std::uint32_t i = 0; i < 14 && i < count; ++i) {
            work[i] = bytes[i];
        }
    }
    // Twelve bytes cover the eight key bytes and the four value digits; bytes 12 and 13, which
    // hold the marker, may be missing and then decode from zero.
    if (!readOk || count < 12) {
        log(QStringLiteral("not enough EEprom memory"));
        return -1.0;
    }
    // The offset is whatever makes byte i decode to PpmKeyDigits[i] + 48, so characters 0 to 7
    // reproduce the key and only characters 8 to 13 carry data.
    int offsets[8];
    for (int i = 0; i < 8; ++i) {
        offsets[i] = work[i] - 2 * (platform::PpmKeyDigits[i] + 48);
    }
    QString text;
    for (int i = 0; i < 14; ++i) {
        // Positions 8 to 13 reuse the offsets of positions 0 to 5 through i % 8.
        work[i] = static_cast<std::uint8_t>((work[i] - offsets[i % 8]) / 2);
        text += QChar::fromLatin1(static_cast<char>(work[i]));
    }
    // Characters 12 and 13 must read "99" to mark that a calibration is stored.
    if (text.mid(12, 2) != QStringLiteral("99")) {
        log(QStringLiteral("no PPM value in EEprom"));
        return -1.0;
    }
    bool ok = false;
    // Characters 8 to 11 hold hundredths of a ppm: "1250" gives 12.50 ppm and "-999" gives -9.99,
    // the header's lower limit.
    const int hundredths = text.mid(8, 4).toInt(&ok, 10);
    if (!ok) {
        // Digits that do not form a number are no calibration either.
        log(QStringLiteral("no PPM value in EEprom"));
        return -1.0;
    }
    const double ppm = hundredths / 100.0;
    if (debugVisible) {
        log(QStringLiteral("PPM calibration set to: ") +
            platform::delphiFormat(QStringLiteral("%2.2f"), {ppm}));
    }
    log(QString(46, QLatin1Char('*')));
    return ppm;
}

void decideBoardModel(ReceiverState& state, const QString& description, int userAreaSize,
                      std::uint8_t gpioHigh, const std::function<std::uint8_t()>& readGpioLow,
                      const LogLine& log) {
    // R1 and Tavorin are assigned on every call; the other flags change only inside the branches
    // below, so the caller must pass them cleared.
    state.IsR1Board = description.startsWith(QStringLiteral("USB <-> NIM board"));
    // Requiring fewer than 150 user-area bytes also keeps a Tavorin board out of both GPIO
    // branches, which need 150 or more.
    state.IsTavorinBoard =
        description.startsWith(QStringLiteral("Kelvarioner-Tavorin")) && userAreaSize < 150;
    const bool bit2 = (gpioHigh & 0x04) != 0;
    const bool bit3 = (gpioHigh & 0x08) != 0;
    const bool nox = description.startsWith(QStringLiteral("Kelvarioner_Nox"));
    // GPIO-high bit 2 clear: a Nox description raises IsNoxBoard, and GPIO-low bits 6 and 7 both
    // clear raise IsNox2Board for any description and lower IsNoxBoard. The low byte is read at
    // most once per call, here or in the plain-description test.
    if (!bit2 && userAreaSize >= 150) {
        if (nox) {
            state.IsNoxBoard = true;
        }
        if ((readGpioLow() & 0xC0) == 0) {
            state.IsNox2Board = true;
            log(QStringLiteral("Kelvarioner Nox2 detected"));
            state.IsNoxBoard = false;
        }
    } else if (bit2 && !bit3 && userAreaSize >= 150) {
        state.IsR2GpioBoard = true;
        if (state.IsR1Board) {
            log(QStringLiteral("Kelvarioner R2 detected"));
            state.IsR2Board = true;
            state.IsR1Board = false;
        }
        if (nox) {
            log(QStringLiteral("Kelvarioner R2+ detected"));
            state.IsR2PlusBoard = true;
            state.IsR2Board = false;
        }
        // A 13-character description with this prefix is the plain board, counted as R2 unless
        // GPIO-low bits 6 and 7 are both clear, which make it the G board instead.
        if (description.startsWith(QStringLiteral("Kelvarioner")) && description.size() == 13) {
            state.IsPlainBoard = true;
            state.IsR2Board = true;
            state.IsR1Board = false;
            if ((readGpioLow() & 0xC0) == 0) {
                state.IsGBoard = true;
                log(QStringLiteral("Kelvarioner-G detected"));
                state.IsPlainBoard = false;
                state.IsR2Board = false;
            } else {
                log(QStringLiteral("Kelvarioner detected"));
            }
        }
    }
    const QString summary = boardModelSummary(state);
    if (!summary.isEmpty()) {
        log(summary);
    }
}

QString boardModelSummary(const ReceiverState& state) {
    const QString blanks21(21, QLatin1Char(' '));
    const QString blanks24(24, QLatin1Char(' '));
    // The first flag set in this order decides; the plain board keeps IsR2Board raised too, so it
    // is reported by the R2 line with 24 blanks.
    if (state.IsNox2Board)
        return blanks21 + QStringLiteral("KelvarionerNox2 detected");
    if (state.IsNoxBoard)
        return blanks21 + QStringLiteral("KelvarionerNox detected");
    if (state.IsGBoard)
        return blanks21 + QStringLiteral("Kelvarioner-G detected");
    if (state.IsR2PlusBoard)
        return blanks21 + QStringLiteral("Kelvarioner-R2+ detected");
    if (state.IsR2Board)
        return blanks24 + QStringLiteral("Kelvarioner R2 detected");
    if (state.IsR1Board)
        return blanks24 + QStringLiteral("Kelvarioner R1 detected");
    if (state.IsTavorinBoard)
        return blanks24 + QStringLiteral("Kelvarioner-Tavorin detected");
    if (state.IsPlainBoard)
        return blanks21 + QStringLiteral("Kelvarioner detected");
    return QString();
}

NimLabels nimLabelsFor(std::uint8_t nimType, const ReceiverState& state) {
    NimLabels labels;
    QString first;
    QString version = QStringLiteral("V1.0.1");
    // Types 0 and 4 return at once with their own hint; types 1 to 3, 5 and 7 build the shared
    // hint below; any other type returns empty labels.
    switch (nimType) {
        case 0:
            labels.log = QStringLiteral("No NIM detected");
            labels.nimName = QStringLiteral("NO NIM");
            labels.hint = QStringLiteral("No NIM detected");
            return labels;
        case 1:
            labels.log = QStringLiteral("Sharp or Samsung NIM detected");
            labels.nimName = QStringLiteral("SHARP/Samsung");
            labels.boardName = QStringLiteral("Kelvarioner R1");
            first = QStringLiteral("  Kelvarioner with NIM Sharp or Samsung detected  ");
            labels.setR1 = true;
            version = QStringLiteral("V0.9");
            break;
        case 2:
            labels.log = QStringLiteral("Serit NIM detected");
            labels.nimName = QStringLiteral("SERIT SP2246");
            labels.boardName = QStringLiteral("Kelvarioner R1");
            first = QStringLiteral("  Kelvarioner with NIM Serit SP2246 detected  ");
            labels.setR1 = true;
            version = QStringLiteral("V0.9");
            break;
        case 3:
            labels.log = QStringLiteral("Eardatek NIM detected");
            labels.nimName = QStringLiteral("EARDATEK");
            labels.boardName = QStringLiteral("Kelvarioner R1");
            first = QStringLiteral("     Kelvarioner with NIM  Eardatek detected  ");
            labels.setR1 = true;
            version = QStringLiteral("V0.9");
            break;
        case 4:
            labels.log = QStringLiteral("unknown NIM detected");
            labels.boardName = QStringLiteral("????????");
            labels.hint = QStringLiteral("   Please Wait 10 sec, Kelvarione V0.9 is loading...   ");
            return labels;
        case 5: {
            labels.log = QStringLiteral("Serit FTS-433x NIM detected");
            labels.nimName = QStringLiteral("Serit FTS-433x");
            // Without any board flag the NIM is only marked incompatible, with no board name or
            // hint.
            if (!state.anyBoardFlag()) {
                labels.incompatible = true;
                return labels;
            }
            if (state.IsNoxBoard) {
                labels.boardName = QStringLiteral("KelvarionerNox R1");
                first = QStringLiteral("  Kelvarioner-Nox with NIM Serit FTS-433x detected  ");
                labels.lnbChoiceEnabled = labels.toneChoiceEnabled = true;
            } else if (state.IsNox2Board) {
                labels.boardName = QStringLiteral("KelvarionerNox R2");
                first = QStringLiteral("  Kelvarioner-Nox R2 with NIM Serit FTS-433x detected  ");
                labels.lnbChoiceEnabled = labels.toneChoiceEnabled = true;
            } else if (state.IsTavorinBoard) {
                labels.boardName = QStringLiteral("Kelvarioner-Tavorin");
                first = QStringLiteral("  Kelvarioner-Tavorin with NIM Serit FTS-4334 detected  ");
                labels.lnbChoiceEnabled = labels.toneChoiceEnabled = false;
            } else if (state.IsR2PlusBoard) {
                labels.nimName = QStringLiteral("Serit FTS-4334");
                labels.boardName = QStringLiteral("Kelvarioner-R2+");
                first = QStringLiteral("  KelvarionerR2+ with NIM Serit FTS-433x detected  ");
            } else if (state.IsGBoard) {
                labels.boardName = QStringLiteral("Kelvarioner-G");
                first = QStringLiteral("  Kelvarioner-G with NIM Serit FTS-433x detected  ");
                labels.lnbChoiceEnabled = labels.toneChoiceEnabled = true;
            } else if (state.IsR2Board) {
                labels.boardName = QStringLiteral("Kelvarioner R2");
                first = QStringLiteral("  Kelvarioner R2 with NIM Serit FTS-433x detected  ");
                labels.lnbChoiceEnabled = false;
                labels.toneChoiceEnabled = true;
            }
            break;
        }
        case 7:
            labels.log = QStringLiteral("Serit FTS4339 NIM detected");
            labels.nimName = QStringLiteral("FTS-4339");
            // Unlike type 5, Nox2 is tested before Nox, and the tone choice is never set.
            if (state.IsNox2Board) {
                labels.boardName = QStringLiteral("KelvarionerNox R2");
                first = QStringLiteral("  Kelvarioner-Nox R2 with NIM Serit FTS-4339 detected  ");
                labels.lnbChoiceEnabled = true;
            } else if (state.IsNoxBoard) {
                labels.boardName = QStringLiteral("KelvarionerNox R1");
                first = QStringLiteral("  Kelvarioner-Nox R1 with NIM Serit FTS-4339 detected  ");
                labels.lnbChoiceEnabled = true;
            } else {
                labels.boardName = QStringLiteral("Kelvarioner R2");
                first = QStringLiteral("  Kelvarioner with NIM Serit FTS-4339 detected  ");
            }
            break;
        default:
            // NimType 6 is made from 5 later on; others do not occur.
            return labels;
    }
    const QString boardLine = labels.boardName.value_or(QString());
    // The hint holds the detection line, the board name with the schematic address, an empty line
    // and the loading line with the version, V1.0.1 unless the case changed it.
    labels.hint = first + kBreak + QStringLiteral("   ") + boardLine +
                  QStringLiteral(" schematic: ") + kSchematicAddress + kBreak + kBreak +
                  QStringLiteral("   Please Wait 5 sec, Kelvarione ") + version +
                  QStringLiteral(" is loading... ");
    return labels;
}

}  // namespace receiver
