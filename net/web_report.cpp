/*
 * Turns one WebSample into the measurement report's XML and into the fields and bytes of a CSV log
 * line, and names the log file. It also picks the board name sent as CarteTuner and reads a
 * five-digit error number out of failure texts. The helpers in the unnamed namespace return
 * std::optional, so a text that is not a number takes a fallback branch instead of counting as
 * zero.
 */
#include "net/web_report.h"

#include <QXmlStreamWriter>

namespace net {

namespace {

std::optional<qint64> wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A negative start gives an empty string, which does not parse; `raw` receives the cut characters
// even when they are not a number.
std::optional<int> fiveCharacters(const QString& message, qsizetype from, QString* raw) {
    const QString five = from >= 0 ? message.mid(from, 5) : QString();
    if (raw != nullptr) {
        *raw = five;
    }
    bool ok = false;
    const int value = five.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A constellation sample as the service draws it: three quarters, truncated toward zero.
QString iqValue(std::int32_t sample) {
    // 7 gives 21/4 = 5 and -5 gives -15/4 = -3.
    return QString::number(3 * sample / 4);
}

}  // namespace

QString ReportFreqText(const WebSample& sample) {
    const int n = sample.LastFreqPreset;
    // With preset 2, FreqValue[1] "10491500" and val1 10491500, FreqText[1] is sent. Any other
    // val1, a preset of 0, or an unparsable value falls back to freqtxt plus " kHz".
    if (n >= 1 && n <= 8) {
        const auto value = wholeNumber(sample.FreqValue[n - 1]);
        if (value && *value == static_cast<qint64>(sample.val1)) {
            return sample.FreqText[n - 1];
        }
    }
    return sample.freqtxt + QStringLiteral(" kHz");
}

QString ReportErrorText(const QString& text) {
    return text == QStringLiteral("--------") ? QStringLiteral("-") : text;
}

QByteArray MeasurementReportXml(const WebSample& s, Password password) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("VarionReport"));
    const auto text = [&xml](const char* name, const QString& value) {
        xml.writeTextElement(QString::fromLatin1(name), value);
    };
    text("RevarionVersion", s.ReportVersion);
    text("Station_ID", s.Station_ID);
    text("OM_ID", s.OM_ID);
    text("ForumPassword", password == Password::Included ? s.ForumPassword : QString());
    text("Locator", s.Locator);
    text("Ville", s.Ville);
    text("CarteTuner", s.BoardReportName);
    text("DirAntenne", s.DirectionAntenne);
    text("GainAntenne", s.GainAntennedB);
    text("GainPreampli", s.GainPreamplidB);
    text("Freq", ReportFreqText(s));
    text("SR", QString::number(s.SymbolRateKs) + QStringLiteral(" kS"));
    // For NimType 3 the gain goes as "0" whatever the entry shows.
    text("BBgain", s.NimType == 3 ? QStringLiteral("0") : s.bbgaintxt);
    text("AGC1", s.agc1txt);
    text("RFLevel", s.rfleveltxt);
    xml.writeStartElement(QStringLiteral("Constellations"));
    for (int k = 0; k < 16; ++k) {
        xml.writeEmptyElement(QStringLiteral("IQPos"));
        xml.writeAttribute(QStringLiteral("I"), iqValue(s.ConstellI[k]));
        xml.writeAttribute(QStringLiteral("Q"), iqValue(s.ConstellQ[k]));
    }
    xml.writeEndElement();
    text("MER", s.mertxt);
    text("VBER", s.vbertxt);
    text("VitErr", ReportErrorText(s.viterrtxt));
    text("RSErr", ReportErrorText(s.rserrtxt));
    xml.writeEmptyElement(QStringLiteral("Status"));
    xml.writeAttribute(QStringLiteral("FreqLock"), s.freqlocktxt);
    xml.writeAttribute(QStringLiteral("SRLock"), s.srlocktxt);
    xml.writeAttribute(QStringLiteral("Fec"), s.fecValTxt);
    xml.writeAttribute(QStringLiteral("TS_OK"), s.TS_OkTxt);
    // Status was written as an empty element, so this closes VarionReport.
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QStringList MeasurementCsvFields(const WebSample& s, const QTime& time) {
    // Only characters 7 to 9 of the FEC text are kept, and none when it is shorter than 7. The
    // time carries milliseconds.
    return {s.OM_ID,
            time.toString(QStringLiteral("HH:mm:ss:zzz")),
            s.rfleveltxt,
            QString::number(s.CnrTenths),
            s.vbertxt,
            ReportErrorText(s.viterrtxt),
            ReportErrorText(s.rserrtxt),
            s.freqlocktxt,
            s.srlocktxt,
            s.fecValTxt.mid(6, 3),
            s.TS_OkTxt};
}

QByteArray CsvLine(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields) {
        // a"b becomes "a""b": quotes are doubled and the whole field is wrapped.
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
            field.contains(QLatin1Char('\r')) || field.contains(QLatin1Char('\n'))) {
            QString inner = field;
            inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            quoted << QLatin1Char('"') + inner + QLatin1Char('"');
        } else {
            quoted << field;
        }
    }
    return (quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toLocal8Bit();
}

QString CsvLogFileName(const QString& omId, const QDateTime& opened) {
    // No separator may come from the settings: the name stays in its folder.
    QString id = omId;
    for (QChar& c : id) {
        // "F1/AB" gives "F1_AB_VarionData_" followed by the time stamp. The h, mn and s.txt in
        // that stamp are quoted literals.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull()) {
            c = QLatin1Char('_');
        }
    }
    return id + QStringLiteral("_VarionData_") +
           opened.toString(QStringLiteral("dd_MM_yyyy_HH'h'mm'mn'ss's.txt'"));
}

QString BoardReportName(const BoardKind& board) {
    // The first match wins: any NimType below 5 gives the first name whatever the flags, and after
    // that Nox2 comes before Nox, Tavorin, G and GpioOrPlain.
    if (board.NimType < 5) {
        return QStringLiteral("KelvarionerR1-1");
    }
    if (board.Nox2) {
        return QStringLiteral("KelvarionerNox2-1");
    }
    if (board.Nox) {
        return QStringLiteral("KelvarionerNox1-1");
    }
    if (board.Tavorin) {
        return QStringLiteral("KelvarionerT-1");
    }
    if (board.G) {
        return QStringLiteral("KelvarionerG-1");
    }
    if (board.GpioOrPlain) {
        return QStringLiteral("Kelvarioner-1");
    }
    return QStringLiteral("Kelvarioner?-1");
}

std::optional<int> ErrorNumberAfterMark(const QString& message, QString* raw) {
    // "#" counts only when the message has no degree sign. Starting two past the mark skips the
    // mark and one separator character.
    qsizetype mark = message.indexOf(QChar(0x00B0));
    if (mark < 0) {
        mark = message.indexOf(QLatin1Char('#'));
    }
    if (mark < 0) {
        if (raw != nullptr) {
            raw->clear();
        }
        return std::nullopt;
    }
    return fiveCharacters(message, mark + 2, raw);
}

std::optional<int> ErrorNumberAtFixedPlace(const QString& message, QString* raw) {
    // Index 15 is the sixteenth character. In "Socket Error # 11001" the digits sit at 15 to 19,
    // the same five the mark search finds.
    return fiveCharacters(message, 15, raw);
}

}  // namespace net
