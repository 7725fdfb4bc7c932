// The receiver's reports on the simulator: the measurement and picture reports posted to a
// loopback server, the CSV log, the photos of the playing station, the picture timer, and an
// exit that a silent server cannot hold.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <optional>
#include <thread>

#include "controls/on_off.h"
#include "controls/picture_button.h"
#include "controls/picture_led.h"
#include "controls/radio_group.h"
#include "frontpanel/readouts_panel.h"
#include "net/picture_report.h"
#include "sim/sim_time.h"
#include "tests/http_test_server.h"
#include "tests/startup_fixture.h"
#include "tests/unresolvable_host.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// The forum password written into every settings file; the tests search the folder's files and the
// log for it to show that it leaves only in the posted report.
const char kPassword[] = "Secret-42";

// Gives a scenario whose first board plays the generated station stream, or nothing when that
// stream file was not generated, so tests needing real video skip instead of failing.
std::optional<sim::Scenario> stationPlaying() {
    const QString stream = QStringLiteral(KV_STREAM_DIR "/qo100-station.ts");
    if (!QFile::exists(stream)) {
        return std::nullopt;
    }
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].transportStreams = {stream.toStdString()};
    return scenario;
}

// As a bare if with no braces, the macro must stand as a full statement of its own and must never
// be followed by an else.
#define NEED(scenario) \
    if (!(scenario))   \
    GTEST_SKIP() << "no generated streams (ffmpeg missing when the build was set up)"

QString settings(const QString& webHost, const char* web, const char* save) {
    return QStringLiteral(
               "[WebMonitoring]\nOM_ID=F1AB\nForumPassword=%1\nWebHost=%2\n"
               "[buttons]\nweb_switch=%3\ndsave_switch=%4\n")
        .arg(QString::fromLatin1(kPassword), webHost, QString::fromLatin1(web),
             QString::fromLatin1(save));
}

// The receiver started in a folder of its own, which is also the working folder.
struct Receiver {
    // Members start in declaration order, not list order: dir exists first, so writeSettings can
    // fill its folder, and written is set before run builds the program that reads the ini.
    Receiver(const sim::Scenario& scenario, const QString& ini)
        : previousFolder(QDir::currentPath()),
          written(writeSettings(dir.path(), ini)),
          run(scenario, {}, kvtest::programIn(dir.path())) {
        // Only after this do relative files written by the receiver (CSV log, photos, image.xml)
        // land in the temporary folder; the destructor restores the previous folder.
        QDir::setCurrent(dir.path());
        // The manual clock is attached before FormCreate, so every timer the form starts reads
        // time that runFor advances.
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        run.form->FormShow();
        kvtest::settle(*run.form);
    }
    // The body runs before any member is destroyed, so the form still exists for the exit click;
    // run is destroyed before dir, so the folder outlives the receiver.
    ~Receiver() {
        // Tests that leave on their own set exited first, so the exit sequence is not run a second
        // time here.
        if (!exited) {
            run.form->btnExitClick();
        }
        QDir::setCurrent(previousFolder);
    }
    // Returns false when the file cannot be opened or nothing was written; the result is only kept
    // in written.
    static bool writeSettings(const QString& folder, const QString& ini) {
        QFile file(folder + "/kelvarioneConfig.ini");
        // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate.
        return file.open(QIODevice::WriteOnly) &&
               file.write("[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n" + ini.toLatin1() +
                          kvtest::kAutoStandard) > 0;
    }
    // The station's time at the real pace, as the graph plays the stream by its clock.
    void runFor(int ms) {
        // Runs in 20 ms slices, rounding up: runFor(100) makes five slices, runFor(30) two. Each
        // slice advances the manual clock, pumps the simulated library, sleeps the same real time
        // and then delivers queued Qt events.
        for (int t = 0; t < ms; t += 20) {
            time.advance(std::chrono::milliseconds(20));
            run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
            // The form's tick is driven by hand only while the TS reader thread is not running.
            if (!kvtest::tsReaderLink(*run.form).readerState().TsThreadRunning.load()) {
                kvtest::tick(*run.form);
            }
        }
    }
    template <typename Pred>
    bool runUntil(Pred pred, int limitMs) {
        // Checks pred before each 100 ms step and once more after the loop, so the result is the
        // state after the last step; a limit of 20000 allows at most 200 steps.
        for (int t = 0; t < limitMs && !pred(); t += 100) {
            runFor(100);
        }
        return pred();
    }
    frontpanel::TfrmMain& form() { return *run.form; }
    // Every file of the folder holding `text`, but the settings that hold it.
    QStringList filesHolding(const QByteArray& text) const {
        QStringList found;
        // Every .ini file is skipped, not only the settings, and a file that cannot be opened
        // counts as not holding the text.
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.fileName().endsWith(".ini")) {
                continue;
            }
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) {
                found << file.fileName();
            }
        }
        return found;
    }

    QTemporaryDir dir;
    QString previousFolder;
    bool written;
    sim::ManualTime time;
    StartupRun run;
    bool exited = false;
};

// Reads the root and then its first child, whose name tells the report kinds apart:
// RevarionVersion for a measurement report, Station_ID for a picture report.
QString rootChild(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    reader.readNextStartElement();
    reader.readNextStartElement();
    return reader.name().toString();
}

// Searches the whole document and returns the Latin-1 text of the first element with that name, or
// an empty array when there is none.
QByteArray elementText(const QByteArray& xml, const QString& name) {
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name) {
            return reader.readElementText().toLatin1();
        }
    }
    return {};
}

}  // namespace

TEST(ReportsPanel, ThePlayingReceiverPostsBothReportsAndWritesItsLog) {
    const auto scenario = stationPlaying();
    NEED(scenario);
    kvtest::HttpTestServer server;
    Receiver r(*scenario, settings(server.host(), "2", "1"));
    auto& form = r.form();
    // web_switch=2 and dsave_switch=1 leave both buttons pressed, and the picture source is
    // expected at index 2.
    ASSERT_TRUE(kvtest::control<controls::PictureButton>(form, "WebOnOffBtn")->isPressed());
    ASSERT_TRUE(kvtest::control<controls::PictureButton>(form, "SaveOnOffBtn")->isPressed());
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixImage")->itemIndex(), 2);
    EXPECT_TRUE(kvtest::control<QTimer>(form, "TimerPhoto")->isActive());
    // The entry counts seconds: "1" gives a 1000 ms interval.
    kvtest::control<QLineEdit>(form, "VitesseCaptureTxt")->setText("1");
    EXPECT_EQ(kvtest::control<QTimer>(form, "TimerPhoto")->interval(), 1000);

    // Counts the requests received so far whose root child has the given name.
    const auto count = [&](const QString& child) {
        int n = 0;
        for (const auto& request : server.requests()) {
            n += rootChild(request.body) == child ? 1 : 0;
        }
        return n;
    };
    // At least three measurement reports must arrive within 20 s of station time.
    ASSERT_TRUE(r.runUntil([&] { return count("RevarionVersion") >= 3; }, 20000));
    // The picture report comes once the graph shows the station's picture.
    ASSERT_TRUE(r.runUntil(
        [&] {
            // All three must hold: a picture report was posted, the panel holds a picture and the
            // bytes-received LED is lit.
            return count("Station_ID") >= 1 &&
                   !kvtest::reportsPanel(form)->reportPicture().isNull() &&
                   kvtest::control<controls::PictureLed>(form, "LedBytesReceived")->isOn();
        },
        30000));
    QByteArray picture;
    // Every request must go to the same path as multipart form data; the loop keeps the last
    // picture report.
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.path, "/revarion-ihm/revarion-set.php");
        EXPECT_EQ(request.contentType, "multipart/form-data");
        if (rootChild(request.body) == "Station_ID") {
            picture = request.body;
        }
    }
    // Data carries the JPEG as base64. Its height is fixed at 192, while its width is only bounded
    // below.
    const QImage sent =
        QImage::fromData(QByteArray::fromBase64(elementText(picture, "Data")), "JPEG");
    EXPECT_EQ(sent.height(), 192);
    EXPECT_GE(sent.width(), 240);
    EXPECT_TRUE(picture.contains(kPassword));

    // One CSV line per cycle, eleven fields each.
    const QStringList logs = QDir(r.dir.path()).entryList({"F1AB_VarionData_*.txt"});
    // Exactly one log, named after the OM_ID, must have been created in the working folder.
    ASSERT_EQ(logs.size(), 1);
    QFile csv(r.dir.filePath(logs[0]));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // Splitting text that ends in a newline leaves an empty last piece, so three pieces means at
    // least two complete lines; ten commas on the first line make eleven fields.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].count(','), 10) << lines[0].toStdString();

    // Set before the click, so the destructor does not exit again.
    r.exited = true;
    form.btnExitClick();
    EXPECT_FALSE(kvtest::reportsPanel(form)->CsvLogOpen());
    // The password went to the service only.
    EXPECT_TRUE(r.filesHolding(kPassword).isEmpty())
        << r.filesHolding(kPassword).join(' ').toStdString();
    // The password must also not appear in any line the form logged.
    EXPECT_FALSE(form.logLines().join('\n').contains(kPassword));
}

TEST(ReportsPanel, ASilentServerHoldsNeitherTheWindowNorTheExit) {
    // The server built with true is the silent one; the test checks that its posts arrive while
    // neither the window nor the exit waits on them.
    kvtest::HttpTestServer silent(true);
    Receiver r(sim::defaultScenario(), settings(silent.host(), "3", "0"));
    auto& form = r.form();
    ASSERT_TRUE(kvtest::control<controls::PictureButton>(form, "WebOnOffBtn")->isPressed());
    // Waits until a post has reached the server, so the timings below run while it is still
    // pending.
    ASSERT_TRUE(r.runUntil([&] { return !silent.requests().isEmpty(); }, 10000));
    // The window keeps turning while the post waits.
    QElapsedTimer window;
    window.start();
    r.runFor(200);
    // 200 ms of runFor must take under 2 s of real time, so the pending post does not block the
    // event loop.
    EXPECT_LT(window.elapsed(), 2000);
    QElapsedTimer exiting;
    exiting.start();
    r.exited = true;
    form.btnExitClick();
    // The exit must return within 4 s, with web reporting switched off.
    EXPECT_LT(exiting.elapsed(), 4000);
    EXPECT_FALSE(kvtest::reportsPanel(form)->webReporting());
}

TEST(ReportsPanel, WithoutAWebHostWebReportingStaysOffAndSaysWhy) {
    // With an empty WebHost, web_switch=1 still leaves the button unpressed and the log gives the
    // reason.
    Receiver r(sim::defaultScenario(), settings(QString(), "1", "0"));
    EXPECT_FALSE(kvtest::control<controls::PictureButton>(r.form(), "WebOnOffBtn")->isPressed());
    EXPECT_TRUE(r.run.logged("Web reporting off: no WebHost in [WebMonitoring]"));
    EXPECT_FALSE(kvtest::reportsPanel(r.form())->webReporting());
}

TEST(ReportsPanel, APlainHttpWebHostIsWarnedAboutOnce) {
    const QString warning =
        "WebHost uses http://: the forum password goes over the network in the clear";
    const struct {
        const char* host;
        int warnings;
    } cases[] = {{"http://127.0.0.1:9", 1}, {"127.0.0.1:9", 0}, {"https://127.0.0.1:9", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        // A fresh receiver per case, in a fresh folder, so log lines do not carry over between
        // cases.
        Receiver r(sim::defaultScenario(), settings(c.host, "1", "0"));
        auto& form = r.form();
        ASSERT_TRUE(kvtest::control<controls::PictureButton>(form, "WebOnOffBtn")->isPressed());
        // Off and on again: still one line.
        kvtest::reportsPanel(form)->WebOnOffBtnClick();
        kvtest::reportsPanel(form)->WebOnOffBtnClick();
        EXPECT_EQ(form.logLines().count(warning), c.warnings);
    }
}

TEST(ReportsPanel, TheCaptureTimerTakesItsPeriodFromTheEntry) {
    Receiver r(sim::defaultScenario(), settings(QString(), "0", "0"));
    auto& form = r.form();
    struct Case {
        const char* text;
        int intervalMs;
        const char* shown;
    } cases[] = {{"7", 7000, "7"}, {"", 3000, "3"}, {"0", 1000, "1"}};
    auto* period = kvtest::control<QLineEdit>(form, "VitesseCaptureTxt");
    for (const Case& c : cases) {
        period->setText(c.text);
        kvtest::reportsPanel(form)->setVitesseCapture();
        EXPECT_EQ(kvtest::control<QTimer>(form, "TimerPhoto")->interval(), c.intervalMs) << c.text;
        EXPECT_EQ(period->text(), c.shown) << c.text;
    }
    // With web reporting off the timer stays off whatever the source.
    kvtest::control<controls::RadioGroup>(form, "ChoixImage")->setItemIndex(0);
    EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerPhoto")->isActive());
    EXPECT_EQ(kvtest::shownText(form, "SizeString"), "00000");
}

TEST(ReportsPanel, AutoWithoutBytesSendsTheQslPictureAndSavesItWithoutThePassword) {
    // No stream is played, so the bytes-received LED stays dark.
    Receiver r(sim::defaultScenario(), settings(QString(), "0", "0"));
    auto& form = r.form();
    ASSERT_FALSE(kvtest::control<controls::PictureLed>(form, "LedBytesReceived")->isOn());
    // Index 2 with no bytes received falls back to source 1, the QSL picture of 341 by 192.
    kvtest::control<controls::RadioGroup>(form, "ChoixImage")->setItemIndex(2);
    // This switch makes the snapshot also write image.xml into the working folder.
    kvtest::control<controls::TzcLightOnOff>(form, "SavePictureXML")->setChecked(true);
    kvtest::reportsPanel(form)->btnSnapshotClick();
    EXPECT_EQ(kvtest::reportsPanel(form)->reportPictureSource(), 1);
    EXPECT_EQ(kvtest::reportsPanel(form)->reportPicture().size(), QSize(341, 192));
    QFile saved(r.dir.filePath("image.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray xml = saved.readAll();
    EXPECT_EQ(elementText(xml, "Format"), "16:9");
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(elementText(xml, "Data")), "JPEG").size(),
              QSize(341, 192));
    EXPECT_FALSE(xml.contains(kPassword));
}

TEST(ReportsPanel, FiveUnresolvablePicturePostsStopThePictures) {
    Receiver r(sim::defaultScenario(), settings(kvtest::UnresolvableHost(), "0", "0"));
    auto& form = r.form();
    // Pressed by hand, because these settings have web_switch=0.
    kvtest::control<controls::PictureButton>(form, "WebOnOffBtn")->setPressed(true);
    auto* source = kvtest::control<controls::RadioGroup>(form, "ChoixImage");
    source->setItemIndex(1);
    EXPECT_TRUE(kvtest::control<QTimer>(form, "TimerPhoto")->isActive());
    for (int post = 1; post <= 5; ++post) {
        kvtest::reportsPanel(form)->SendPOstPhoto("<VarionReport/>");
        // A generous bound: under the race checker on a loaded machine one failed post took
        // more than 10 s to come back.
        ASSERT_TRUE(
            r.runUntil([&] { return kvtest::reportsPanel(form)->webPostErrors() >= post; }, 60000));
        // The error count must equal post exactly, one error per failed post.
        ASSERT_EQ(kvtest::reportsPanel(form)->webPostErrors(), post);
        EXPECT_EQ(kvtest::shownText(form, "TxtErrorNumber"), "11001");
        // The source stays at 1 through the first four failures; the fifth switches it to 3 and
        // stops the picture timer.
        EXPECT_EQ(source->itemIndex(), post < 5 ? 1 : 3) << post;
    }
    EXPECT_FALSE(kvtest::control<QTimer>(form, "TimerPhoto")->isActive());
    EXPECT_EQ(kvtest::shownText(form, "NbWebErrTxt"), "5");
}

TEST(ReportsPanel, PhotosOfThePlayingStation) {
    const auto scenario = stationPlaying();
    NEED(scenario);
    Receiver r(*scenario, settings(QString(), "0", "0"));
    auto& form = r.form();
    // Waits until the graph has decoded a frame of the station.
    ASSERT_TRUE(r.runUntil(
        [&] { return !kvtest::playbackPanel(form)->playbackGraph()->lastFrame().isNull(); },
        20000));
    // A video height of 108 with format index 1 is expected to give a 192 by 108 photo, a 16:9
    // width for that height.
    form.findChild<frontpanel::ReadoutsPanel*>()->showVideoHeight("108");
    kvtest::control<controls::RadioGroup>(form, "RgFormat")->setItemIndex(1);
    kvtest::reportsPanel(form)->AskPhoto();
    // AskPhoto writes exactly one photoT*.JPG into the working folder.
    const QStringList photos = QDir(r.dir.path()).entryList({"photoT*.JPG"});
    ASSERT_EQ(photos.size(), 1);
    const QImage photo(r.dir.filePath(photos[0]), "JPEG");
    EXPECT_EQ(photo.size(), QSize(192, 108));

    // libVLC does not play here: its photo says so and writes nothing.
    kvtest::control<QCheckBox>(form, "VoirPhoto")->setChecked(true);
    // The picture panel opens just right of the tuner panel.
    const auto* pictures = kvtest::control(form, "PanelPhoto");
    EXPECT_FALSE(pictures->isHidden());
    // QRect::right() is the last pixel column, so the panel starts two pixels after the tuner
    // panel's right edge.
    EXPECT_EQ(pictures->x(), kvtest::control(form, "PanelCommandesTuner")->geometry().right() + 2);
    kvtest::reportsPanel(form)->AskVLCPhoto();
    EXPECT_EQ(kvtest::shownText(form, "is_playingTxt"), "No media");
    // The libVLC photo shows "No media" and leaves no png behind.
    EXPECT_TRUE(QDir(r.dir.path()).entryList({"photo_*.png"}).isEmpty());
}

// Quit and the window's close each end a receiver with everything running: the TS reader, the
// graph, the web report with its CSV log, the station listener and a recording. The exit stays
// within its three seconds, switches the LNB supply off and leaves a recording of whole blocks.
TEST(ReportsPanel, EveryWayOutEndsTheWholeReceiverOnceAndInTime) {
    const struct {
        const char* way;
        // Captureless lambdas convert to this plain function pointer, one per way out.
        void (*leave)(frontpanel::TfrmMain&);
    } ways[] = {
        {"Quit", [](frontpanel::TfrmMain& form) { kvtest::clickButton(form, "BtnQuitter"); }},
        {"window close", [](frontpanel::TfrmMain& form) { form.close(); }},
    };
    // A two-output board, whose input A the first preset feeds with 13 V.
    const sim::Scenario scenario = StartupRun::fromJson(R"({"board": {"model": "nox2",
        "nim": "5", "signals": [{"frequencyKhz": 1255000, "symbolRateKs": 250,
        "standard": "DVB-S2", "modcod": "QPSK 2/3", "cnDb": 8.0}]}})");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        kvtest::HttpTestServer server;
        // On top of web reporting, the settings switch on recording and UDP output, set preset 1
        // to 13 V and send UDP to the loopback address.
        Receiver r(scenario, settings(server.host(), "3", "1") +
                                 "record_switch=1\nudp_switch=1\n"
                                 "[FreqPresetButtons]\nFreq1LNBvoltage=13\n"
                                 "[UDP]\nTS_AddrUDP=127.0.0.1\n");
        auto& form = r.form();
        // Waits until the recording file is open, the server has a request and the CSV log is
        // open, so every part is running before the exit.
        ASSERT_TRUE(r.runUntil(
            [&] {
                return kvtest::tsReaderLink(form).recording().RecordFileOpen.load() &&
                       !server.requests().isEmpty() && kvtest::reportsPanel(form)->CsvLogOpen();
            },
            20000));
        ASSERT_TRUE(kvtest::tsReaderLink(form).tsReader() != nullptr);
        ASSERT_TRUE(kvtest::tsReaderLink(form).playerFeedState().GraphStarted.load());
        ASSERT_TRUE(kvtest::stationPanel(form).stationListener() != nullptr);
        // Both paths are read before the exit, while the recording and the reports panel are still
        // running.
        const QString recording = kvtest::tsReaderLink(form).recording().lastFilePath();
        const QString csv = r.dir.filePath(kvtest::reportsPanel(form)->csvLogName());
        const auto& engine = r.run.library.board(0).engine();
        // Checked before the exit, so the check after it compares against a supply known to be on.
        ASSERT_EQ(engine.highValue() & 0x90, 0x10) << "input A at 13 V";

        QElapsedTimer exiting;
        exiting.start();
        r.exited = true;
        way.leave(form);
        // Measured around the leave call itself, so the whole exit must finish inside it, within 3
        // s.
        EXPECT_LT(exiting.elapsed(), 3000);

        EXPECT_EQ(form.exitSequenceRuns(), 1);
        EXPECT_EQ(engine.highValue() & 0x90, 0x00) << "LNB supply and voltage of input A off";
        EXPECT_TRUE(form.startupState().UsbClosed);
        EXPECT_FALSE(form.link().receiverCore().i2c.ChannelAOpen);
        EXPECT_FALSE(form.link().receiverCore().i2c.ChannelBOpen);
        EXPECT_EQ(kvtest::tsReaderLink(form).tsReader(), nullptr);
        EXPECT_FALSE(kvtest::reportsPanel(form)->webReporting());
        EXPECT_EQ(kvtest::stationPanel(form).stationListener()->state(),
                  QAbstractSocket::UnconnectedState);
        // Exactly one "Recording stopped." line, even though the recording button is also
        // released.
        EXPECT_EQ(form.logLines().count("Recording stopped."), 1);
        EXPECT_FALSE(kvtest::tsReaderLink(form).recording().RecordFileOpen.load());
        EXPECT_FALSE(kvtest::control<controls::PictureButton>(form, "RecordOnOffBtn")->isPressed());
        const qint64 recorded = QFileInfo(recording).size();
        EXPECT_GT(recorded, 0);
        // The size must be a whole multiple of 1316 bytes, so the exit leaves no partial block.
        EXPECT_EQ(recorded % 1316, 0) << recorded;
        // The CSV log ends with the empty line of its close.
        EXPECT_FALSE(kvtest::reportsPanel(form)->CsvLogOpen());
        QFile log(csv);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        // The last record line end is followed by the empty line written when the log closes.
        EXPECT_TRUE(log.readAll().endsWith("\r\n\r\n"));

        // Nothing deferred or late runs the board again: no tick, no second sequence.
        const auto writes = r.run.library.board(0).countersA().writes;
        r.runFor(300);
        form.FormDestroy();
        EXPECT_EQ(r.run.library.board(0).countersA().writes, writes);
        EXPECT_EQ(form.exitSequenceRuns(), 1);
    }
}
