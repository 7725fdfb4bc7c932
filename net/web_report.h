#pragma once
// The measurement report: what one cycle samples from the front panel, the XML document posted
// to the web monitoring service and the line of the CSV measurement log made from it.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace net {

// Everything one report is made of, copied on the window thread in one go so that the report
// thread never reads the window's state while the window changes it.
struct WebSample {
    bool WebOn = false;
    bool SaveOn = false;
    bool SaveXmlData = false;

    QString freqtxt;
    std::uint32_t val1 = 0;
    QString bbgaintxt;
    QString agc1txt;
    QString rfleveltxt;
    QString mertxt;
    QString vbertxt;
    QString viterrtxt;
    QString rserrtxt;
    QString fecValTxt;
    QString freqlocktxt;
    QString srlocktxt;
    QString TS_OkTxt;

    QString ReportVersion;
    QString Station_ID, OM_ID, ForumPassword, Locator, Ville, DirectionAntenne, GainAntennedB,
        GainPreamplidB;
    QString BoardReportName;
    std::uint32_t SymbolRateKs = 0;
    std::uint8_t NimType = 0;
    std::int32_t CnrTenths = 0;
    std::uint8_t LastFreqPreset = 0;
    std::array<QString, 8> FreqValue, FreqText;
    std::array<std::int32_t, 16> ConstellI{}, ConstellQ{};
};

// Whether the password goes into the document: only the posted body carries it.
enum class Password { Included, Blank };

// The `Freq` element's text: the last preset's text when the entry still holds its value.
QString ReportFreqText(const WebSample& sample);
// An error counter's text as reported: "-" for the display's dashes.
QString ReportErrorText(const QString& text);

QByteArray MeasurementReportXml(const WebSample& sample, Password password);
// The eleven fields of the CSV line, in order.
QStringList MeasurementCsvFields(const WebSample& sample, const QTime& time);
// One CSV line, fields quoted where they hold the separator, quotes or line breaks, ended by
// CR LF, in the local 8-bit encoding.
QByteArray CsvLine(const QStringList& fields);
// The log's file name for a log opened at `opened`; kept inside its folder whatever OM_ID holds.
QString CsvLogFileName(const QString& omId, const QDateTime& opened);

// The board identifier sent as `CarteTuner`.
struct BoardKind {
    std::uint8_t NimType = 0;
    bool Nox2 = false, Nox = false, Tavorin = false, G = false, GpioOrPlain = false;
};
QString BoardReportName(const BoardKind& board);

// The error number a failure message carries after "°" (or else "#"): the five characters
// from two past the mark, when they read as a number. `raw` receives those characters.
std::optional<int> ErrorNumberAfterMark(const QString& message, QString* raw = nullptr);
// The same read at the fixed positions 16 to 20 of the message, as the picture report does.
std::optional<int> ErrorNumberAtFixedPlace(const QString& message, QString* raw = nullptr);

// The socket error number for a host name that cannot be resolved.
inline constexpr int kHostNotFound = 11001;

}  // namespace net
