/*
 * Checks the Delphi-style formatter against a table of format strings with one to three QVariant
 * arguments, covering widths, precisions, signs, hex case, %% and %s truncation. It then checks
 * the locale-grouped %n form, and that winColor unpacks an integer with red in its low byte.
 */
#include <gtest/gtest.h>

#include "tests/qt_print.h"

#include <QLocale>

#include "platform/delphi_format.h"
#include "platform/win_color.h"

namespace {

TEST(DelphiFormat, Table) {
    using platform::delphiFormat;
    const struct {
        QString format;
        QList<QVariant> args;
        QString expected;
    } cases[] = {
        {"%x.%x.%x", {2, 0x12, 0x1C}, "2.12.1C"},
        {"$%.2x", {4}, "$04"},
        {"$%.2x", {0xAB}, "$AB"},
        {"%.2d", {7}, "07"},
        {"%.2d", {-7}, "-07"},
        {"%d%%", {50}, "50%"},
        {"%2.2f", {-12.34}, "-12.34"},
        {"%2.2f", {1.5}, "1.50"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.1f", {2.25}, "2.3"},
        {"%s and %.3s", {"text", "abcdef"}, "text and abc"},
        {"Device N° %d is not available", {1}, "Device N° 1 is not available"},
        {"%g", {0.5}, "0.5"},
    };
    for (const auto& c : cases) {
        QString result;
        // delphiFormat takes a braced argument list, so each row's arguments are spread out by
        // count; a row with no arguments or more than three would leave result empty and fail.
        switch (c.args.size()) {
            case 1:
                result = delphiFormat(c.format, {c.args[0]});
                break;
            case 2:
                result = delphiFormat(c.format, {c.args[0], c.args[1]});
                break;
            case 3:
                result = delphiFormat(c.format, {c.args[0], c.args[1], c.args[2]});
                break;
        }
        EXPECT_EQ(result, c.expected) << c.format.toStdString();
    }
}

TEST(DelphiFormat, ThousandsSeparatorsFollowTheLocale) {
    const QString text = platform::delphiFormat("%n", {1234567.891});
    const QString separator = QLocale::system().groupSeparator();
    // With 1234567.891 the integer part is grouped in threes with the system separator, and the
    // fraction rounds to two places by default.
    EXPECT_EQ(text, "1" + separator + "234" + separator + "567.89");
    EXPECT_EQ(platform::delphiFormat("%.0n", {999.0}), "999");
}

TEST(WinColor, BlueGreenRedOrder) {
    // 0x00A4A0A0 gives red A0 from the low byte, green A0 from the next, and blue A4.
    EXPECT_EQ(platform::winColor(0x00A4A0A0), QColor(0xA0, 0xA0, 0xA4));
    EXPECT_EQ(platform::winColor(0xFFFF00), QColor(0x00, 0xFF, 0xFF));
    EXPECT_EQ(platform::winColor(0x007FFF), QColor(0xFF, 0x7F, 0x00));
}

}  // namespace
