// The measurement and picture reports as documents and lines: element order and texts, the CSV
// line and file name, error numbers, the board name, the service address and the picture sizes.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "net/http_post.h"
#include "net/picture_report.h"
#include "net/web_report.h"
#include "tests/qt_print.h"

using namespace net;

namespace {

// A complete WebSample that the report tests start from and change field by field. Presets run
// 1255000 to 1262000 with texts "Preset 1" to "Preset 8".
WebSample sample() {
    WebSample s;
    s.ReportVersion = "101p";
    s.Station_ID = "7";
    s.OM_ID = "F1ABC";
    s.ForumPassword = "s3cret!";
    s.Locator = "JN18";
    s.Ville = "Paris";
    s.DirectionAntenne = "Est";
    s.GainAntennedB = "38";
    s.GainPreamplidB = "20";
    s.BoardReportName = "Kelvarioner-1";
    s.freqtxt = "01255000";
    s.val1 = 1255000;
    s.SymbolRateKs = 250;
    s.NimType = 6;
    s.bbgaintxt = "8";
    s.agc1txt = "-42";
    s.rfleveltxt = "-61";
    s.mertxt = "8.5dB";
    s.CnrTenths = 85;
    s.vbertxt = "3";
    s.viterrtxt = "LDPC_0";
    s.rserrtxt = "BCH_12";
    s.fecValTxt = "QPSK  2/3";
    s.freqlocktxt = "1";
    s.srlocktxt = "1";
    s.TS_OkTxt = "0";
    for (int n = 0; n < 8; ++n) {
        s.FreqValue[n] = QString::number(1255000 + n * 1000);
        s.FreqText[n] = QStringLiteral("Preset %1").arg(n + 1);
    }
    for (int k = 0; k < 16; ++k) {
        s.ConstellI[k] = k - 8;
        s.ConstellQ[k] = 100 * k;
    }
    return s;
}

// Element names in document order, and texts and attributes by "name" / "name@attr".
struct Parsed {
    // Element names in document order, repeats included, so order and count are checked together.
    QStringList names;
    // Text keyed by element name, attributes by "name@attr".
    QMap<QString, QString> values;
    // One (I, Q) pair per IQPos element, in document order.
    QList<QPair<QString, QString>> iq;
    bool wellFormed = false;
    // Version, encoding and standalone flag joined with "|", e.g. "1.0|UTF-8|yes".
    QString declaration;
};

// Text is credited to the most recently started element, which suits documents whose text sits
// only in leaf elements.
Parsed parse(const QByteArray& xml) {
    Parsed p;
    QXmlStreamReader reader(xml);
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartDocument()) {
            p.declaration =
                QStringLiteral("%1|%2|%3")
                    .arg(reader.documentVersion().toString(), reader.documentEncoding().toString(),
                         reader.isStandaloneDocument() ? "yes" : "no");
        } else if (reader.isStartElement()) {
            current = reader.name().toString();
            p.names << current;
            for (const auto& a : reader.attributes()) {
                p.values[current + "@" + a.name().toString()] = a.value().toString();
            }
            if (current == "IQPos") {
                p.iq << qMakePair(reader.attributes().value("I").toString(),
                                  reader.attributes().value("Q").toString());
            }
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            // Appending joins text that arrives in several character tokens, such as a long CDATA
            // section, into one value.
            p.values[current] += reader.text().toString();
        }
    }
    // A document the reader stopped on is reported as not well formed, even though part of it was
    // collected.
    p.wellFormed = !reader.hasError();
    return p;
}

// RFC 4180 fields of one line (without its CR LF).
QStringList csvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote: "F1,""AB""" gives F1,"AB".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is added after the loop, so "a,b" gives two fields and an empty line gives
    // one empty field.
    fields << field;
    return fields;
}

// Encodes into memory so the tests can write exact PNG bytes to files of their own.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

}  // namespace

TEST(MeasurementReport, ElementsComeInTheirOrderWithTheirTexts) {
    const Parsed p = parse(MeasurementReportXml(sample(), Password::Included));
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.declaration, "1.0|UTF-8|yes");
    // Seventeen elements lead, then one IQPos per constellation point, then the five after it.
    QStringList expected{
        "VarionReport", "RevarionVersion", "Station_ID", "OM_ID",       "ForumPassword", "Locator",
        "Ville",        "CarteTuner",      "DirAntenne", "GainAntenne", "GainPreampli",  "Freq",
        "SR",           "BBgain",          "AGC1",       "RFLevel",     "Constellations"};
    for (int k = 0; k < 16; ++k) {
        expected << "IQPos";
    }
    expected << "MER"
             << "VBER"
             << "VitErr"
             << "RSErr"
             << "Status";
    EXPECT_EQ(p.names, expected);
    EXPECT_EQ(p.values["RevarionVersion"], "101p");
    EXPECT_EQ(p.values["ForumPassword"], "s3cret!");
    EXPECT_EQ(p.values["CarteTuner"], "Kelvarioner-1");
    // The symbol rate goes out from SymbolRateKs with " kS" appended.
    EXPECT_EQ(p.values["SR"], "250 kS");
    EXPECT_EQ(p.values["BBgain"], "8");
    EXPECT_EQ(p.values["MER"], "8.5dB");
    EXPECT_EQ(p.values["VitErr"], "LDPC_0");
    EXPECT_EQ(p.values["RSErr"], "BCH_12");
    EXPECT_EQ(p.values["Status@FreqLock"], "1");
    EXPECT_EQ(p.values["Status@Fec"], "QPSK  2/3");
    EXPECT_EQ(p.values["Status@TS_OK"], "0");
    // The attributes of Status in their order.
    const QByteArray xml = MeasurementReportXml(sample(), Password::Included);
    EXPECT_LT(xml.indexOf("FreqLock="), xml.indexOf("SRLock="));
    EXPECT_LT(xml.indexOf("SRLock="), xml.indexOf("Fec="));
    EXPECT_LT(xml.indexOf("Fec="), xml.indexOf("TS_OK="));
    ASSERT_EQ(p.iq.size(), 16);
    // Three quarters of the sample, truncated toward zero: -7 -> -5, 7 -> 5.
    EXPECT_EQ(p.iq[1], qMakePair(QString("-5"), QString("75")));
    // k = 15: I = 7 becomes 5.25, then 5; Q = 1500 becomes 1125.
    EXPECT_EQ(p.iq[15], qMakePair(QString("5"), QString("1125")));
}

// Blank keeps the ForumPassword element but leaves out its text; the CSV fields never carry the
// password.
TEST(MeasurementReport, ThePasswordStaysOutOfTheCopiesKeptOnDisk) {
    const QByteArray onDisk = MeasurementReportXml(sample(), Password::Blank);
    EXPECT_FALSE(onDisk.contains("s3cret!"));
    EXPECT_TRUE(parse(onDisk).names.contains("ForumPassword"));
    EXPECT_FALSE(CsvLine(MeasurementCsvFields(sample(), QTime(1, 2, 3))).contains("s3cret!"));
}

// With NimType 3 the baseband gain is sent as "0" whatever bbgaintxt holds. A run of dashes in
// either error text collapses to one dash, in the document and in CSV fields 5 and 6.
TEST(MeasurementReport, NimType3SendsNoBasebandGainAndDashesBecomeOneDash) {
    WebSample s = sample();
    s.NimType = 3;
    s.viterrtxt = "--------";
    s.rserrtxt = "--------";
    const Parsed p = parse(MeasurementReportXml(s, Password::Included));
    EXPECT_EQ(p.values["BBgain"], "0");
    EXPECT_EQ(p.values["VitErr"], "-");
    EXPECT_EQ(p.values["RSErr"], "-");
    const QStringList fields = MeasurementCsvFields(s, QTime(0, 0));
    EXPECT_EQ(fields[5], "-");
    EXPECT_EQ(fields[6], "-");
}

// The preset's text is used only when a preset was picked (lastPreset above 0) and its value reads
// as the same number as the entry. A difference of 1, no preset, or a value that isn't a whole
// number falls back to freqtxt with " kHz"; the fallback uses freqtxt, not val1.
TEST(MeasurementReport, FreqIsThePresetsTextOnlyWhileTheEntryHoldsItsValue) {
    struct Case {
        std::uint8_t lastPreset;
        QString presetValue;
        std::uint32_t entry;
        QString expected;
    } cases[] = {
        {3, "01257000", 1257000, "Preset 3"},
        {3, "01257000", 1257001, "01255000 kHz"},
        {0, "01255000", 1255000, "01255000 kHz"},
        {3, "12.57", 1257000, "01255000 kHz"},
    };
    for (const Case& c : cases) {
        WebSample s = sample();
        s.LastFreqPreset = c.lastPreset;
        if (c.lastPreset > 0) {
            s.FreqValue[c.lastPreset - 1] = c.presetValue;
        }
        s.val1 = c.entry;
        EXPECT_EQ(ReportFreqText(s), c.expected) << c.presetValue.toStdString() << " " << c.entry;
    }
}

// A comma and quotes in the call sign are quoted, so the line still splits into 11 fields. The
// time is hh:mm:ss:zzz, the CNR goes in tenths (85), and the FEC keeps only its rate ("2/3" from
// "QPSK  2/3").
TEST(CsvLog, TheLineHoldsElevenFieldsEvenWithACommaOrQuoteInTheCallSign) {
    WebSample s = sample();
    s.OM_ID = "F1,\"AB\"";
    const QByteArray line = CsvLine(MeasurementCsvFields(s, QTime(21, 5, 33, 7)));
    ASSERT_TRUE(line.endsWith("\r\n"));
    // The CR LF is removed before splitting so the last field doesn't carry it.
    const QStringList fields = csvFields(QString::fromLocal8Bit(line.chopped(2)));
    ASSERT_EQ(fields.size(), 11);
    EXPECT_EQ(fields, (QStringList{"F1,\"AB\"", "21:05:33:007", "-61", "85", "3", "LDPC_0",
                                   "BCH_12", "1", "1", "2/3", "0"}));
    // Plain fields stay unquoted.
    EXPECT_TRUE(CsvLine(MeasurementCsvFields(sample(), QTime(21, 5, 33, 7)))
                    .startsWith("F1ABC,21:05:33:007,-61,85,"));
}

// The name is the prefix, "_VarionData_", day_month_year and the time with h, mn and s. Path
// separators in the prefix are removed, so "../../x" cannot lead out of the log folder.
TEST(CsvLog, FileNameCarriesTheOpeningMomentAndStaysInItsFolder) {
    const QDateTime at(QDate(2026, 12, 9), QTime(21, 5, 33));
    EXPECT_EQ(CsvLogFileName("NO-INI", at), "NO-INI_VarionData_09_12_2026_21h05mn33s.txt");
    const QString escaped = CsvLogFileName("../../x", at);
    EXPECT_FALSE(escaped.contains('/'));
    EXPECT_FALSE(CsvLogFileName("a\\b", at).contains('\\'));
}

// ErrorNumberAfterMark reads the digits after "#" or "n°" and gives nothing when there is no mark
// or no digits. ErrorNumberAtFixedPlace also returns the five characters it read. FailureMessage
// prefixes a host-not-found message with its socket error line and passes other errors through
// unchanged.
TEST(Reports, ErrorNumbersAreReadAfterTheMarkOrAtTheirFixedPlace) {
    struct Case {
        QString message;
        std::optional<int> afterMark;
    } cases[] = {
        {"Socket Error # 11001\nHost not found", 11001},
        {QString::fromUtf8("Erreur de socket n° 11001"), 11001},
        {"HTTP/1.1 404 Not Found", std::nullopt},
        {"Socket Error # abcde", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorNumberAfterMark(c.message), c.afterMark) << c.message.toStdString();
    }
    QString five;
    EXPECT_EQ(ErrorNumberAtFixedPlace("Socket Error # 10061\nrefused", &five), 10061);
    EXPECT_EQ(five, "10061");
    EXPECT_EQ(FailureMessage(QNetworkReply::HostNotFoundError, "Host x not found"),
              "Socket Error # 11001\nHost x not found");
    EXPECT_EQ(FailureMessage(QNetworkReply::ContentNotFoundError, "Not found"), "Not found");
}

// Each row's name comes from the first rule that matches. The first row sets every flag and still
// gets a single name, so rules earlier in the order win. With no flag set the name carries a "?".
TEST(Reports, TheBoardNameFollowsTheFirstRuleThatApplies) {
    struct Case {
        BoardKind board;
        const char* name;
    } cases[] = {
        {{4, true, true, true, true, true}, "KelvarionerR1-1"},
        {{6, true, true, false, false, true}, "KelvarionerNox2-1"},
        {{6, false, true, false, false, false}, "KelvarionerNox1-1"},
        {{5, false, false, true, true, false}, "KelvarionerT-1"},
        {{5, false, false, false, true, true}, "KelvarionerG-1"},
        {{7, false, false, false, false, true}, "Kelvarioner-1"},
        {{7, false, false, false, false, false}, "Kelvarioner?-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoardReportName(c.board), c.name);
    }
}

// Blank or whitespace gives no address. A bare host or host:port gets https and the fixed service
// path. A written http or https scheme is kept, in any letter case, and a trailing slash is
// dropped. A path or user part gives no address.
TEST(Reports, TheServiceAddressComesFromWebHost) {
    struct Case {
        QString host;
        QString url;
    } cases[] = {
        {"", ""},
        {"  ", ""},
        // Without a scheme the password goes over TLS; plain http only when written.
        {"monitor.example", "https://monitor.example/revarion-ihm/revarion-set.php"},
        {"127.0.0.1:8080", "https://127.0.0.1:8080/revarion-ihm/revarion-set.php"},
        {"http://monitor.example/", "http://monitor.example/revarion-ihm/revarion-set.php"},
        {"HTTP://127.0.0.1:8080", "http://127.0.0.1:8080/revarion-ihm/revarion-set.php"},
        {"https://monitor.example:8443",
         "https://monitor.example:8443/revarion-ihm/revarion-set.php"},
        {"monitor.example/other/path", ""},
        {"user@monitor.example", ""},
    };
    for (const Case& c : cases) {
        const auto url = WebServiceUrl(c.host);
        EXPECT_EQ(url ? url->toString() : QString(), c.url) << c.host.toStdString();
    }
}

// The picture sent is 341×192, while Width and Height carry the stream's own 192×108 as text; the
// decoded JPEG proves the data is the picture itself. The base64 sits in one CDATA line.
TEST(PictureReport, TheDocumentCarriesTheJpegInBase64) {
    QImage picture(341, 192, QImage::Format_RGB32);
    picture.fill(Qt::red);
    PictureReport r;
    r.Station_ID = "7";
    r.OM_ID = "F1ABC";
    r.ForumPassword = "s3cret!";
    r.RcvStationID = "QO100 TEST";
    r.RcvStationQTH = "Info";
    r.Width = "192";
    r.Height = "108";
    r.Format = "16:9";
    r.PidVideo = "256";
    r.CodageVideo = "H264+MPA";
    r.Jpeg = JpegBytes(picture, 80);
    const QByteArray xml = PictureReportXml(r, Password::Included);
    const Parsed p = parse(xml);
    ASSERT_TRUE(p.wellFormed);
    EXPECT_EQ(p.names, (QStringList{"VarionReport", "Station_ID", "OM_ID", "ForumPassword",
                                    "RcvStationID", "RcvStationQTH", "Image", "Width", "Height",
                                    "Format", "PidVideo", "CodageVideo", "Data"}));
    EXPECT_TRUE(xml.contains("<Data><![CDATA["));
    const QImage decoded =
        QImage::fromData(QByteArray::fromBase64(p.values["Data"].toLatin1()), "JPEG");
    EXPECT_EQ(decoded.size(), QSize(341, 192));
    EXPECT_FALSE(p.values["Data"].contains('\n'));
    EXPECT_FALSE(PictureReportXml(r, Password::Blank).contains("s3cret!"));
}

// An empty period gives 3000 ms, "0" gives 1000 and "7" gives 7000. The table gives the snapshot
// width for a list item and the stream's size texts, including unreadable "?" sizes and a zero
// height, which still give a width.
TEST(PictureReport, CapturePeriodAndPictureWidth) {
    EXPECT_EQ(CapturePeriodMs(""), 3000);
    EXPECT_EQ(CapturePeriodMs("0"), 1000);
    EXPECT_EQ(CapturePeriodMs("7"), 7000);
    struct Case {
        int item;
        QString width, height;
        int expected;
    } cases[] = {
        {0, "1920", "1080", 256}, {1, "720", "576", 341}, {3, "720", "576", 240},
        {3, "1920", "1080", 341}, {2, "720", "?", 240},   {3, "?", "576", 256},
        {3, "4", "0", 768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapshotWidth(c.item, c.width, c.height), c.expected)
            << c.item << " " << c.width.toStdString() << "x" << c.height.toStdString();
    }
}

// The graph photo name uses the time only, with an upper-case .JPG; the player's photo uses date
// and time with .png.
TEST(PictureReport, PhotoFileNames) {
    EXPECT_EQ(GraphPhotoFileName(QTime(21, 5, 33)), "photoT210533.JPG");
    EXPECT_EQ(VlcPhotoFileName(QDateTime(QDate(2026, 12, 9), QTime(21, 5, 33))),
              "photo_09_12_2026_21h05_33.png");
}

// BMPdePNG keeps a PNG's alpha, gives an image without alpha for a PNG without it, and returns a
// null image for a missing file.
TEST(PictureReport, PngAlphaIsKeptAndAPictureWithoutAlphaConvertsDirectly) {
    QTemporaryDir dir;
    QImage withAlpha(4, 4, QImage::Format_ARGB32);
    withAlpha.fill(qRgba(10, 20, 30, 77));
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 20, 30));
    QFile a(dir.filePath("a.png")), b(dir.filePath("b.png"));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly) && a.write(pngBytes(withAlpha)) > 0);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly) && b.write(pngBytes(opaque)) > 0);
    // Both files are closed before reading, so their bytes are flushed to disk.
    a.close();
    b.close();
    const QImage alpha = BMPdePNG(a.fileName());
    EXPECT_EQ(qAlpha(alpha.pixel(2, 2)), 77);
    const QImage plain = BMPdePNG(b.fileName());
    EXPECT_FALSE(plain.hasAlphaChannel());
    EXPECT_EQ(plain.pixel(1, 1), qRgb(10, 20, 30));
    EXPECT_TRUE(BMPdePNG(dir.filePath("missing.png")).isNull());
}

TEST(PictureReport, SmoothResizeInterpolatesBetweenTheFourNeighbours) {
    // Two columns, black and white: the new middle column is the rounded mean.
    QImage source(2, 2, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(0, 0, 0));
    source.setPixel(1, 0, qRgb(255, 255, 255));
    source.setPixel(0, 1, qRgb(0, 0, 0));
    source.setPixel(1, 1, qRgb(255, 255, 255));
    const QImage resized = SmoothResized(source, 4, 2);
    ASSERT_EQ(resized.size(), QSize(4, 2));
    // sx = 4 / 1: x = 0, 1, 2, 3 read 0, 0.25, 0.5, 0.75 of the way.
    EXPECT_EQ(qRed(resized.pixel(0, 0)), 0);
    // 0.25 × 255 = 63.75 rounds to 64; at x = 3, 0.75 × 255 = 191.25 rounds to 191.
    EXPECT_EQ(qRed(resized.pixel(1, 0)), 64);
    EXPECT_EQ(qRed(resized.pixel(2, 0)), 128);
    EXPECT_EQ(qRed(resized.pixel(3, 0)), 191);
    // Too small a source, or a zero size, leaves the picture as it was.
    const QImage narrow(1, 5, QImage::Format_RGB32);
    EXPECT_EQ(SmoothResized(narrow, 10, 10).size(), QSize(1, 5));
    EXPECT_EQ(SmoothResized(source, 0, 10).size(), QSize(2, 2));
}
