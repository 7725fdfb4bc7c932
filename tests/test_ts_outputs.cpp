#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <algorithm>
#include <optional>
#include <thread>

#include "frontpanel/tuning_panel.h"
#include "sim/sim_time.h"
#include "tests/startup_fixture.h"
#include "tests/unresolvable_host.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

using kvtest::StartupRun;

namespace {

// The default station with settings written beside the program, started in a temporary folder
// that is also the current folder (recordings land there).
struct OutputStation {
    explicit OutputStation(const QByteArray& settings,
                           const sim::Scenario& scenario = sim::defaultScenario())
        : previous(QDir::currentPath()),
          run(scenario, {}, kvtest::programIn(writeSettings(settings))) {
        QDir::setCurrent(dir.path());
        run.library.setTimeSource(time.source());
        run.form->FormCreate();
        run.form->FormShow();
        kvtest::settle(*run.form);
    }
    ~OutputStation() {
        run.form->btnExitClick();
        QDir::setCurrent(previous);
    }
    QString writeSettings(const QByteArray& settings) {
        QFile file(dir.filePath("kelvarioneConfig.ini"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate.
        file.write("[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n" + settings +
                   kvtest::kAutoStandard);
        return dir.path();
    }
    // Lets the simulated station lock and the stream run for about `ms` of its time.
    void run_for(int ms) {
        for (int t = 0; t < ms; t += 100) {
            time.advance(std::chrono::milliseconds(100));
            run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kvtest::tick(*run.form);
        }
    }
    frontpanel::TfrmMain& form() { return *run.form; }

    QTemporaryDir dir;
    QString previous;
    sim::ManualTime time;
    StartupRun run;
};

// The default station playing the stream ffmpeg made; empty when there is none.
std::optional<sim::Scenario> stationWithRealStream() {
    const QString file = QStringLiteral(KV_STREAM_DIR "/qo100-station.ts");
    if (!QFile::exists(file)) {
        return std::nullopt;
    }
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].transportStreams = {file.toStdString()};
    return scenario;
}

// ffprobe runs as a child process; ThreadSanitizer does not allow threads after a fork, so the
// checks with it are left to the other builds.
QString ffprobePath() {
#ifdef __SANITIZE_THREAD__
    return {};
#else
    return QStandardPaths::findExecutable("ffprobe");
#endif
}

// Plain sockets: the system proxy lookup would run on a thread of its own.
quint16 freePort() {
    QUdpSocket probe;
    probe.setProxy(QNetworkProxy::NoProxy);
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

TEST(TsOutputs, UdpOutputCarriesTheStationsStreamInWholeBlocks) {
    const quint16 port = freePort();
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, port));
    OutputStation s("[UDP]\nTS_AddrUDP=127.0.0.1\nTS_Port_auto_incremented=no\nTS_Port=" +
                    QByteArray::number(port) + "\n[buttons]\nudp_switch=1\n");
    auto& form = s.form();
    auto* udpSwitch = kvtest::control<controls::PictureButton>(form, "UDPOnOff");
    EXPECT_EQ(kvtest::shownText(form, "TS_IPTxt"), "127.0.0.1:" + QString::number(port));
    EXPECT_TRUE(udpSwitch->isPressed());
    EXPECT_TRUE(kvtest::tsReaderLink(form).udpOutputState().UdpOutputOn.load());

    s.run_for(1500);
    ASSERT_TRUE(receiver.waitForReadyRead(2000));
    int datagrams = 0;
    while (receiver.hasPendingDatagrams()) {
        QByteArray d(int(receiver.pendingDatagramSize()), '\0');
        receiver.readDatagram(d.data(), d.size());
        ASSERT_EQ(d.size(), 1316);
        for (int p = 0; p < 7; ++p) {
            ASSERT_EQ(std::uint8_t(d[p * 188]), 0x47) << "packet " << p;
        }
        ++datagrams;
    }
    EXPECT_GT(datagrams, 0);

    // Switched off: nothing more goes out.
    kvtest::streamOutputs(form)->UDPswitch();
    EXPECT_FALSE(udpSwitch->isPressed());
    s.run_for(300);
    // Drain what was on its way; a sender that never stops fails below.
    for (int i = 0; i < 10 && receiver.waitForReadyRead(200); ++i) {
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
        }
    }
    s.run_for(500);
    EXPECT_FALSE(receiver.waitForReadyRead(300));
}

// The reader hands the stream on by itself: while the window thread is held (a handler or a
// tick that does not return), every block still goes out, and nothing waits for the window.
// The window stops what plays the UDP output when the user switches it off, and only then.
TEST(TsOutputs, TheUdpSwitchTellsTheWindowWhenItGoesOff) {
    OutputStation s("[UDP]\nTS_AddrUDP=127.0.0.1\n[buttons]\nudp_switch=1\n");
    auto& form = s.form();
    auto* outputs = kvtest::streamOutputs(form);
    int offs = 0;
    QObject::connect(outputs, &frontpanel::StreamOutputsPanel::udpSwitchedOff, outputs,
                     [&offs] { ++offs; });
    const struct {
        bool on;
        int offs;
    } steps[] = {{false, 1}, {true, 1}, {false, 2}};
    for (const auto& step : steps) {
        outputs->UDPswitch();
        EXPECT_EQ(outputs->udpSwitchOn(), step.on);
        EXPECT_EQ(kvtest::pressed(form, "UDPOnOff"), step.on);
        EXPECT_EQ(kvtest::tsReaderLink(form).udpOutputState().UdpOutputOn.load(), step.on);
        EXPECT_EQ(offs, step.offs);
    }
}

TEST(TsOutputs, TheStreamGoesOutWhileTheWindowThreadIsHeld) {
    const quint16 port = freePort();
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, port));
    OutputStation s("[UDP]\nTS_AddrUDP=127.0.0.1\nTS_Port_auto_incremented=no\nTS_Port=" +
                    QByteArray::number(port) + "\n[buttons]\nudp_switch=1\n");
    auto& form = s.form();
    s.run_for(1500);
    ASSERT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
    for (int i = 0; i < 10 && receiver.waitForReadyRead(200); ++i) {
        while (receiver.hasPendingDatagrams()) {
            receiver.receiveDatagram();
        }
    }

    // From here the window thread (this one) is held in join(): no event, no tick, no mail
    // taken. Another thread moves the station on and waits for the reader, with a bound.
    const std::int64_t before = kvtest::tsReaderLink(form).readerState().TsTotalBytes.load();
    std::int64_t handedOn = 0;
    std::thread station([&] {
        sim::ChannelB& channel = s.run.library.board(0).channelB();
        for (int i = 0; i < 20; ++i) {
            s.time.advance(std::chrono::milliseconds(100));
            s.run.library.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 3000; ++i) {
            handedOn = kvtest::tsReaderLink(form).readerState().TsTotalBytes.load() - before;
            if (channel.queued() < 1316 && handedOn >= 10 * 1316) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    station.join();
    ASSERT_GE(handedOn, 10 * 1316) << "the reader stopped with the window thread";
    EXPECT_EQ(s.run.library.board(0).channelB().queued() / 1316, 0u);
    // Each of those blocks went out as a datagram.
    std::int64_t received = 0;
    for (int i = 0; i < 100 && received < handedOn; ++i) {
        while (receiver.hasPendingDatagrams()) {
            received += receiver.receiveDatagram().data().size();
        }
        if (received < handedOn) {
            receiver.waitForReadyRead(100);
        }
    }
    EXPECT_GE(received, handedOn);
}

TEST(TsOutputs, AnAddressThatCannotBeUsedLeavesTheOutputSilent) {
    const QString host = kvtest::UnresolvableHost();
    OutputStation s("[UDP]\nTS_AddrUDP=" + host.toLatin1() + "\n[buttons]\nudp_switch=1\n");
    EXPECT_EQ(kvtest::shownText(s.form(), "TS_IPTxt"), " **** NO UDP ****");
    // The reason on a line of its own, after the address line.
    const QStringList lines = s.form().logLines();
    const auto address = std::find_if(lines.begin(), lines.end(), [&](const QString& line) {
        return line.startsWith("UDP address : " + host + " port : ");
    });
    ASSERT_NE(address, lines.end());
    EXPECT_TRUE(address->endsWith(" using IP interface : " + s.form().settings().TsLocalIp))
        << address->toStdString();
    ASSERT_NE(address + 1, lines.end());
    EXPECT_EQ(*(address + 1), "no Socket, TS_UDP not working!");
}

TEST(TsOutputs, FfprobeFindsTheProgrammeInTheUdpOutput) {
    const auto scenario = stationWithRealStream();
    if (!scenario || ffprobePath().isEmpty()) {
        GTEST_SKIP() << "needs ffprobe and the generated stream";
    }
    const quint16 port = freePort();
    OutputStation s("[UDP]\nTS_AddrUDP=127.0.0.1\nTS_Port_auto_incremented=no\nTS_Port=" +
                        QByteArray::number(port) + "\n[buttons]\nudp_switch=1\n",
                    *scenario);
    QProcess probe;
    probe.start(ffprobePath(), {"-v", "error", "-show_entries",
                                "program=program_num,pmt_pid:program_tags=service_name:stream="
                                "codec_name,id",
                                "-of", "compact", QString("udp://127.0.0.1:%1").arg(port)});
    ASSERT_TRUE(probe.waitForStarted());
    for (int i = 0; i < 600 && probe.state() != QProcess::NotRunning; ++i) {
        s.run_for(100);
        probe.waitForFinished(10);
    }
    if (probe.state() != QProcess::NotRunning) {
        probe.kill();
        probe.waitForFinished();
        FAIL() << "ffprobe did not finish";
    }
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains("service_name=QO-100 Test")) << out.toStdString();
    EXPECT_TRUE(out.contains("codec_name=h264|id=0x100")) << out.toStdString();
    EXPECT_TRUE(out.contains("codec_name=mp2|id=0x101")) << out.toStdString();
}

TEST(TsOutputs, RecordingFromTheSettingsWritesWholeBlocksUntilStopped) {
    const auto scenario = stationWithRealStream();
    OutputStation s("[WebMonitoring]\nOM_ID=F4ABC/P\n[buttons]\nrecord_switch=1\n",
                    scenario.value_or(sim::defaultScenario()));
    auto& form = s.form();
    auto* recordLamp = kvtest::control<controls::PictureLed>(form, "LedRecord");
    EXPECT_TRUE(kvtest::control<controls::PictureButton>(form, "RecordOnOffBtn")->isPressed());
    EXPECT_TRUE(recordLamp->isOn());
    EXPECT_TRUE(s.run.logged("Recording ready to start  "));
    // Armed while no block arrives: no file yet.
    EXPECT_TRUE(QDir(s.dir.path()).entryList({"*.TS"}).isEmpty());

    s.run_for(1500);
    kvtest::streamOutputs(form)->RecordOnOffBtnDblClick();
    EXPECT_FALSE(recordLamp->isOn());
    EXPECT_TRUE(s.run.logged("Recording stopped."));
    s.run_for(300);
    while (kvtest::tsReaderLink(form).recording().RecordFileOpen.load()) {
        s.run_for(100);
    }
    const QStringList files = QDir(s.dir.path()).entryList({"*.TS"});
    ASSERT_EQ(files.size(), 1);
    // The slash of the call sign cannot make a folder.
    EXPECT_TRUE(files[0].startsWith("F4ABC_P_")) << files[0].toStdString();
    QFile file(s.dir.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 0);
    EXPECT_EQ(bytes.size() % 1316, 0);
    for (qsizetype p = 0; p < bytes.size(); p += 188) {
        ASSERT_EQ(std::uint8_t(bytes[p]), 0x47) << "packet at " << p;
    }
    // A recording of the real stream is a file players read without complaint.
    const QString ffprobe = ffprobePath();
    if (scenario && !ffprobe.isEmpty()) {
        QProcess probe;
        probe.start(ffprobe, {"-v", "error", "-show_programs", file.fileName()});
        ASSERT_TRUE(probe.waitForFinished(20000));
        const QByteArray errors = probe.readAllStandardError();
        EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    }
}

TEST(TsOutputs, AutoPidOffKeepsTheSettingsPrograms) {
    OutputStation s(
        "[PIDs]\nAutoPID=no\nNbProgramsIni=2\nProgram1=Relay@QO\nPIDVideo1=00033\n"
        "PIDaudio1=00036\nCodecVideo1=H264\nCodecAudio1=AAC\nProgram2=Second station\n");
    auto& form = s.form();
    auto* autoPid = kvtest::control<controls::PictureButton>(form, "AutoPIDbtn");
    auto* getInfo = kvtest::control<controls::TzGradBtn>(form, "GetInfoIni");
    auto* program1 = kvtest::control<controls::TzGradBtn>(form, "program1Btn");
    auto* program2 = kvtest::control<controls::TzGradBtn>(form, "program2Btn");
    auto* program3 = kvtest::control<controls::TzGradBtn>(form, "program3btn");
    EXPECT_FALSE(autoPid->isPressed());
    EXPECT_FALSE(kvtest::tsReaderLink(form).psiCaptureState().AutoPidArmed.load());
    EXPECT_TRUE(getInfo->isEnabled());
    EXPECT_EQ(program1->text(), "Relay");
    EXPECT_EQ(program2->text(), "Second sta");
    EXPECT_FALSE(program3->isEnabled());
    // The end colours tell the codec: H264 from the settings is green, the default Mpeg2 sky
    // blue, an unfilled button stays medium grey.
    EXPECT_EQ(program1->EndColor(), controls::tcolor(0x008000));
    EXPECT_EQ(program2->EndColor(), controls::tcolor(0xF0CAA6));
    EXPECT_EQ(program3->EndColor(), controls::kClMedGray);

    // The stream runs, but nothing is captured and the buttons stay.
    s.run_for(1500);
    EXPECT_EQ(kvtest::tsReaderLink(form).psiCaptureState().ring().AnalysisCount.load(), 0);
    EXPECT_EQ(program1->text(), "Relay");

    // The button arms the detection, which then finds the station's programme.
    autoPid->click();
    EXPECT_TRUE(autoPid->isPressed());
    EXPECT_FALSE(getInfo->isEnabled());
    for (int i = 0; i < 100 && autoPid->isPressed(); ++i) {
        s.run_for(100);
        form.findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
    }
    EXPECT_FALSE(autoPid->isPressed());
    EXPECT_EQ(program1->text(), "QO-100 Tes");
    EXPECT_EQ(program1->EndColor(), controls::tcolor(0xC0DCC0));  // H264 found
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskVideoPid")->text(), "00256");
    EXPECT_EQ(kvtest::shownText(form, "V_CodecTxt"), "V_H264");
    EXPECT_EQ(kvtest::shownText(form, "A_CodecTxt"), "MPA");
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecAudio")->itemIndex(), 0);
    EXPECT_TRUE(getInfo->isEnabled());
}

namespace {

// The colour a gradient button paints along its bottom, inside its two-pixel frame.
QColor bottomColour(QWidget* button) {
    const QImage face = button->grab().toImage();
    return face.pixelColor(face.width() / 2, face.height() - 3);
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

QColor entryColour(const QLineEdit* entry) {
    return entry->palette().color(QPalette::Base);
}

}  // namespace

TEST(TsOutputs, ProgramButtonsPidEntriesAndTheCaptureDump) {
    OutputStation s("");
    auto& form = s.form();
    auto* videoPid = kvtest::control<QLineEdit>(form, "mskVideoPid");
    auto* audioPid = kvtest::control<QLineEdit>(form, "mskAudioPid");
    auto* dump = kvtest::control<controls::TzcMemo>(form, "MemoBuffer");
    auto* dumpButton = kvtest::control<controls::TzGradBtn>(form, "VoirBufferDVBtableBtn");
    auto* program1 = kvtest::control<controls::TzGradBtn>(form, "program1Btn");
    auto* program2 = kvtest::control<controls::TzGradBtn>(form, "program2Btn");
    // Unfilled buttons are disabled and medium grey until something fills them.
    EXPECT_FALSE(program1->isEnabled());
    EXPECT_TRUE(near(bottomColour(program1), controls::kClMedGray));

    // With the debug panel shown, the selection of program 1 is logged in the main log.
    kvtest::debugPanel(form)->show();
    for (int i = 0; i < 100 && !program1->isEnabled(); ++i) {
        s.run_for(100);
        form.findChild<frontpanel::ProgramsPanel*>()->TmrAnalyseDVBTimer();
    }
    ASSERT_EQ(program1->text(), "QO-100 Tes");
    EXPECT_TRUE(form.logLines().contains("set Program1 click fait "));
    EXPECT_FALSE(kvtest::control<QPlainTextEdit>(form, "Memo2")
                     ->toPlainText()
                     .contains("set Program1 click fait"));
    // The codec's end colour is painted: H264 light green; the rest stay grey.
    EXPECT_TRUE(near(bottomColour(program1), controls::tcolor(0xC0DCC0)));
    EXPECT_TRUE(near(bottomColour(program2), controls::kClMedGray));

    // A button enabled by the selection but holding no program does nothing.
    ASSERT_TRUE(program2->isEnabled());
    const QString program = kvtest::shownText(form, "ProgramRcvTxt");
    const int video = kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load();
    program2->click();
    EXPECT_EQ(kvtest::shownText(form, "ProgramRcvTxt"), program);
    EXPECT_EQ(kvtest::shownText(form, "V_CodecTxt"), "V_H264");
    EXPECT_EQ(kvtest::control<controls::RadioGroup>(form, "ChoixCodecVideo")->itemIndex(), 1);
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), video);
    EXPECT_EQ(videoPid->text(), "00256");

    // An entry being edited turns grey; a PID taken from it restores the window colour, a text
    // that is no number leaves it grey.
    const QColor editing = controls::tcolor(0xC0C0C0);
    videoPid->setText("00300");
    audioPid->setText("abc");
    EXPECT_EQ(entryColour(videoPid), editing);
    EXPECT_EQ(entryColour(audioPid), editing);
    form.findChild<frontpanel::ProgramsPanel*>()->mskPidChange();
    EXPECT_EQ(entryColour(videoPid), QColor(Qt::white));
    EXPECT_EQ(entryColour(audioPid), editing);
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().SelectedVideoPid.load(), 300);

    // The debug button shows the capture packet by packet, the tables marked.
    ASSERT_GT(kvtest::tsReaderLink(form).psiCaptureState().ring().AnalysisCount.load(), 0);
    EXPECT_TRUE(dump->isHidden());
    dumpButton->click();
    EXPECT_FALSE(dump->isHidden());
    const QStringList lines = dump->toPlainText().split('\n');
    const auto expected =
        stream::VoirBufferDVBtable(kvtest::tsReaderLink(form).psiCaptureState().ring());
    ASSERT_EQ(std::size_t(lines.size()), expected.size());
    const qsizetype pat = lines.indexOf(">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
    ASSERT_GE(pat, 0);
    EXPECT_TRUE(lines[pat + 1].startsWith("$47 $40 $00 ")) << lines[pat + 1].left(40).toStdString();
    EXPECT_EQ(lines[pat + 1].size(), 188 * 4);
    EXPECT_TRUE(lines.contains("****************PMT"));
    // A second press shows the dump afresh, not twice.
    dumpButton->click();
    EXPECT_EQ(dump->toPlainText().split('\n').size(), lines.size());
}

TEST(TsOutputs, NimResetRemovesTheReaderAndRestartBringsItBackRunning) {
    OutputStation s("");
    auto& form = s.form();
    auto* stopCount = kvtest::control<controls::TzcCheckBox>(form, "StopPacketsCountChk");
    stopCount->setChecked(true);
    EXPECT_FALSE(kvtest::tsReaderLink(form).readerState().PidStatsOn.load());
    stopCount->setChecked(false);
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().PidStatsOn.load());

    form.findChild<frontpanel::NimStartup*>()->ResetNIMClick();
    EXPECT_EQ(kvtest::tsReaderLink(form).tsReader(), nullptr);
    kvtest::control<controls::TzGradBtn>(form, "RestartGetTSbtn")->click();
    ASSERT_NE(kvtest::tsReaderLink(form).tsReader(), nullptr);
    EXPECT_FALSE(kvtest::tsReaderLink(form).tsReader()->suspended());
    EXPECT_TRUE(kvtest::tsReaderLink(form).readerState().TsThreadRunning.load());
}

}  // namespace

namespace {

// Runs the station until the stream flows; false when it never does. The reader runs on its
// own thread, which a loaded machine may hold off for a while of wall time.
bool untilStreamFlows(OutputStation& s) {
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; kvtest::tsReaderLink(s.form()).readerState().TsTotalBytes.load() == 0 &&
                    (i < 50 || wall.elapsed() < 60'000);
         ++i) {
        s.run_for(100);
    }
    return kvtest::tsReaderLink(s.form()).readerState().TsTotalBytes.load() > 0;
}

// What a switch and a lamp show: the switch's face beside its caption, the lamp's middle.
QColor middleLeftColour(QWidget* button) {
    const QImage face = button->grab().toImage();
    return face.pixelColor(4, face.height() / 2);
}
QColor middleColour(QWidget* lamp) {
    const QImage face = lamp->grab().toImage();
    return face.pixelColor(face.width() / 2, face.height() / 2);
}
const QColor kLitOrange(0xFF, 0xA5, 0x00);
const QColor kUnlitOrange(0x80, 0x50, 0x00);

TEST(StreamFaults, AnUnpluggedBoardClosesTheRecordingWithWholeBlocks) {
    sim::Scenario scenario = stationWithRealStream().value_or(sim::defaultScenario());
    scenario.boards[0].unplugAfterSeconds = 1.0;
    OutputStation s("[buttons]\nrecord_switch=1\n", scenario);
    auto& form = s.form();
    ASSERT_TRUE(untilStreamFlows(s));
    EXPECT_TRUE(near(middleLeftColour(kvtest::control(form, "RecordOnOffBtn")), kLitOrange));
    EXPECT_EQ(form.logLines().filter("Recording stopped.").size(), 0);
    for (int i = 0; i < 30 && kvtest::tsReaderLink(form).recording().RecordArmed.load(); ++i) {
        s.run_for(100);
    }
    // The still-locked demodulator makes each tick resume the reader, which fails again at
    // once; between ticks the reader's report waits in the mail.
    for (int i = 0; i < 200 && kvtest::tsReaderLink(form).readerState().TsThreadRunning.load();
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kvtest::tsReaderLink(form).drainReaderMail();
    EXPECT_FALSE(kvtest::tsReaderLink(form).recording().RecordArmed.load());
    EXPECT_FALSE(kvtest::tsReaderLink(form).recording().RecordFileOpen.load());
    EXPECT_EQ(kvtest::control<controls::TzLed>(form, "zLedTSdataStatus")->LEDColor(),
              controls::lctRed);
    // The switch and its lamp show the recording off, as it is.
    auto* recordSwitch = kvtest::control<controls::PictureButton>(form, "RecordOnOffBtn");
    auto* recordLamp = kvtest::control<controls::PictureLed>(form, "LedRecord");
    EXPECT_FALSE(recordSwitch->isPressed());
    EXPECT_TRUE(near(middleLeftColour(recordSwitch), kUnlitOrange));
    const QColor lamp = middleColour(recordLamp);
    EXPECT_FALSE(lamp.green() > lamp.red() + 60) << qPrintable(lamp.name());
    EXPECT_EQ(form.logLines().filter("Recording stopped.").size(), 1);
    const QStringList files = QDir(s.dir.path()).entryList({"*.TS"});
    ASSERT_EQ(files.size(), 1);
    const qint64 size = QFileInfo(s.dir.filePath(files[0])).size();
    EXPECT_GT(size, 0);
    EXPECT_EQ(size % 1316, 0);
}

TEST(StreamFaults, TheReaderCopesWithWhatTheChannelDoes) {
    struct Case {
        const char* name;
        void (*fault)(sim::BoardSpec&);
        bool flows;
        bool shortReadsCounted;
    } const cases[] = {
        {"reads of 600 bytes are topped up", [](sim::BoardSpec& b) { b.shortReadMaxBytes = 600; },
         true, false},
        {"reads of 300 bytes are too short but add up to blocks",
         [](sim::BoardSpec& b) { b.shortReadMaxBytes = 300; }, true, true},
        {"a stream joined mid-packet is realigned",
         [](sim::BoardSpec& b) { b.misalignedStartBytes = 95; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Scenario scenario = sim::defaultScenario();
        c.fault(scenario.boards[0]);
        OutputStation s("", scenario);
        EXPECT_EQ(untilStreamFlows(s), c.flows);
        auto& ts = kvtest::tsReaderLink(s.form()).readerState();
        EXPECT_EQ(ts.TsShortReads.load() > 0, c.shortReadsCounted);
        EXPECT_EQ(ts.TsIncompleteChunks.load(), 0);
        if (c.flows) {
            EXPECT_EQ(ts.TsTotalBytes.load() % 1316, 0);
        }
    }
}

// Every 188 bytes from the start begin a packet; `what` names the bytes in a failure.
void expectWholePackets(const QByteArray& bytes, const char* what) {
    for (qsizetype at = 0; at + 188 <= bytes.size(); at += 188) {
        ASSERT_EQ(std::uint8_t(bytes[at]), 0x47) << what << " at byte " << at;
    }
}

TEST(StreamFaults, EveryNewLockIsRealignedBeforeTheRecordingAndTheUdpOutput) {
    const quint16 port = freePort();
    QUdpSocket receiver;
    receiver.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, port));
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].misalignedStartBytes = 95;
    OutputStation s("[UDP]\nTS_AddrUDP=127.0.0.1\nTS_Port_auto_incremented=no\nTS_Port=" +
                        QByteArray::number(port) + "\n[buttons]\nudp_switch=1\nrecord_switch=1\n",
                    scenario);
    auto& form = s.form();
    QByteArray sent;
    const auto takeDatagrams = [&] {
        while (receiver.hasPendingDatagrams()) {
            QByteArray d(int(receiver.pendingDatagramSize()), '\0');
            receiver.readDatagram(d.data(), d.size());
            ASSERT_EQ(d.size(), 1316);
            sent += d;
        }
    };
    const auto recordedBytes = [&] {
        const QStringList files = QDir(s.dir.path()).entryList({"*.TS"});
        return files.isEmpty() ? qint64(0) : QFileInfo(s.dir.filePath(files[0])).size();
    };
    ASSERT_TRUE(untilStreamFlows(s));
    // Retuned twice: each new lock starts with a packet's tail.
    for (int retune = 0; retune < 2; ++retune) {
        SCOPED_TRACE(retune);
        const qint64 before = recordedBytes();
        kvtest::control<frontpanel::TuningPanel>(form, "TuningPanel")->btnConfigureSRClick(1);
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; recordedBytes() < before + 20 * 1316 && (i < 50 || wall.elapsed() < 60'000);
             ++i) {
            s.run_for(100);
            takeDatagrams();
        }
        ASSERT_GE(recordedBytes(), before + 20 * 1316);
    }
    s.run_for(300);
    QCoreApplication::processEvents();
    takeDatagrams();
    expectWholePackets(sent, "UDP output");
    EXPECT_GT(sent.size(), 0);

    // Disarmed, the reader closes the file.
    kvtest::control<controls::PictureButton>(form, "RecordOnOffBtn")->click();
    for (int i = 0; i < 200 && kvtest::tsReaderLink(form).recording().RecordFileOpen.load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const QStringList files = QDir(s.dir.path()).entryList({"*.TS"});
    ASSERT_EQ(files.size(), 1);
    QFile file(s.dir.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray recorded = file.readAll();
    EXPECT_EQ(recorded.size() % 1316, 0);
    expectWholePackets(recorded, "recording");
}

TEST(StreamFaults, AStallWhileLockedIsLoggedWhenItStartsAndWhenItEnds) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].stallAfterSeconds = 1.0;
    scenario.boards[0].stallForSeconds = 5.0;
    OutputStation s("", scenario);
    auto& form = s.form();
    ASSERT_TRUE(untilStreamFlows(s));
    const QString stalled = QStringLiteral("TS stream stalled: no bytes while locked");
    const QString flows = QStringLiteral("TS stream flows again");
    const auto logged = [&](const QString& line) { return form.logLines().filter(line).size(); };
    EXPECT_EQ(logged(stalled), 0);
    s.run_for(7000);
    // The reader may lag the simulated clock on a busy machine.
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; logged(flows) == 0 && (i < 50 || wall.elapsed() < 60'000); ++i) {
        s.run_for(100);
    }
    EXPECT_EQ(logged(stalled), 1);
    ASSERT_EQ(logged(flows), 1);
    const QStringList lines = form.logLines();
    EXPECT_LT(lines.indexOf(stalled), lines.indexOf(flows));
}

TEST(StreamFaults, AStalledStreamIsTakenUpAgain) {
    sim::Scenario scenario = sim::defaultScenario();
    scenario.boards[0].stallAfterSeconds = 0.5;
    scenario.boards[0].stallForSeconds = 1.0;
    OutputStation s("", scenario);
    ASSERT_TRUE(untilStreamFlows(s));
    auto& ts = kvtest::tsReaderLink(s.form()).readerState();
    std::vector<std::int64_t> totals;
    for (int i = 0; i < 30; ++i) {
        s.run_for(100);
        totals.push_back(ts.TsTotalBytes.load());
    }
    // Somewhere the count stands still for most of a second, and it moves again afterwards.
    int longestStill = 0;
    int still = 0;
    std::size_t stillEnd = 0;
    for (std::size_t i = 1; i < totals.size(); ++i) {
        still = totals[i] == totals[i - 1] ? still + 1 : 0;
        if (still > longestStill) {
            longestStill = still;
            stillEnd = i;
        }
    }
    EXPECT_GE(longestStill, 7);
    // The reader thread may lag the simulated clock on a busy machine, so give it a bounded
    // while to show the stream moving again.
    bool movedAgain =
        std::any_of(totals.begin() + static_cast<std::ptrdiff_t>(stillEnd) + 1, totals.end(),
                    [&](std::int64_t v) { return v > totals[stillEnd]; });
    for (int i = 0; i < 50 && !movedAgain; ++i) {
        s.run_for(100);
        movedAgain = ts.TsTotalBytes.load() > totals[stillEnd];
    }
    EXPECT_TRUE(movedAgain);
}

}  // namespace

namespace {

TEST(TsStatistics, TheSharesFillOnceTheStreamRunsAndStopStatClearsThem) {
    const auto scenario = stationWithRealStream().value_or(sim::defaultScenario());
    OutputStation s("", scenario);
    auto& form = s.form();
    auto* videoShare = kvtest::control<QLabel>(form, "VideoPacketsPourcentMoyenTxt");
    auto* stopCount = kvtest::control<controls::TzcCheckBox>(form, "StopPacketsCountChk");
    ASSERT_TRUE(untilStreamFlows(s));
    const auto filled = [&] {
        const QString t = videoShare->text();
        return !t.isEmpty() && t != "--.-%";
    };
    for (int i = 0; i < 30 && !filled(); ++i) {
        s.run_for(100);
    }
    EXPECT_TRUE(form.findChild<frontpanel::TsStatisticsPanel*>()->tsStatistics().StatsStarted);
    EXPECT_TRUE(videoShare->text().endsWith("%"));
    EXPECT_NE(videoShare->text(), "--.-%");
    EXPECT_NE(kvtest::shownText(form, "VideoPacketsBitrateTxt"), "---- kb/s");
    const QString nullShare = kvtest::shownText(form, "NullPacketHappy");
    EXPECT_TRUE(nullShare == "K" || nullShare == "L");
    EXPECT_TRUE(kvtest::shownText(form, "TS_bitrateTxt").endsWith("kb/s"));

    stopCount->setChecked(true);
    s.run_for(100);
    EXPECT_FALSE(form.findChild<frontpanel::TsStatisticsPanel*>()->tsStatistics().StatsStarted);
    EXPECT_EQ(videoShare->text(), "--.-%");
    EXPECT_EQ(kvtest::shownText(form, "VideoPacketsBitrateTxt"), "---- kb/s");
    EXPECT_EQ(kvtest::shownText(form, "TS_bitrateTxt"), "-----kb/s");

    // The reset button starts the counting again and arms a new analysis.
    stopCount->setChecked(false);
    form.findChild<frontpanel::TsStatisticsPanel*>()->ResetPurcentBtnClick();
    EXPECT_EQ(kvtest::tsReaderLink(form).readerState().VideoPacketCount.load() < 1000, true);
    EXPECT_TRUE(kvtest::tsReaderLink(form).psiCaptureState().AutoPidArmed.load());
}

}  // namespace

namespace {

// Arming the detection tells the window, which shows the panel's caption on the video panel
// until a picture comes; disarming it tells nothing.
TEST(ProgramsPanel, ArmingTheDetectionPutsItsCaptionOnTheVideoPanel) {
    OutputStation s("[PIDs]\nAutoPID=no\n");
    auto& form = s.form();
    auto* const panel = form.findChild<frontpanel::ProgramsPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* const caption = kvtest::control<QLabel>(form, "pnlVideoCaption");
    caption->clear();
    const QImage empty = caption->grab().toImage();
    std::vector<QString> armed;
    QObject::connect(panel, &frontpanel::ProgramsPanel::detectionArmed,
                     [&](const QString& text) { armed.push_back(text); });
    ASSERT_FALSE(panel->autoPidArmed());

    panel->BasculeAutoPID();
    ASSERT_TRUE(panel->autoPidArmed());
    ASSERT_EQ(armed.size(), 1u);
    EXPECT_TRUE(armed[0] == "No Video or bad codec/PID" ||
                armed[0] == QString::fromUtf8("Pas de vidéo ou mauvais PID/codec"))
        << armed[0].toStdString();
    EXPECT_EQ(caption->text(), armed[0]);
    EXPECT_NE(caption->grab().toImage(), empty);
    EXPECT_TRUE(kvtest::tsReaderLink(form).psiCaptureState().AutoPidArmed.load());

    panel->BasculeAutoPID();
    EXPECT_FALSE(panel->autoPidArmed());
    EXPECT_EQ(armed.size(), 1u);
    EXPECT_FALSE(kvtest::tsReaderLink(form).psiCaptureState().AutoPidArmed.load());
}

// The reader's mail reaches the window in the order it always took: the analysis timer and a
// lost channel first, then the log lines, then the recording to follow, the error boxes last.
TEST(TsReaderLinkMail, ReachesTheWindowInItsOrder) {
    StartupRun run(sim::defaultScenario());
    auto* const reader = run.form->findChild<frontpanel::TsReaderLink*>();
    ASSERT_NE(reader, nullptr);
    const QString unplugged = QStringLiteral("no more USB device: the board was unplugged");
    QStringList seen;
    const auto note = [&](const char* what) {
        seen << QStringLiteral("%1 unplugged=%2 line=%3 box=%4")
                    .arg(QLatin1String(what))
                    .arg(run.logged(unplugged))
                    .arg(run.logged(QStringLiteral("reader line")))
                    .arg(run.boxes.texts.contains(QStringLiteral("reader box")));
    };
    QObject::connect(reader, &frontpanel::TsReaderLink::analysisTimerAsked,
                     [&](bool on) { note(on ? "timer on" : "timer off"); });
    QObject::connect(reader, &frontpanel::TsReaderLink::dataLost, [&] { note("lost"); });
    QObject::connect(reader, &frontpanel::TsReaderLink::recordingMayHaveChanged,
                     [&] { note("recording"); });

    reader->mailbox().showBox(QStringLiteral("reader box"));
    reader->mailbox().log(QStringLiteral("reader line"));
    reader->mailbox().channelFailed(d2xx::FT_IO_ERROR);
    reader->mailbox().askAnalyseTimer(true);
    reader->drainReaderMail();

    // The window answers the lost channel (this spy, connected after it, sees the answer)
    // before the reader's lines are logged.
    EXPECT_EQ(seen,
              (QStringList{"timer on unplugged=0 line=0 box=0", "lost unplugged=1 line=0 box=0",
                           "recording unplugged=1 line=1 box=0"}));
    const QStringList lines = run.form->logLines();
    EXPECT_LT(lines.indexOf(unplugged), lines.indexOf(QStringLiteral("reader line")));
    EXPECT_EQ(run.boxes.texts.count(QStringLiteral("reader box")), 1);

    // Mail is taken once: the next drain only has the recording followed.
    seen.clear();
    reader->mailbox().askAnalyseTimer(false);
    reader->drainReaderMail();
    EXPECT_EQ(seen, (QStringList{"timer off unplugged=1 line=1 box=1",
                                 "recording unplugged=1 line=1 box=1"}));
    EXPECT_EQ(run.boxes.texts.count(QStringLiteral("reader box")), 1);
}

}  // namespace
