#pragma once
// The picture report and the photos: the report's XML with its JPEG, the sizes a captured frame
// is scaled to, the capture period, and the photo file names.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include "net/web_report.h"

namespace net {

struct PictureReport {
    QString Station_ID, OM_ID, ForumPassword;
    QString RcvStationID, RcvStationQTH;
    QString Width, Height, Format, PidVideo, CodageVideo;
    QByteArray Jpeg;
};

QByteArray PictureReportXml(const PictureReport& report, Password password);

// JPEG bytes of `image` at `quality` (0..100), through Qt's image writer.
QByteArray JpegBytes(const QImage& image, int quality);

// The capture period of the entry's text: a number of seconds, 0 giving one second; 3 s when it
// is not a number.
int CapturePeriodMs(const QString& text);

// The width of a captured picture 192 high, by the item of the format group: 256 for 4/3, 341
// for 16/9, else from the video's size texts (height 576 when not a number, 1 when 0); 256 when
// the width is not a number.
int SnapshotWidth(int formatItem, const QString& widthText, const QString& heightText);

// The picture a PNG file holds, its alpha kept when it has one; null when unreadable.
QImage BMPdePNG(const QString& fileName);

// Bilinear resize of a 24-bit copy of `source`; `source` itself when it is narrower than 2, not
// higher than 1, or a new size is 0.
QImage SmoothResized(const QImage& source, int newWidth, int newHeight);

// "photoT" + HHMMSS + ".JPG" and "photo_" + DD_MM_YYYY_HHhMM_SS + ".png".
QString GraphPhotoFileName(const QTime& time);
QString VlcPhotoFileName(const QDateTime& time);

}  // namespace net
