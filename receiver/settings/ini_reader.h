#pragma once
// Reads the receiver's INI settings files as users have them: section and key names without
// regard to case, the text after the first "=" as it stands, the first occurrence of a key
// winning, CR LF or LF line ends, UTF-8 or Windows-1252 text. Nothing is ever written.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace receiver {

class IniReader {
  public:
    IniReader() = default;
    // A missing or unreadable file reads as an empty one. So does one past kMaxFileBytes (a
    // settings file holds a few kilobytes) or one that is not a regular file, which would stall
    // the start-up, after a line to `log` that says so.
    static IniReader fromFile(const QString& path,
                              const std::function<void(const QString&)>& log = {});
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    static IniReader fromBytes(const QByteArray& bytes);

    // The value of the key, or `fallback` when the section or key is missing.
    QString readString(const QString& section, const QString& key, const QString& fallback) const;

  private:
    struct Entry {
        QString section;  // folded to lower case
        QString key;      // folded to lower case
        QString value;
    };
    std::vector<Entry> m_entries;
};

// Text of a settings file: UTF-8 (with or without its byte-order mark), or Windows-1252 when
// the bytes are not valid UTF-8.
QString decodeSettingsText(const QByteArray& bytes);

// The path of `name` in `folder`, found without regard to case; folder + name when no such
// file exists.
QString findFileIgnoringCase(const QString& folder, const QString& name);

// Whole number: optional leading blanks, an optional sign, decimal digits and nothing else,
// within the 32-bit range.
std::optional<qint64> parseWholeNumber(const QString& text);
// Decimal number: an optional sign, digits with a point as separator, whatever the locale.
std::optional<double> parseDecimalNumber(const QString& text);

}  // namespace receiver
