#pragma once
// The reports: the web measurement report and the CSV log with their switches, the picture
// report with its capture timer and source choice, the picture panel, and the photos of the
// playing station. What they sample of the rest of the window comes through `Window`.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "net/csv_log.h"
#include "net/http_post.h"
#include "net/web_report.h"
#include "net/web_thread.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;

namespace controls {
class PictureButton;
class RadioGroup;
class TzcLightOnOff;
}  // namespace controls

namespace receiver {
struct ConfigSetup;
struct Readouts;
}  // namespace receiver

namespace frontpanel {

class PanelHost;

class ReportsPanel : public QObject {
    Q_OBJECT

  public:
    // What the reports read of the rest of the window, always on the window's thread.
    struct Window {
        // The readings shown that the measurement report sends (frequency, levels, error
        // counts, locks, C/N and the constellation's words).
        std::function<void(net::WebSample&)> shownReadings;
        // libVLC plays: its snapshot serves the pictures and photos.
        std::function<bool()> vlcPlaying;
        // The graph's last frame; null when it has none.
        std::function<QImage()> graphFrame;
        // libVLC's snapshot into `file`, whole once it returns true.
        std::function<bool(const QString&)> takeVlcSnapshot;
        // False (shown as no media) without a libVLC player; else its picture is probed.
        std::function<bool()> probeVlcPicture;
        // The picture format chosen.
        std::function<int()> pictureFormat;
        // The station received, the video PID and the codecs, as the picture report names them.
        std::function<QString()> stationReceived;
        std::function<QString()> videoPid;
        std::function<QString()> codecs;
        // Where the photos go.
        std::function<QString()> exeFolder;
    };
    // The frames its controls are built on; the picture panel goes beside the tuner column,
    // its bottom on the decoding column's.
    struct Frames {
        QWidget* settingsColumn;
        QWidget* debugPanel;
        QWidget* central;
        const QWidget* tunerColumn;
        const QWidget* decodingColumn;
    };
    ReportsPanel(PanelHost& host, const receiver::ConfigSetup& config,
                 const receiver::Readouts& readouts, Window window, Frames frames, QObject* parent);
    ~ReportsPanel() override;

    // The picture the reports send, and where it came from.
    const QImage& reportPicture() const { return Image1Picture; }
    std::uint8_t reportPictureSource() const { return PictureSource; }
    bool webReporting() const { return FWebThread != nullptr; }
    std::uint16_t webPostErrors() const { return WebPostErrors.load(); }
    const QString& csvLogName() const { return CsvLogName; }
    bool CsvLogOpen() const { return CsvLogFile.isOpen(); }
    net::WebSample CopyFormValues();

  public slots:
    void XMLClick();
    void SaveOnOffBtnClick();
    void WebOnOffBtnClick();
    void ShowPostResult(const net::PostResult& result);
    void stopWebThread();
    void ButtonChoixImageClick();
    void setVitesseCapture();
    void tmrUpdatePhoto();
    void btnSnapshotClick();
    void ShowSnapshotPicture(const QImage& frame);
    void XMLImageMsgCreate(const QByteArray& jpeg);
    void SendPOstPhoto(const QByteArray& document);
    void AskPhoto();
    void AskVLCPhoto();
    QImage BMPdePNG(const QString& fileName);
    void SmoothResize(QImage& bitmap, int newWidth, int newHeight);
    void VoirPhotos();

    // The settings load: the error count from none, then the web and save switches as the
    // settings left them.
    void resetWebErrors();
    void applyWebSwitchSetting();
    void applySaveSwitchSetting();
    // The exit: the photo timer and the save switch off, the report thread and a picture post
    // ended, the CSV log closed.
    void stopPhotoTimer();
    void showSaveOff();
    void stopReportsForExit(int boundMs);
    void closeCsvLog();

  private:
    bool webOn() const;
    void showPhoto(const QImage& picture);

    PanelHost& m_host;
    const receiver::ConfigSetup& config;
    const receiver::Readouts& readouts;
    Window m_window;

    controls::PictureButton* WebOnOffBtn;
    controls::PictureButton* SaveOnOffBtn;
    QLabel* SizeMemStream;
    QLabel* NbWebErrTxt;
    QLabel* TxtErrorNumber;
    controls::TzcLightOnOff* SaveXMLdata;
    controls::RadioGroup* ChoixImage;
    QLineEdit* VitesseCaptureTxt;
    QFrame* PanelPhoto;
    QLabel* Image1;
    QLabel* Image2;
    QCheckBox* VoirPhoto;
    QLabel* SizeString;
    controls::TzcLightOnOff* SavePictureXML;
    QTimer* TimerPhoto;
    const QWidget* m_tunerColumn;
    const QWidget* m_decodingColumn;

    QImage Image1Picture;
    QImage Image2Picture;
    std::uint8_t PictureSource = 3;
    QString ReportVersion = QStringLiteral("101p");
    QString BoardReportName;
    QString CsvLogName;
    net::CsvLog CsvLogFile;
    // Failed posts of both reports: the report thread and the window count them.
    std::atomic<std::uint16_t> WebPostErrors{0};
    QPointer<net::ReportPost> m_photoPost;
    // The warning for a WebHost written with "http://" is given once.
    bool m_plainHttpLogged = false;
    // Last: stopped before the log and the counter it uses go.
    std::unique_ptr<net::TWebThread> FWebThread;
};

}  // namespace frontpanel
