/*
 * Formats text the way the receiver's format strings expect, walking the format once and turning
 * each % specification into text from the next argument. Helpers pad to a width, write integers
 * with a minimum digit count and sign, and group the whole part of a fixed number with the system
 * locale's separator. Arguments are used in order. A specification past the last argument formats
 * an empty QVariant, so numbers come out as 0 and strings as empty.
 */
#include "platform/delphi_format.h"

#include <QLocale>
#include <cmath>
#include <vector>

namespace platform {
namespace {

QString pad(const QString& text, int width, bool left) {
    // A width below the text's length leaves the text whole; nothing is cut.
    if (width <= text.size()) {
        return text;
    }
    const QString fill(width - text.size(), QLatin1Char(' '));
    return left ? text + fill : fill + text;
}

QString digits(qlonglong value, int base, int precision) {
    const bool negative = value < 0 && base == 10;
    // Hex reads the value as unsigned, so -1 prints as FFFFFFFFFFFFFFFF. Decimal takes the
    // magnitude through unsigned negation, which also holds for the smallest 64-bit value.
    QString text = base == 16 ? QString::number(static_cast<qulonglong>(value), 16).toUpper()
                              : QString::number(negative ? -static_cast<qulonglong>(value)
                                                         : static_cast<qulonglong>(value));
    // Zeros go between the sign and the digits: -5 with precision 3 gives -005.
    if (precision > text.size()) {
        text.prepend(QString(precision - text.size(), QLatin1Char('0')));
    }
    return negative ? QLatin1Char('-') + text : text;
}

QString grouped(double value, int precision) {
    QString fixed = QString::number(std::fabs(value), 'f', precision);
    const int point = fixed.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? fixed : fixed.left(point);
    const QString rest = point < 0 ? QString() : fixed.mid(point);
    const QString separator = QLocale::system().groupSeparator();
    // Separators go in from the right: 1234567 becomes 1,234,567 when the separator is a comma.
    for (int at = whole.size() - 3; at > 0; at -= 3) {
        whole.insert(at, separator);
    }
    // The sign follows the rounded text, so -0.001 at precision 2 gives 0.00, not -0.00.
    return (value < 0 && fixed.toDouble() != 0 ? QStringLiteral("-") : QString()) + whole + rest;
}

}  // namespace

QString delphiFormat(const QString& format, std::initializer_list<QVariant> args) {
    const std::vector<QVariant> values(args);
    std::size_t next = 0;
    QString out;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        int j = i + 1;
        bool left = false;
        // '-' counts only when it comes directly after the '%'.
        if (j < format.size() && format[j] == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        int width = 0;
        while (j < format.size() && format[j].isDigit()) {
            width = width * 10 + format[j].digitValue();
            ++j;
        }
        int precision = -1;
        if (j < format.size() && format[j] == QLatin1Char('.')) {
            precision = 0;
            ++j;
            while (j < format.size() && format[j].isDigit()) {
                precision = precision * 10 + format[j].digitValue();
                ++j;
            }
        }
        // A specification cut off by the end of the format is copied out as it stands.
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        const QChar type = format[j].toLower();
        // The argument is taken before the type is checked, so an unknown type letter still uses
        // one up.
        const QVariant value = next < values.size() ? values[next++] : QVariant();
        QString text;
        switch (type.toLatin1()) {
            case 'd':
            case 'u':
                text = digits(value.toLongLong(), 10, precision);
                break;
            case 'x':
                text = digits(value.toLongLong(), 16, precision);
                break;
            case 's':
                text = value.toString();
                if (precision >= 0) {
                    text.truncate(precision);
                }
                break;
            case 'f':
                text = QString::number(value.toDouble(), 'f', precision < 0 ? 2 : precision);
                break;
            case 'e':
                // Here precision counts significant digits, so %.3e of 1234.5 gives 1.23E+03;
                // without a precision there are 15 digits after the point.
                text = QString::number(value.toDouble(), 'E', precision < 0 ? 15 : precision - 1);
                break;
            case 'g':
                text = QString::number(value.toDouble(), 'g', precision <= 0 ? 15 : precision);
                break;
            case 'n':
                text = grouped(value.toDouble(), precision < 0 ? 2 : precision);
                break;
            default:
                // An unknown type letter puts the specification itself, such as %5q, into the
                // output, still padded to its width.
                text = format.mid(i, j - i + 1);
                break;
        }
        out += pad(text, width, left);
        i = j;
    }
    return out;
}

}  // namespace platform
