// The reports: the web measurement report, the CSV log, the picture report and the photos.

#include "frontpanel/reports_panel.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <cmath>

#include "controls/picture_button.h"
#include "controls/radio_group.h"
#include "controls/toolkit.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "net/picture_report.h"
#include "receiver/receiver_state.h"
#include "receiver/settings/config_setup.h"

namespace frontpanel {

using controls::PictureButton;
using controls::RadioGroup;

namespace {

// The station's picture when there is no "VarionQSL.jpg".
QImage builtInQslPicture() {
    // Drawn at 341×192, the size of Image1, Image2 and the QSL bitmap of btnSnapshotClick, so it
    // is drawn into that bitmap at its own size and is shown in Image2 without scaling.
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

// QSaveFile writes to a temporary file and replaces `path` only on commit(). The && chain stops at
// the first failure, so a failed open or a short write (the count written differs from
// bytes.size()) skips commit(), leaves any earlier file as it was and returns false.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

// Puts the web and save switches and their read-outs on the settings column and the two XML
// switches on the debug panel. The movable photo panel goes on the central widget and stays hidden
// until VoirPhoto is checked. Image2 starts with the built-in picture.
ReportsPanel::ReportsPanel(PanelHost& host, const receiver::ConfigSetup& settings,
                           const receiver::Readouts& shown, Window window, Frames frames,
                           QObject* parent)
    : QObject(parent),
      m_host(host),
      config(settings),
      readouts(shown),
      m_window(std::move(window)),
      m_tunerColumn(frames.tunerColumn),
      m_decodingColumn(frames.decodingColumn) {
    setObjectName(QStringLiteral("ReportsPanel"));
    QWidget* const PanelReglages = frames.settingsColumn;
    QWidget* const PanelDebug = frames.debugPanel;
    WebOnOffBtn = new PictureButton(QStringLiteral("WebOnOffBtn"), PictureButton::Pictures::Orange,
                                    QStringLiteral("web"), PanelReglages);
    WebOnOffBtn->setGeometry(112, 2, 50, 22);
    connect(WebOnOffBtn, &PictureButton::clicked, this, &ReportsPanel::WebOnOffBtnClick);
    SaveOnOffBtn =
        new PictureButton(QStringLiteral("SaveOnOffBtn"), PictureButton::Pictures::Orange,
                          QStringLiteral("save"), PanelReglages);
    SaveOnOffBtn->setGeometry(166, 2, 50, 22);
    connect(SaveOnOffBtn, &PictureButton::clicked, this, &ReportsPanel::SaveOnOffBtnClick);
    SaveXMLdata = panelSwitch(PanelDebug, "SaveXMLdata", "XMLdata", 756, 236);
    SizeMemStream = panelLabel(PanelReglages, "SizeMemStream", 112, 28, 60);
    NbWebErrTxt = panelLabel(PanelReglages, "NbWebErrTxt", 176, 28, 40);
    NbWebErrTxt->setText(QStringLiteral("0"));
    TxtErrorNumber = panelLabel(PanelReglages, "TxtErrorNumber", 220, 28, 64);
    ChoixImage = new RadioGroup(QStringLiteral("ChoixImage"), QStringLiteral("Image"),
                                {"Video", "QSL", "Auto", "Stop"}, PanelReglages, 3);
    ChoixImage->setGeometry(304, 2, 70, 74);
    ChoixImage->onClick = [this] { ButtonChoixImageClick(); };
    VitesseCaptureTxt = new QLineEdit(PanelReglages);
    VitesseCaptureTxt->setObjectName(QStringLiteral("VitesseCaptureTxt"));
    // A one-digit mask; each edit goes through setVitesseCapture, which also writes the box back.
    VitesseCaptureTxt->setInputMask(QStringLiteral("9"));
    VitesseCaptureTxt->setGeometry(378, 4, 20, 20);
    connect(VitesseCaptureTxt, &QLineEdit::textChanged, this, &ReportsPanel::setVitesseCapture);
    SizeString = panelLabel(PanelReglages, "SizeString", 402, 5, 70);
    SizeString->setText(QStringLiteral("0000"));
    VoirPhoto = panelCheck(PanelReglages, "VoirPhoto", "Voir images Web", 378, 52);
    // Wide enough for its caption in both languages.
    VoirPhoto->setFixedWidth(150);
    connect(VoirPhoto, &QCheckBox::toggled, this, &ReportsPanel::VoirPhotos);
    SavePictureXML = panelSwitch(PanelDebug, "SavePictureXML", "XMLImgage", 670, 236);
    TimerPhoto = new QTimer(this);
    TimerPhoto->setObjectName(QStringLiteral("TimerPhoto"));
    // The interval used until setVitesseCapture derives one from the box.
    TimerPhoto->setInterval(3000);
    connect(TimerPhoto, &QTimer::timeout, this, &ReportsPanel::tmrUpdatePhoto);

    // 349×220 holds a 341×192 picture placed at (4, 20): 4 + 341 + 4 = 349 wide and 20 + 192 + 8 =
    // 220 high.
    PanelPhoto = new controls::TzMovePanel(frames.central);
    PanelPhoto->setObjectName(QStringLiteral("PanelPhoto"));
    PanelPhoto->setFrameShape(QFrame::StyledPanel);
    PanelPhoto->setGeometry(0, 0, 349, 220);
    PanelPhoto->hide();
    Image1 = panelLabel(PanelPhoto, "Image1", 4, 20, 341);
    Image1->setFixedHeight(192);
    Image1->setScaledContents(true);
    // Image2 lies over Image1 and stays hidden. Its picture, Image2Picture, is the fallback for
    // the QSL report, and AskVLCPhoto may replace it.
    Image2 = panelLabel(PanelPhoto, "Image2", 4, 20, 341);
    Image2->setFixedHeight(192);
    Image2->hide();
    Image2Picture = builtInQslPicture();
    Image2->setPixmap(QPixmap::fromImage(Image2Picture));
}

ReportsPanel::~ReportsPanel() = default;

bool ReportsPanel::webOn() const {
    return WebOnOffBtn->Tag == 1;
}

// Presses the switch when its Tag is 0 and releases it otherwise. The error count starts again
// from zero, and XMLClick then rebuilds or stops the report thread to match.
void ReportsPanel::WebOnOffBtnClick() {
    WebOnOffBtn->setPressed(WebOnOffBtn->Tag == 0);
    WebPostErrors = 0;
    XMLClick();
}

void ReportsPanel::SaveOnOffBtnClick() {
    SaveOnOffBtn->setPressed(SaveOnOffBtn->Tag == 0);
    XMLClick();
}

void ReportsPanel::stopWebThread() {
    // Bounded: the thread never waits for this thread without watching for its stop.
    FWebThread.reset();
}

// Brings the report thread and the CSV log in line with both switches. A WebHost that gives no URL
// releases the web switch before anything starts. While either switch is on, the old thread is
// destroyed before a new one is made, so at most one runs. With both off, the thread stops and the
// size read-out shows dashes. Whatever the branch, a released save switch closes the CSV log.
void ReportsPanel::XMLClick() {
    const std::optional<QUrl> service = net::WebServiceUrl(config.WebHost);
    if (WebOnOffBtn->Tag == 1 && !service) {
        WebOnOffBtn->setPressed(false);
        m_host.Log(config.WebHost.trimmed().isEmpty()
                       ? QStringLiteral("Web reporting off: no WebHost in [WebMonitoring]")
                       : QStringLiteral("Web reporting off: WebHost \"%1\" is not a host name or "
                                        "address with an optional port")
                             .arg(config.WebHost));
    }
    // m_plainHttpLogged limits this warning to one per panel.
    if (WebOnOffBtn->Tag == 1 && service && service->scheme() == QStringLiteral("http") &&
        !m_plainHttpLogged) {
        m_plainHttpLogged = true;
        m_host.Log(
            QStringLiteral("WebHost uses http://: the forum password goes over the network in "
                           "the clear"));
    }
    if (WebOnOffBtn->Tag == 1 || SaveOnOffBtn->Tag == 1) {
        stopWebThread();
        net::TWebThread::Hooks hooks;
        hooks.CopyFormValues = [this] { return CopyFormValues(); };
        hooks.ShowPostResult = [this](const net::PostResult& result) { ShowPostResult(result); };
        // Releasing both switches first makes the nested XMLClick take its else branch: it stops
        // the thread and closes the CSV log, and it starts no new thread.
        hooks.Failed = [this](const QString& reason) {
            // The thread has ended: say why and show both switches off.
            m_host.Log(reason);
            WebOnOffBtn->setPressed(false);
            SaveOnOffBtn->setPressed(false);
            XMLClick();
        };
        // `service` is empty when only the save switch is on; the thread gets the CSV log, the
        // shared error counter and the current directory along with it.
        FWebThread = std::make_unique<net::TWebThread>(this, std::move(hooks), service, CsvLogFile,
                                                       WebPostErrors, QDir::currentPath());
        // The log name comes from OM_ID and the current date and time. A log that fails to open is
        // only logged, and the thread still runs.
        if (SaveOnOffBtn->Tag == 1 && !CsvLogOpen()) {
            CsvLogName = net::CsvLogFileName(config.OM_ID, QDateTime::currentDateTime());
            if (!CsvLogFile.open(QDir::current().filePath(CsvLogName))) {
                m_host.Log(QStringLiteral("CSV log %1 could not be opened").arg(CsvLogName));
            }
        }
    } else {
        stopWebThread();
        SizeMemStream->setText(QStringLiteral("----------"));
    }
    if (SaveOnOffBtn->Tag == 0 && CsvLogOpen()) {
        CsvLogFile.close();
    }
}

// Called through the CopyFormValues hook. It fills one sample with the switch states, the window's
// shown readings, the station settings and the tuning state. The board name is worked out again
// from the receiver state on each call and kept in BoardReportName.
net::WebSample ReportsPanel::CopyFormValues() {
    net::WebSample s;
    s.WebOn = WebOnOffBtn->Tag == 1;
    s.SaveOn = SaveOnOffBtn->Tag == 1;
    s.SaveXmlData = SaveXMLdata->isChecked();

    m_window.shownReadings(s);

    const receiver::ReceiverState& state = m_host.receiverState();
    net::BoardKind board;
    board.NimType = state.NimType;
    board.Nox2 = state.IsNox2Board;
    board.Nox = state.IsNoxBoard;
    board.Tavorin = state.IsTavorinBoard;
    board.G = state.IsGBoard;
    // Two board flags give a single report flag.
    board.GpioOrPlain = state.IsR2GpioBoard || state.IsPlainBoard;
    BoardReportName = net::BoardReportName(board);

    // What the report thread also needs, taken here on the window thread with the rest.
    s.ReportVersion = ReportVersion;
    s.Station_ID = config.Station_ID;
    s.OM_ID = config.OM_ID;
    s.ForumPassword = config.ForumPassword;
    s.Locator = config.Locator;
    s.Ville = config.Ville;
    s.DirectionAntenne = config.DirectionAntenne;
    s.GainAntennedB = config.GainAntennedB;
    s.GainPreamplidB = config.GainPreamplidB;
    s.BoardReportName = BoardReportName;
    s.SymbolRateKs = m_host.tuningState().SymbolRateKs;
    s.NimType = state.NimType;
    s.LastFreqPreset = m_host.tuningState().LastFreqPreset;
    s.FreqValue = config.FreqValue;
    s.FreqText = config.FreqText;
    return s;
}

// Shows the thread's post result. switchWebOff only releases the button: XMLClick is not called
// here, so the thread is neither stopped nor rebuilt by this.
void ReportsPanel::ShowPostResult(const net::PostResult& result) {
    SizeMemStream->setText(result.sizeTxt);
    NbWebErrTxt->setText(result.NbErrTxt);
    TxtErrorNumber->setText(result.NumErrTxt);
    if (result.switchWebOff) {
        WebOnOffBtn->setPressed(false);
    }
}

// Items 0 to 2 (Video, QSL, Auto) run the timer while web reporting is on. Item 3 (Stop), or web
// off, stops it and clears the size read-out.
void ReportsPanel::ButtonChoixImageClick() {
    if (ChoixImage->itemIndex() < 3 && webOn()) {
        TimerPhoto->start();
    } else {
        TimerPhoto->stop();
        SizeString->setText(QStringLiteral("00000"));
    }
}

// The box's text gives the period, and the box is rewritten in whole seconds: a period of 5000 ms
// shows "5".
void ReportsPanel::setVitesseCapture() {
    const int periodMs = net::CapturePeriodMs(VitesseCaptureTxt->text());
    TimerPhoto->setInterval(periodMs);
    VitesseCaptureTxt->setText(QString::number(periodMs / 1000));
}

// The period is read again on each tick, so an edit takes effect at the next tick. Stop takes no
// snapshot.
void ReportsPanel::tmrUpdatePhoto() {
    setVitesseCapture();
    if (ChoixImage->itemIndex() < 3) {
        btnSnapshotClick();
    }
}

void ReportsPanel::showPhoto(const QImage& picture) {
    Image1Picture = picture;
    Image1->setPixmap(QPixmap::fromImage(picture));
}

// PictureSource is 0 for video, 1 for the QSL picture and 3 for none. Auto picks video only when
// bytes arrive and the graph or libVLC plays, and the QSL picture otherwise. With 3 the QSL branch
// is skipped and the live-picture branches below still run.
void ReportsPanel::btnSnapshotClick() {
    const receiver::LockLevels& levels = m_host.lockLevels();
    PictureSource = 3;
    switch (ChoixImage->itemIndex()) {
        case 0:
            PictureSource = 0;
            break;
        case 1:
            PictureSource = 1;
            break;
        case 2:
            PictureSource =
                levels.BytesReceived && (levels.GraphPlaying || m_window.vlcPlaying()) ? 0 : 1;
            break;
        default:
            break;
    }
    // VarionQSL.jpg from the current directory is scaled into 341×192. When it is missing or
    // unreadable, Image2Picture is drawn instead. The picture is encoded at quality 80 for the
    // report.
    if (PictureSource == 1) {
        QImage bitmap(341, 192, QImage::Format_RGB32);
        PanelPhoto->resize(349, 220);
        Image1->setGeometry(4, 20, 341, 192);
        Image1->setFixedWidth(341);
        const QImage qsl(QDir::current().filePath(QStringLiteral("VarionQSL.jpg")), "JPEG");
        {
            // The painter is scoped so it ends before the bitmap is encoded.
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
    // When the graph and libVLC both play, each shows and reports its picture in turn, and
    // libVLC's is the one left on screen. A null graph frame returns before libVLC is tried.
    if (levels.GraphPlaying) {
        const QImage frame = m_window.graphFrame();
        if (frame.isNull()) {
            m_host.Log(QStringLiteral("PB photo!"));
            return;
        }
        ShowSnapshotPicture(frame);
    }
    if (m_window.vlcPlaying()) {
        const QString file = QDir(m_window.exeFolder()).filePath(QStringLiteral("VarionPhoto.png"));
        const QImage frame = m_window.takeVlcSnapshot(file) ? BMPdePNG(file) : QImage();
        if (frame.isNull()) {
            m_host.Log(QStringLiteral("PB photo!"));
            return;
        }
        ShowSnapshotPicture(frame);
    }
}

// The width follows the picture format: 256 by default, 341 for format 1, and worked out from the
// stream's size for 2 and 3. The frame goes through a quality-100 JPEG, is scaled to width×192
// with the aspect ignored, and is encoded again at 80 for the report. With format 1 the panel
// becomes 341 + 8 = 349 wide.
void ReportsPanel::ShowSnapshotPicture(const QImage& frame) {
    const QByteArray full = net::JpegBytes(frame, 100);
    int width = 256;
    const int format = m_window.pictureFormat();
    if (format == 1) {
        width = 341;
    } else if (format == 2 || format == 3) {
        width = net::SnapshotWidth(format, readouts.VideoWidth, readouts.VideoHeight);
    }
    PanelPhoto->resize(width + 8, 220);
    Image1->setGeometry(4, 20, width, 192);
    Image1->setFixedWidth(width);
    const QImage decoded = QImage::fromData(full, "JPEG");
    const QImage bitmap =
        decoded.scaled(width, 192, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QByteArray jpeg = net::JpegBytes(bitmap, 80);
    showPhoto(bitmap);
    if (SavePictureXML->isChecked() || webOn()) {
        XMLImageMsgCreate(jpeg);
    }
}

// QSL pictures are reported as 16:9. Video is reported as 4:3 for format 0 and 16:9 otherwise, and
// with PictureSource 3 Format stays unset. image.xml gets the document with the password blank,
// and only the post carries it.
void ReportsPanel::XMLImageMsgCreate(const QByteArray& jpeg) {
    net::PictureReport report;
    report.Station_ID = config.Station_ID;
    report.OM_ID = config.OM_ID;
    report.ForumPassword = config.ForumPassword;
    report.RcvStationID = m_window.stationReceived();
    report.RcvStationQTH = readouts.InfoProgram;
    report.Width = readouts.VideoWidth;
    report.Height = readouts.VideoHeight;
    if (PictureSource == 1) {
        report.Format = QStringLiteral("16:9");
    } else if (PictureSource == 0) {
        report.Format =
            m_window.pictureFormat() == 0 ? QStringLiteral("4:3") : QStringLiteral("16:9");
    }
    report.PidVideo = m_window.videoPid();
    report.CodageVideo = m_window.codecs();
    report.Jpeg = jpeg;
    if (SavePictureXML->isChecked() &&
        !writeFile(QDir::current().filePath(QStringLiteral("image.xml")),
                   net::PictureReportXml(report, net::Password::Blank))) {
        m_host.Log(QStringLiteral("image.xml could not be written"));
    }
    if (ChoixImage->itemIndex() < 3 && webOn()) {
        SendPOstPhoto(net::PictureReportXml(report, net::Password::Included));
    }
}

// The size is shown even when the post is skipped. m_photoPost stays set until the outcome
// callback clears it.
void ReportsPanel::SendPOstPhoto(const QByteArray& document) {
    SizeString->setText(QString::number(document.size()));
    const std::optional<QUrl> service = net::WebServiceUrl(config.WebHost);
    // One post at a time: a slow service skips pictures rather than piling them up.
    if (!service || m_photoPost) {
        return;
    }
    m_photoPost = net::PostAsync(*service, document, this, [this](const net::PostOutcome& outcome) {
        m_photoPost = nullptr;
        if (outcome.ok) {
            return;
        }
        // fetch_add returns the count before the increment, so +1 is the new count: 4 earlier
        // errors show "5". The count is cut to 16 bits.
        const std::uint16_t errors = static_cast<std::uint16_t>(WebPostErrors.fetch_add(1) + 1);
        NbWebErrTxt->setText(QString::number(errors));
        QString five;
        if (const auto number = net::ErrorNumberAtFixedPlace(outcome.failure, &five)) {
            TxtErrorNumber->setText(QString::number(*number));
        }
        // Once failures with this five-digit code pass four, the choice moves to Stop, and
        // tmrUpdatePhoto takes no more snapshots.
        if (five == QStringLiteral("11001") && errors > 4) {
            ChoixImage->setItemIndex(3);
        }
    });
}

// Saves a photo to the executable's folder, from libVLC when it plays and otherwise from the
// graph.
void ReportsPanel::AskPhoto() {
    if (m_window.vlcPlaying()) {
        AskVLCPhoto();
        return;
    }
    const QImage frame = m_host.lockLevels().GraphPlaying ? m_window.graphFrame() : QImage();
    if (frame.isNull()) {
        m_host.Log(QStringLiteral("PB photo!"));
        return;
    }
    QByteArray jpeg = net::JpegBytes(frame, 100);
    bool isNumber = false;
    const int h = readouts.VideoHeight.toInt(&isNumber);
    // The frame is rescaled to the stream's height. For a height of 576, format 0 gives a width of
    // 768, format 1 gives 1024, format 2 takes the reported width when it is positive, and any
    // other format keeps the frame's width. A height that is not a positive number keeps the frame
    // as it is.
    if (isNumber && h > 0) {
        int w = frame.width();
        switch (m_window.pictureFormat()) {
            case 0:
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
        QDir(m_window.exeFolder()).filePath(net::GraphPhotoFileName(QTime::currentTime()));
    if (!writeFile(path, jpeg)) {
        m_host.Log(QStringLiteral("Photo %1 could not be written").arg(path));
    }
}

// A failed probe returns without logging. The snapshot is named after the current date and time.
void ReportsPanel::AskVLCPhoto() {
    if (!m_window.probeVlcPicture()) {
        return;
    }
    const QString file =
        QDir(m_window.exeFolder()).filePath(net::VlcPhotoFileName(QDateTime::currentDateTime()));
    // The snapshot call returns once libVLC has written the whole file, or false.
    if (!m_window.takeVlcSnapshot(file)) {
        m_host.Log(QStringLiteral("PB photo!"));
        return;
    }
    // With VoirPhoto checked, the snapshot is reloaded and resized to Image2Picture's size, and it
    // then replaces Image2Picture, so the QSL fallback of btnSnapshotClick uses it from then on.
    if (VoirPhoto->isChecked()) {
        QImage picture = BMPdePNG(file);
        if (picture.isNull()) {
            m_host.Log(QStringLiteral("PB photo!"));
            return;
        }
        SmoothResize(picture, Image2Picture.width(), Image2Picture.height());
        Image2Picture = picture;
        Image2->setPixmap(QPixmap::fromImage(picture));
    }
}

QImage ReportsPanel::BMPdePNG(const QString& fileName) {
    return net::BMPdePNG(fileName);
}

void ReportsPanel::SmoothResize(QImage& bitmap, int newWidth, int newHeight) {
    bitmap = net::SmoothResized(bitmap, newWidth, newHeight);
}

// Puts the panel just right of the tuner column, with its bottom on the decoding column's bottom:
// geometry().bottom() is the last row, hence the +1. raise() keeps it above its siblings.
void ReportsPanel::VoirPhotos() {
    if (VoirPhoto->isChecked()) {
        const QRect tuner = m_tunerColumn->geometry();
        const int bottom = m_decodingColumn->geometry().bottom() + 1;
        PanelPhoto->move(tuner.left() + tuner.width() + 1, bottom - PanelPhoto->height());
        PanelPhoto->show();
        PanelPhoto->raise();
    } else {
        PanelPhoto->hide();
    }
}

// ReportVersion goes into every sample, and the error count read-out restarts at zero.
void ReportsPanel::resetWebErrors() {
    ReportVersion = QStringLiteral("101p");
    WebPostErrors = 0;
    NbWebErrTxt->setText(QStringLiteral("0"));
}

// "0" only releases the switch without calling XMLClick. Any other value presses it. A single
// digit from 1 to 3 also picks the picture choice: "2" selects Auto, while "10" is two characters
// and leaves the choice as it was.
void ReportsPanel::applyWebSwitchSetting() {
    // Web reporting, and the picture report's source, as the switch says.
    if (config.web_switch == QStringLiteral("0")) {
        WebOnOffBtn->setPressed(false);
    } else {
        WebOnOffBtn->setPressed(true);
        if (const int item = config.web_switch.toInt();
            config.web_switch.size() == 1 && item >= 1 && item <= 3) {
            ChoixImage->setItemIndex(item);
        }
        XMLClick();
    }
}

// The log is closed first, so that XMLClick opens a newly named one when the save switch is on.
void ReportsPanel::applySaveSwitchSetting() {
    // The CSV log starts afresh with the save switch.
    closeCsvLog();
    SaveOnOffBtn->setPressed(config.dsave_switch != QStringLiteral("0"));
    XMLClick();
}

void ReportsPanel::stopPhotoTimer() {
    TimerPhoto->stop();
}

void ReportsPanel::showSaveOff() {
    SaveOnOffBtn->setPressed(false);
}

void ReportsPanel::stopReportsForExit(int boundMs) {
    // One that does not end is left running (and not freed) rather than waited for.
    if (FWebThread && !FWebThread->stopWithin(boundMs)) {
        m_host.Log(QStringLiteral("The web report thread did not end"));
    } else {
        stopWebThread();
    }
    // Disconnecting first keeps the outcome callback, and its error count, from running for the
    // aborted post.
    if (m_photoPost) {
        m_photoPost->disconnect(this);
        m_photoPost->abort();
    }
}

// Does nothing when no log is open, so it can run whatever the save switch's state.
void ReportsPanel::closeCsvLog() {
    if (CsvLogOpen()) {
        CsvLogFile.close();
    }
}

}  // namespace frontpanel
