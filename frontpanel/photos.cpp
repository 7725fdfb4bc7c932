// The picture report and the photos: the capture timer and its source choice, the picture
// panel, the report's XML and post, and the photos of the playing station.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <cmath>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "net/http_post.h"
#include "net/picture_report.h"

namespace frontpanel {

namespace {

// The station's picture when there is no "VarionQSL.jpg".
QImage builtInQslPicture() {
    QImage picture(341, 192, QImage::Format_RGB32);
    picture.fill(QColor(16, 40, 96));
    QPainter painter(&picture);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("Kelvarione\nQSL"));
    return picture;
}

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed open, a short
// write or a failed commit returns false and leaves any earlier file at path as it was.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

void TfrmMain::buildWebReportControls() {
    buildWebButtons();
    // Item indexes carry meaning elsewhere: below 3 means a picture source is chosen and capture
    // may run, and 3 (Stop) halts it; SendPOstPhoto also selects 3 to stop capture after repeated
    // failures.
    ChoixImage = new RadioGroup(QStringLiteral("ChoixImage"), QStringLiteral("Image"),
                                {"Video", "QSL", "Auto", "Stop"}, PanelReglages, 3);
    ChoixImage->setGeometry(304, 2, 70, 74);
    ChoixImage->onClick = [this] { ButtonChoixImageClick(); };
    VitesseCaptureTxt = new QLineEdit(PanelReglages);
    VitesseCaptureTxt->setObjectName(QStringLiteral("VitesseCaptureTxt"));
    // The mask allows a single digit, so the typed period is 0 to 9 before net::CapturePeriodMs
    // turns it into milliseconds.
    VitesseCaptureTxt->setInputMask(QStringLiteral("9"));
    VitesseCaptureTxt->setGeometry(378, 4, 20, 20);
    connect(VitesseCaptureTxt, &QLineEdit::textChanged, this, &TfrmMain::setVitesseCapture);
    SizeString = panelLabel(PanelReglages, "SizeString", 402, 5, 70);
    SizeString->setText(QStringLiteral("0000"));
    VoirPhoto = panelCheck(PanelReglages, "VoirPhoto", "Voir images Web", 378, 52);
    // Wide enough for its caption in both languages.
    VoirPhoto->setFixedWidth(150);
    connect(VoirPhoto, &QCheckBox::toggled, this, &TfrmMain::VoirPhotos);
    SavePictureXML = panelSwitch(PanelDebug, "SavePictureXML", "XMLImgage", 670, 236);
    TimerPhoto = new QTimer(this);
    TimerPhoto->setObjectName(QStringLiteral("TimerPhoto"));
    // 3000 ms holds only until the first timeout, because tmrUpdatePhoto rereads the edit on every
    // tick; a new period therefore takes effect from the following tick.
    TimerPhoto->setInterval(3000);
    connect(TimerPhoto, &QTimer::timeout, this, &TfrmMain::tmrUpdatePhoto);

    PanelPhoto = new controls::TzMovePanel(centralWidget());
    PanelPhoto->setObjectName(QStringLiteral("PanelPhoto"));
    PanelPhoto->setFrameShape(QFrame::StyledPanel);
    PanelPhoto->setGeometry(0, 0, 349, 220);
    PanelPhoto->hide();
    Image1 = panelLabel(PanelPhoto, "Image1", 4, 20, 341);
    Image1->setFixedHeight(192);
    Image1->setScaledContents(true);
    // Image2 sits exactly over Image1 and stays hidden; it holds Image2Picture, the fallback the
    // QSL branch of btnSnapshotClick draws when the JPEG on disk cannot be loaded.
    Image2 = panelLabel(PanelPhoto, "Image2", 4, 20, 341);
    Image2->setFixedHeight(192);
    Image2->hide();
    Image2Picture = builtInQslPicture();
    Image2->setPixmap(QPixmap::fromImage(Image2Picture));

    connect(ClickPhoto, &QPushButton::clicked, this, &TfrmMain::AskPhoto);
}

void TfrmMain::ButtonChoixImageClick() {
    // The timer runs only while Video, QSL or Auto is chosen and the web link is on; any other
    // case stops it and resets the size readout.
    if (ChoixImage->itemIndex() < 3 && webOn()) {
        TimerPhoto->start();
    } else {
        TimerPhoto->stop();
        SizeString->setText(QStringLiteral("00000"));
    }
}

void TfrmMain::setVitesseCapture() {
    const int periodMs = net::CapturePeriodMs(VitesseCaptureTxt->text());
    TimerPhoto->setInterval(periodMs);
    // The edit is rewritten in whole seconds, so it shows what the timer actually uses; for
    // example 4000 ms is written back as "4".
    VitesseCaptureTxt->setText(QString::number(periodMs / 1000));
}

void TfrmMain::tmrUpdatePhoto() {
    setVitesseCapture();
    // Guards a tick that arrives after Stop was chosen but before the timer was stopped.
    if (ChoixImage->itemIndex() < 3) {
        btnSnapshotClick();
    }
}

void TfrmMain::showPhoto(const QImage& picture) {
    Image1Picture = picture;
    Image1->setPixmap(QPixmap::fromImage(picture));
}

void TfrmMain::btnSnapshotClick() {
    // PictureSource: 0 means the live video frame, 1 the QSL picture, 3 none. Auto takes video
    // only when bytes are received and a renderer plays; for example, bytes received with neither
    // the graph nor libVLC playing gives 1.
    PictureSource = 3;
    switch (ChoixImage->itemIndex()) {
        case 0:
            PictureSource = 0;
            break;
        case 1:
            PictureSource = 1;
            break;
        case 2:
            PictureSource = levels.BytesReceived && (levels.GraphPlaying || vlcPlaying()) ? 0 : 1;
            break;
        default:
            break;
    }
    if (PictureSource == 1) {
        // QSL branch: the picture is stretched into a fixed 341x192 bitmap and the panel returns
        // to its QSL size of 349x220 (341 plus the 4-pixel margins). The report gets the bitmap at
        // JPEG quality 80.
        QImage bitmap(341, 192, QImage::Format_RGB32);
        PanelPhoto->resize(349, 220);
        Image1->setGeometry(4, 20, 341, 192);
        Image1->setFixedWidth(341);
        const QImage qsl(QDir::current().filePath(QStringLiteral("VarionQSL.jpg")), "JPEG");
        {
            QPainter painter(&bitmap);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(bitmap.rect(), qsl.isNull() ? Image2Picture : qsl);
        }
        const QByteArray jpeg = net::JpegBytes(bitmap, 80);
        showPhoto(bitmap);
        if (SavePictureXML->isChecked() || webOn()) {
            XMLImageMsgCreate(jpeg);
        }
        return;
    }
    // When both renderers play, both branches run and the libVLC frame is shown last, replacing
    // the graph's. A null frame in either branch logs and returns, skipping any later branch.
    if (levels.GraphPlaying) {
        const QImage frame = m_playback->graphLastFrame();
        if (frame.isNull()) {
            Log(QStringLiteral("PB photo!"));
            return;
        }
        ShowSnapshotPicture(frame);
    }
    if (vlcPlaying()) {
        const QString file = QDir(startup.ExeFolder).filePath(QStringLiteral("VarionPhoto.png"));
        const QImage frame = m_renderer->VLC_TakeSnapshot(file) ? BMPdePNG(file) : QImage();
        if (frame.isNull()) {
            Log(QStringLiteral("PB photo!"));
            return;
        }
        ShowSnapshotPicture(frame);
    }
}

void TfrmMain::ShowSnapshotPicture(const QImage& frame) {
    // The width follows the format item: 0 (4/3) keeps 256, which with the fixed height of 192 is
    // 4:3; 1 gives 341, about 16:9; 2 and 3 ask net::SnapshotWidth for a width based on the video
    // size.
    const QByteArray full = net::JpegBytes(frame, 100);
    int width = 256;
    const int format = m_playback->formatItem();
    if (format == 1) {
        width = 341;
    } else if (format == 2 || format == 3) {
        width = net::SnapshotWidth(format, readouts.VideoWidth, readouts.VideoHeight);
    }
    PanelPhoto->resize(width + 8, 220);
    Image1->setGeometry(4, 20, width, 192);
    Image1->setFixedWidth(width);
    // The frame is encoded at quality 100 and decoded again, then scaled to width x 192, ignoring
    // its aspect, and encoded once more at quality 80 for the report.
    const QImage decoded = QImage::fromData(full, "JPEG");
    const QImage bitmap =
        decoded.scaled(width, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray jpeg = net::JpegBytes(bitmap, 80);
    showPhoto(bitmap);
    if (SavePictureXML->isChecked() || webOn()) {
        XMLImageMsgCreate(jpeg);
    }
}

void TfrmMain::XMLImageMsgCreate(const QByteArray& jpeg) {
    net::PictureReport report;
    report.Station_ID = config.Station_ID;
    report.OM_ID = config.OM_ID;
    report.ForumPassword = config.ForumPassword;
    report.RcvStationID = ProgramRcvTxt->text();
    report.RcvStationQTH = readouts.InfoProgram;
    report.Width = readouts.VideoWidth;
    report.Height = readouts.VideoHeight;
    // The QSL picture is always reported as 16:9. Video is reported as 4:3 only when format item 0
    // is selected, otherwise as 16:9. With PictureSource 3, Format keeps whatever PictureReport
    // starts with.
    if (PictureSource == 1) {
        report.Format = QStringLiteral("16:9");
    } else if (PictureSource == 0) {
        report.Format =
            m_playback->formatItem() == 0 ? QStringLiteral("4:3") : QStringLiteral("16:9");
    }
    report.PidVideo = mskVideoPid->text();
    // Refreshes the panel's video codec text from the radio item, for items 0 to 2, so the codec
    // pair reported matches the item shown.
    m_playback->takeVideoCodecOfItem();
    report.CodageVideo =
        m_playback->videoCodecText() + QStringLiteral("+") + m_playback->audioCodecText();
    report.Jpeg = jpeg;
    // The copy saved to disk is built with Password::Blank, and the copy posted is built
    // separately with Password::Included.
    if (SavePictureXML->isChecked() &&
        !writeFile(QDir::current().filePath(QStringLiteral("image.xml")),
                   net::PictureReportXml(report, net::Password::Blank))) {
        Log(QStringLiteral("image.xml could not be written"));
    }
    // Posting also needs capture running and the web link on, even when this method was reached
    // only because the XML switch is on.
    if (ChoixImage->itemIndex() < 3 && webOn()) {
        SendPOstPhoto(net::PictureReportXml(report, net::Password::Included));
    }
}

void TfrmMain::SendPOstPhoto(const QByteArray& document) {
    // The readout shows the document's byte count even when the post is then skipped.
    SizeString->setText(QString::number(document.size()));
    const std::optional<QUrl> service = net::WebServiceUrl(config.WebHost);
    // One post at a time: a slow service skips pictures rather than piling them up.
    if (!service || m_photoPost) {
        return;
    }
    m_photoPost = net::PostAsync(*service, document, this, [this](const net::PostOutcome& outcome) {
        // The pending post is forgotten before its outcome is read, so the next tick may post
        // again after either a success or a failure.
        m_photoPost = nullptr;
        if (outcome.ok) {
            return;
        }
        // fetch_add returns the count before the increment, hence the +1; the value is cut to 16
        // bits, so the display wraps after 65535 failures.
        const std::uint16_t errors = static_cast<std::uint16_t>(WebPostErrors.fetch_add(1) + 1);
        NbWebErrTxt->setText(QString::number(errors));
        QString five;
        if (const auto number = net::ErrorNumberAtFixedPlace(outcome.failure, &five)) {
            TxtErrorNumber->setText(QString::number(*number));
        }
        // The five-character code read at its fixed place must match, and the failure count must
        // be above 4 (so the fifth failure or later); capture then switches to Stop.
        if (five == QStringLiteral("11001") && errors > 4) {
            ChoixImage->setItemIndex(3);
        }
    });
}

void TfrmMain::AskPhoto() {
    if (vlcPlaying()) {
        AskVLCPhoto();
        return;
    }
    // A playing libVLC takes precedence; otherwise only the graph's last frame can be saved, and a
    // null frame logs and stops.
    const QImage frame = levels.GraphPlaying ? m_playback->graphLastFrame() : QImage();
    if (frame.isNull()) {
        Log(QStringLiteral("PB photo!"));
        return;
    }
    QByteArray jpeg = net::JpegBytes(frame, 100);
    bool isNumber = false;
    const int h = readouts.VideoHeight.toInt(&isNumber);
    if (isNumber && h > 0) {
        int w = frame.width();
        switch (m_playback->formatItem()) {
            case 0:
                // The width is rebuilt from the height and the format item. For example, h = 576
                // gives 768 for 4/3 and 1024 for 16/9; item 2 takes the reported width when it is
                // a positive number, and item 3 keeps the frame's width. A height that is not a
                // positive number saves the frame unscaled.
                w = static_cast<int>(std::nearbyint(4.0 * h / 3));
                break;
            case 1:
                w = static_cast<int>(std::nearbyint(16.0 * h / 9));
                break;
            case 2:
                if (const int given = readouts.VideoWidth.toInt(&isNumber); isNumber && given > 0) {
                    w = given;
                }
                break;
            default:
                break;
        }
        const QImage bitmap = QImage::fromData(jpeg, "JPEG")
                                  .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        jpeg = net::JpegBytes(bitmap, 100);
    }
    const QString path =
        QDir(startup.ExeFolder).filePath(net::GraphPhotoFileName(QTime::currentTime()));
    if (!writeFile(path, jpeg)) {
        Log(QStringLiteral("Photo %1 could not be written").arg(path));
    }
}

void TfrmMain::AskVLCPhoto() {
    // Without a player, the debug readout says so and nothing is saved.
    if (m_renderer->vlcPlayer() == nullptr) {
        PanelDebug->showText(DebugReadout::is_playingTxt, QStringLiteral("No media"));
        return;
    }
    // What libVLC shows there, read as the tick's probe reads it.
    if (Panel_video->rect().contains(100, 100)) {
        zCompCanvas2->StartPaint();
        const QRgb rgb = zCompCanvas2->Pixels(QPoint(100, 100));
        zCompCanvas2->EndPaint();
        // The pixel is packed blue-high, red-low into the 0x00BBGGRR form used by the colour
        // readout.
        PanelDebug->showText(DebugReadout::couleurTxt,
                             QString::number((qBlue(rgb) << 16) | (qGreen(rgb) << 8) | qRed(rgb)));
    }
    const QString file =
        QDir(startup.ExeFolder).filePath(net::VlcPhotoFileName(QDateTime::currentDateTime()));
    // The snapshot call returns once libVLC has written the whole file, or false.
    if (!m_renderer->VLC_TakeSnapshot(file)) {
        Log(QStringLiteral("PB photo!"));
        return;
    }
    // The snapshot file stays on disk either way. Only when the photos are shown is it loaded and
    // resized to the current Image2Picture size; it then becomes the new Image2Picture, which is
    // also the QSL fallback.
    if (VoirPhoto->isChecked()) {
        QImage picture = BMPdePNG(file);
        if (picture.isNull()) {
            Log(QStringLiteral("PB photo!"));
            return;
        }
        SmoothResize(picture, Image2Picture.width(), Image2Picture.height());
        Image2Picture = picture;
        Image2->setPixmap(QPixmap::fromImage(picture));
    }
}

QImage TfrmMain::BMPdePNG(const QString& fileName) {
    return net::BMPdePNG(fileName);
}

void TfrmMain::SmoothResize(QImage& bitmap, int newWidth, int newHeight) {
    bitmap = net::SmoothResized(bitmap, newWidth, newHeight);
}

void TfrmMain::VoirPhotos() {
    if (VoirPhoto->isChecked()) {
        const QRect tuner = PanelCommandesTuner->geometry();
        const int bottom = PanelDecodage->geometry().bottom() + 1;
        // The photo panel goes just right of the tuner panel with its bottom on PanelDecodage's
        // bottom edge. QRect::bottom() is top + height - 1, so a bottom of 600 gives y = 601 - 220
        // = 381.
        PanelPhoto->move(tuner.left() + tuner.width() + 1, bottom - PanelPhoto->height());
        PanelPhoto->show();
        PanelPhoto->raise();
    } else {
        PanelPhoto->hide();
    }
}

}  // namespace frontpanel
