/*
 * Turns the bytes of a settings file into a flat list of section, key and value entries and
 * answers lookups from it. fromFile checks the path and its size before handing the bytes to
 * fromBytes. fromBytes decodes them with decodeSettingsText, splits them into lines and carries
 * the last section header down to the keys under it. readString scans the entries in file order,
 * so the first occurrence of a key wins. Two strict number parsers and a case-blind file lookup
 * serve the settings readers alongside.
 */
#include "receiver/settings/ini_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace receiver {
namespace {

// Windows-1252 differs from Latin-1 in 0x80..0x9F; unassigned bytes map to themselves.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only space and tab count as blanks. The parsers skip them before the number but never after it,
// so "12 " is not a whole number.
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

QString decodeSettingsText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence anywhere sends the whole file to the Windows-1252 reading below, so one
    // file is never read half one way and half the other.
    if (!utf8.hasError()) {
        // A leading U+FEFF is dropped so that the first line's header or key still matches.
        if (text.startsWith(QChar(0xFEFF))) {
            text.remove(0, 1);
        }
        return text;
    }
    text.clear();
    text.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // Bytes 0x80 to 0x9F index the 32-entry table, so byte 0x85 takes entry 5. Every other
        // byte becomes the code point of the same value, as Latin-1 would read it.
        text += b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

IniReader IniReader::fromFile(const QString& path, const std::function<void(const QString&)>& log) {
    const QFileInfo info(path);
    // A missing file reads as empty without any log line, as does one that cannot be opened.
    if (!info.exists()) {
        return IniReader();
    }
    // The line is written only when a log callback was given; an empty reader is returned either
    // way.
    const auto refuse = [&](const QString& why) {
        if (log) {
            log(info.fileName() + QStringLiteral(" not read: ") + why +
                QStringLiteral("; defaults used"));
        }
        return IniReader();
    };
    // Directories and other non-regular paths are refused before any attempt to open them.
    if (!info.isFile()) {
        return refuse(QStringLiteral("not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return IniReader();
    }
    // Read one byte past the bound: a file that grows meanwhile is caught as well.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    // A file of exactly kMaxFileBytes passes; one byte more is refused.
    if (bytes.size() > kMaxFileBytes) {
        return refuse(QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes));
    }
    return fromBytes(bytes);
}

IniReader IniReader::fromBytes(const QByteArray& bytes) {
    IniReader reader;
    QString section;
    const QString text = decodeSettingsText(bytes);
    // Lines are split on LF alone and a trailing CR is chopped, so CR LF and LF files read alike;
    // a lone CR does not end a line.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            // "[ Report ]" becomes "report". Keys that come before any header are stored under the
            // empty section.
            section = trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
            continue;
        }
        // Only a ';' at the start of the trimmed line marks a comment; the text after a key's '='
        // is never cut at a ';'.
        if (trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' are skipped, as are lines whose '=' is the first character. Blanks
        // before the '=' pass this test but leave an empty key, which the next check skips.
        if (equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed().toLower();
        if (key.isEmpty()) {
            continue;
        }
        // The value is everything after the first '=', untrimmed: "Key = a=b" stores " a=b".
        // Repeated keys are all stored, and lookups return the first.
        reader.m_entries.push_back({section, key, line.mid(equals + 1)});
    }
    return reader;
}

QString IniReader::readString(const QString& section, const QString& key,
                              const QString& fallback) const {
    // The arguments are folded like the stored names. A key present with an empty value returns
    // the empty string, not the fallback.
    const QString s = section.toLower();
    const QString k = key.toLower();
    for (const Entry& entry : m_entries) {
        if (entry.section == s && entry.key == k) {
            return entry.value;
        }
    }
    return fallback;
}

QString findFileIgnoringCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // The exact name is tried first; only then is the folder listed.
    if (QFile::exists(dir.filePath(name))) {
        return dir.filePath(name);
    }
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& file : files) {
        // The first case-blind match in listing order is taken, hidden files included.
        if (file.compare(name, Qt::CaseInsensitive) == 0) {
            return dir.filePath(file);
        }
    }
    // The path returned then names no existing file, which fromFile reads as an empty file.
    return dir.filePath(name);
}

std::optional<qint64> parseWholeNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // An empty text, blanks alone, or a sign with nothing after it gives no number.
    if (i == text.size()) {
        return std::nullopt;
    }
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
        // Stopping at 2147483648 keeps the digits loop from overflowing and still lets
        // "-2147483648" through.
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    // The positive 2147483648 passed the loop and is refused here, so "2147483648" gives no
    // number.
    if (value > 2147483647LL) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDecimalNumber(const QString& text) {
    int i = 0;
    while (i < text.size() && isBlank(text[i])) {
        ++i;
    }
    // Leading blanks are dropped and trailing ones are kept, so "1.5 " fails the character check.
    const QString number = text.mid(i);
    int digits = 0;
    int points = 0;
    for (int j = 0; j < number.size(); ++j) {
        const QChar c = number[j];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++digits;
        } else if (c == QLatin1Char('.')) {
            ++points;
        } else if (j != 0 || (c != QLatin1Char('+') && c != QLatin1Char('-'))) {
            return std::nullopt;
        }
    }
    // A text such as "+", "." or "1.2.3" fails here before any conversion.
    if (digits == 0 || points > 1) {
        return std::nullopt;
    }
    bool ok = false;
    // The C locale reads the point whatever the desktop's language.
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

}  // namespace receiver
