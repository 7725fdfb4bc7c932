/*
 * Builds the picture report's XML around a base64 JPEG, encodes frames as JPEG, reads the capture
 * period and snapshot width from entry texts, loads PNG frames, scales them bilinearly and names
 * the photo files. The functions share no state, and each text parser falls back to a fixed value
 * when its text is not a number rather than reading it as zero.
 */
#include "net/picture_report.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>

namespace net {

// Data sits inside Image inside VarionReport, and the three end calls after the CDATA close them
// in that order. With Password::Blank the ForumPassword element is still written, only empty.
QByteArray PictureReportXml(const PictureReport& r, Password password) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("VarionReport"));
    const auto text = [&xml](const char* name, const QString& value) {
        xml.writeTextElement(QString::fromLatin1(name), value);
    };
    text("Station_ID", r.Station_ID);
    text("OM_ID", r.OM_ID);
    text("ForumPassword", password == Password::Included ? r.ForumPassword : QString());
    text("RcvStationID", r.RcvStationID);
    text("RcvStationQTH", r.RcvStationQTH);
    xml.writeStartElement(QStringLiteral("Image"));
    text("Width", r.Width);
    text("Height", r.Height);
    text("Format", r.Format);
    text("PidVideo", r.PidVideo);
    text("CodageVideo", r.CodageVideo);
    xml.writeStartElement(QStringLiteral("Data"));
    xml.writeCDATA(QString::fromLatin1(r.Jpeg.toBase64()));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

QByteArray JpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // On a failed write the partly filled bytes are dropped and an empty array is returned.
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

int CapturePeriodMs(const QString& text) {
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok) {
        return 3000;
    }
    // "5" gives 5000, "0" gives 1000 and "abc" gives 3000.
    return seconds == 0 ? 1000 : seconds * 1000;
}

int SnapshotWidth(int formatItem, const QString& widthText, const QString& heightText) {
    if (formatItem == 0) {
        return 256;
    }
    if (formatItem == 1) {
        return 341;
    }
    bool ok = false;
    int h = heightText.toInt(&ok);
    if (!ok) {
        h = 576;
    } else if (h == 0) {
        h = 1;
    }
    const int w = widthText.toInt(&ok);
    if (!ok) {
        return 256;
    }
    // Item 2 with "720" and "576" gives 192*720/576 = 240; a height of "0" became 1 above so the
    // division stays defined, giving 138240 for the same width.
    return static_cast<int>(std::nearbyint(192.0 * w / h));
}

QImage BMPdePNG(const QString& fileName) {
    QImageReader reader(fileName, "png");
    const QImage png = reader.read();
    if (png.isNull()) {
        return {};
    }
    return png.hasAlphaChannel() ? png.convertToFormat(QImage::Format_ARGB32)
                                 : png.convertToFormat(QImage::Format_RGB32);
}

QImage SmoothResized(const QImage& source, int newWidth, int newHeight) {
    // These guards keep the divisions by width-1 and height-1 below away from zero.
    if (source.width() < 2 || source.height() <= 1 || newWidth == 0 || newHeight == 0) {
        return source;
    }
    const QImage src = source.convertToFormat(QImage::Format_RGB888);
    QImage dst(newWidth, newHeight, QImage::Format_RGB888);
    // Scaling by size-1 keeps every sample short of the last source pixel: a source 3 wide scaled
    // to 4 gives sx = 2, so x = 3 reads px = 1.5 and blends columns 1 and 2 half and half, and ix1
    // and iy1 stay in range.
    const double sx = static_cast<double>(newWidth) / (src.width() - 1);
    const double sy = static_cast<double>(newHeight) / (src.height() - 1);
    for (int y = 0; y < newHeight; ++y) {
        const double py = y / sy;
        const int iy = static_cast<int>(py);
        const double fy = py - iy;
        const int iy1 = std::min(iy + 1, src.height() - 1);
        // Each row is fetched on its own because a row may hold padding; within it a pixel is
        // three bytes, hence ix * 3 + c.
        const uchar* row0 = src.constScanLine(iy);
        const uchar* row1 = src.constScanLine(iy1);
        uchar* out = dst.scanLine(y);
        for (int x = 0; x < newWidth; ++x) {
            const double px = x / sx;
            const int ix = static_cast<int>(px);
            const double fx = px - ix;
            const int ix1 = std::min(ix + 1, src.width() - 1);
            const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy,
                         w11 = fx * fy;
            for (int c = 0; c < 3; ++c) {
                const double v = row0[ix * 3 + c] * w00 + row0[ix1 * 3 + c] * w10 +
                                 row1[ix * 3 + c] * w01 + row1[ix1 * 3 + c] * w11;
                out[x * 3 + c] = static_cast<uchar>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
    return dst;
}

QString GraphPhotoFileName(const QTime& time) {
    // 14:05:09 gives "photoT140509.JPG".
    return QStringLiteral("photoT") + time.toString(QStringLiteral("HHmmss")) +
           QStringLiteral(".JPG");
}

QString VlcPhotoFileName(const QDateTime& time) {
    return QStringLiteral("photo_") + time.toString(QStringLiteral("dd_MM_yyyy_HH'h'mm_ss")) +
           QStringLiteral(".png");
}

}  // namespace net
