// The program itself, run offscreen against scenario files: it must end by itself with the
// right box and exit status, and a signal must end it through its exit sequence.

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "frontpanel/exit_signals.h"
#include "tests/http_test_server.h"

namespace {

// Starts `copy` in `folder` on the simulated board of the folder's station.json, the board's
// calls traced into its trace.txt.
bool startOnStation(QProcess& program, const QString& folder, const QString& copy,
                    bool logToStderr) {
    const QDir dir(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD", "sim:" + dir.filePath("station.json"));
    environment.insert("KELVARIONE_SIM_TRACE", dir.filePath("trace.txt"));
    if (logToStderr) {
        environment.insert("KELVARIONE_LOG", "stderr");
    }
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(folder);
    program.start(copy, QStringList{});
    return program.waitForStarted();
}

struct ProgramCase {
    const char* scenario;
    const char* box;
};

class Program : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(Program, EndsWithItsBoxAndAFailureStatus) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD",
                       QString("sim:%1/%2").arg(KV_SCENARIO_DIR, GetParam().scenario));
    environment.insert("KELVARIONE_LOG", "stderr");
    program.setProcessEnvironment(environment);
    program.start(KV_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(program.waitForFinished(30'000)) << "the program did not end";
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(errors.contains(QString("message box: ") + GetParam().box)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString(70, 'x') + "\nDLL version: ")) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, Program,
    ::testing::Values(ProgramCase{"board-nox2.json", "NIM not detected, we quit"},
                      ProgramCase{"no-device.json", "No USB device"},
                      ProgramCase{"mpsse-silent.json", "I2C controler INIT FAILED"}),
    [](const auto& testInfo) { return std::to_string(testInfo.index); });

TEST(Program, MalformedScenarioStopsBeforeAnyBoard) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KELVARIONE_BOARD", "sim:/nonexistent/scenario.json");
    program.setProcessEnvironment(environment);
    program.start(KV_PROGRAM, QStringList{});
    ASSERT_TRUE(program.waitForFinished(30'000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        program.readAllStandardError().contains("/nonexistent/scenario.json: cannot be read"));
}

// A running receiver on a two-output board, tuned to the station with 13 V on input A, with its
// web report posting to a loopback server, its CSV log, its station listener and a recording
// going. The settings are read beside the executable, so it runs from a copy in a folder of its
// own, which is also its working folder (where the recording and the CSV log go).
struct RunningProgram {
    // With `logToStderr` the log comes on the standard error, which the test must then read.
    explicit RunningProgram(bool logToStderr = false) {
        const QString copy = dir.filePath("kelvarione");
        EXPECT_TRUE(QFile::copy(KV_PROGRAM, copy));
        // The QO-100 panel closed: the show applies symbol-rate preset 1, the station's rate; the
        // standard on "Auto", as the default DVB-S would not decode the DVB-S2 station.
        write("kelvarioneConfig.ini",
              "[FreqPresetButtons]\r\nFreq1LNBvoltage=13\r\n"
              "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n"
              "[modulation]\r\nDVBmode=AUTO\r\n"
              "[WebMonitoring]\r\nOM_ID=F1AB\r\nWebHost=" +
                  server.host().toLatin1() +
                  "\r\n[buttons]\r\nweb_switch=3\r\n"
                  "dsave_switch=1\r\nrecord_switch=1\r\n");
        write("station.json", R"({"board": {"model": "nox2", "nim": "5", "signals": [
            {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
             "modcod": "QPSK 2/3", "cnDb": 8.0}]}})");
        EXPECT_TRUE(startOnStation(program, dir.path(), copy, logToStderr));
    }
    void write(const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QStringList trace() {
        QFile file(dir.filePath("trace.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).split('\n')
                                              : QStringList();
    }
    // The station locked and its stream flows: the window's event loop runs.
    bool streaming() {
        for (int i = 0; i < 600 && program.state() == QProcess::Running; ++i) {
            if (trace().contains("B< 1316")) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // Besides the stream, a report posted and the recording written to.
    bool everythingRuns() {
        if (!streaming()) {
            return false;
        }
        for (int i = 0; i < 600 && program.state() == QProcess::Running; ++i) {
            if (!server.requests().isEmpty() && recordingBytes() > 0) {
                return true;
            }
            // The loopback server answers from this thread's events.
            QEventLoop wait;
            QTimer::singleShot(50, &wait, &QEventLoop::quit);
            wait.exec();
        }
        return false;
    }
    QFileInfoList filesLike(const QString& pattern) const {
        return QDir(dir.path()).entryInfoList({pattern}, QDir::Files);
    }
    qint64 recordingBytes() const {
        const QFileInfoList files = filesLike("F1AB_*.TS");
        return files.size() == 1 ? files[0].size() : -1;
    }
    // The values written to the high GPIO byte, in order.
    std::vector<int> highGpioWrites() {
        static const QRegularExpression write("^A> 82([0-9a-f]{2})[0-9a-f]{2}$");
        std::vector<int> values;
        for (const QString& line : trace()) {
            if (const auto match = write.match(line); match.hasMatch()) {
                values.push_back(match.captured(1).toInt(nullptr, 16));
            }
        }
        return values;
    }

    QTemporaryDir dir;
    kvtest::HttpTestServer server;
    QProcess program;
};

// Qt is not built for ThreadSanitizer, and the whole program run under it reports races inside
// Qt's own thread pool; these checks are left to the other builds.
#ifdef __SANITIZE_THREAD__
#define KV_SKIP_UNDER_TSAN() GTEST_SKIP() << "the whole program under ThreadSanitizer"
#else
#define KV_SKIP_UNDER_TSAN() (void)0
#endif

// The station's MPSSE engine falls silent a second after the TS lock: the window is not held,
// the loss is logged, and a SIGTERM still runs the exit sequence in time.
TEST(ProgramBoardLost, ASilentChannelAStillLetsASignalEndTheProgram) {
    KV_SKIP_UNDER_TSAN();
    QTemporaryDir dir;
    const QString copy = dir.filePath("kelvarione");
    ASSERT_TRUE(QFile::copy(KV_PROGRAM, copy));
    auto write = [&](const char* name, const QByteArray& text) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write("kelvarioneConfig.ini",
          "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n[modulation]\r\nDVBmode=AUTO\r\n");
    write("station.json", R"({"board": {"model": "nox2", "nim": "5", "signals": [
        {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
         "modcod": "QPSK 2/3", "cnDb": 8.0}],
        "faults": [{"kind": "mpsseSilent", "afterLockSeconds": 1}]}})");
    QProcess program;
    ASSERT_TRUE(startOnStation(program, dir.path(), copy, true));

    QString errors;
    for (int i = 0; i < 600 && program.state() == QProcess::Running &&
                    !errors.contains("I2C channel A does not answer");
         ++i) {
        program.waitForReadyRead(100);
        errors += QString::fromLocal8Bit(program.readAllStandardError());
    }
    ASSERT_TRUE(errors.contains("I2C channel A does not answer")) << errors.toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // The program's own deadline ends it three seconds after the signal, with another status
    // than 0; this wait only bounds a test on a loaded machine, where the end is seen late.
    ASSERT_TRUE(program.waitForFinished(30'000)) << "still running";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The exit sequence ran to its end: both channels purged and closed.
    QFile traceFile(dir.filePath("trace.txt"));
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
    QStringList trace = QString::fromLatin1(traceFile.readAll()).split('\n');
    if (!trace.isEmpty() && trace.back().isEmpty()) {
        trace.removeLast();
    }
    const QStringList ending = {"A= Purge 1", "B= Purge 1", "A= Purge 2",
                                "B= Purge 2", "A= Close",   "B= Close"};
    ASSERT_GE(trace.size(), ending.size());
    EXPECT_EQ(trace.mid(trace.size() - ending.size()), ending);
}

class ProgramSignal : public ::testing::TestWithParam<int> {};

TEST_P(ProgramSignal, RunsTheExitSequenceAndEnds) {
    KV_SKIP_UNDER_TSAN();
    RunningProgram run;
    ASSERT_TRUE(run.everythingRuns()) << run.program.readAllStandardError().toStdString();
    const auto before = run.highGpioWrites();
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back() & 0x90, 0x10) << "input A at 13 V";

    QElapsedTimer exiting;
    exiting.start();
    ::kill(static_cast<pid_t>(run.program.processId()), GetParam());
    // The program's own deadline ends it three seconds after the signal; this wait only bounds
    // a test on a loaded machine, where this process may see the end late.
    ASSERT_TRUE(run.program.waitForFinished(30'000)) << "still running";
    EXPECT_LT(exiting.elapsed(), 10'000);
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    // 0, not 128 + the signal: the exit sequence ended the program, not its deadline.
    EXPECT_EQ(run.program.exitCode(), 0);
    // The recording holds whole blocks, and the CSV log ends with the empty line of its close.
    const qint64 recorded = run.recordingBytes();
    EXPECT_GT(recorded, 0);
    EXPECT_EQ(recorded % 1316, 0) << recorded;
    const QFileInfoList logs = run.filesLike("F1AB_VarionData_*.txt");
    ASSERT_EQ(logs.size(), 1);
    QFile csv(logs[0].filePath());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().endsWith("\r\n\r\n"));

    // Indicators off (active low), the LNB supply of input A off, then the NIM reset pulse.
    const auto after = run.highGpioWrites();
    ASSERT_GE(after.size(), before.size() + 4);
    const std::vector<int> tail(after.end() - 4, after.end());
    EXPECT_EQ(tail[0] & 0xF0, 0x70);
    EXPECT_EQ(tail[1] & 0xF0, 0x60);
    EXPECT_EQ(tail[2], 0x6E);
    EXPECT_EQ(tail[3], 0x6F);
    // Both channels purged and closed, last and once.
    QStringList trace = run.trace();
    if (!trace.isEmpty() && trace.back().isEmpty()) {
        trace.removeLast();
    }
    const QStringList ending = {"A= Purge 1", "B= Purge 1", "A= Purge 2",
                                "B= Purge 2", "A= Close",   "B= Close"};
    ASSERT_GE(trace.size(), ending.size());
    EXPECT_EQ(trace.mid(trace.size() - ending.size()), ending) << trace.join('\n').toStdString();
    EXPECT_EQ(trace.count("B= Close"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param == SIGTERM ? "Term" : "Int");
                         });

// A signal while the start-up runs stops it at its next step and runs the exit sequence: the
// settings load does not run on to its end first.
TEST(ProgramSignal, DuringTheStartUpStopsItAndRunsTheExitSequence) {
    KV_SKIP_UNDER_TSAN();
    RunningProgram run(true);
    QByteArray log;
    // Logged right before the start-up's 200 ms wait ahead of the I2C set-up; the settings
    // load comes later.
    while (!log.contains("I2C initialisation") && run.program.state() == QProcess::Running) {
        run.program.waitForReadyRead(100);
        log += run.program.readAllStandardError();
    }
    ASSERT_TRUE(log.contains("I2C initialisation")) << log.toStdString();
    ::kill(static_cast<pid_t>(run.program.processId()), SIGTERM);
    // The program's own deadline ends it within three seconds in any case.
    ASSERT_TRUE(run.program.waitForFinished(30'000));
    log += run.program.readAllStandardError();
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.program.exitCode(), 0) << "the exit sequence did not end the program";
    // Neither the settings load nor the first tuning ran.
    EXPECT_FALSE(log.contains("CNRmini_12")) << log.toStdString();
    EXPECT_FALSE(log.contains("Config_Messages")) << log.toStdString();
    QStringList trace = run.trace();
    if (!trace.isEmpty() && trace.back().isEmpty()) {
        trace.removeLast();
    }
    const QStringList ending = {"A= Purge 1", "B= Purge 1", "A= Purge 2",
                                "B= Purge 2", "A= Close",   "B= Close"};
    ASSERT_GE(trace.size(), ending.size());
    EXPECT_EQ(trace.mid(trace.size() - ending.size()), ending) << trace.join('\n').toStdString();
}

// Whether the process has its handler for `signo` in place (the caught-signals mask of
// /proc/PID/status).
bool catches(qint64 pid, int signo) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signo - 1)) & 1) != 0;
        }
    }
    return false;
}

// A SIGTERM at any point of the start-up, from the moment main has its handlers, ends the
// program through the exit sequence with status 0: channels that were opened are purged and
// closed last. The board answers slowly (2 ms round trips), so the start-up's steps between
// two looks at the signal take seconds, and a thread of the test keeps a core busy meanwhile.
TEST(ProgramSignal, AtAnyPointOfTheStartUpRunsTheExitSequence) {
    KV_SKIP_UNDER_TSAN();
    std::atomic<bool> loaded{true};
    std::thread busy([&] {
        while (loaded.load(std::memory_order_relaxed)) {
        }
    });
    struct Point {
        const char* name;
        const char* logged;  // sent once this line is on the log (none: at the handlers)
    };
    const Point points[] = {
        {"handlers in place", nullptr},
        {"library checked", "DLL version"},
        {"devices counted", "we have found"},
        {"I2C master starting", "I2C initialisation"},
        {"NIM detection", "NIM and Demodulator detection"},
        {"synthesizer detection", "Synthesizer detection"},
        {"settings loaded", "CNRmini_78"},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        QTemporaryDir dir;
        const QString copy = dir.filePath("kelvarione");
        ASSERT_TRUE(QFile::copy(KV_PROGRAM, copy));
        auto write = [&](const char* name, const QByteArray& text) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write("kelvarioneConfig.ini", "[QO100controlPanel]\r\nQO100PanelOnOff=0\r\n");
        write("station.json", R"({"board": {"model": "nox2", "nim": "5", "roundTripMicros": 2000,
            "signals": [{"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
             "modcod": "QPSK 2/3", "cnDb": 8.0}]}})");
        QProcess program;
        ASSERT_TRUE(startOnStation(program, dir.path(), copy, true));
        QElapsedTimer waited;
        waited.start();
        while (!catches(program.processId(), SIGTERM) && waited.elapsed() < 60'000) {
            QThread::usleep(200);
        }
        ASSERT_TRUE(catches(program.processId(), SIGTERM));
        QByteArray log;
        if (point.logged != nullptr) {
            while (!log.contains(point.logged) && program.state() == QProcess::Running) {
                program.waitForReadyRead(20);
                log += program.readAllStandardError();
            }
            ASSERT_TRUE(log.contains(point.logged)) << log.toStdString();
        }
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60'000)) << "still running";
        log += program.readAllStandardError();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << "the exit sequence did not end the program\n"
                                         << log.toStdString();
        QFile traceFile(dir.filePath("trace.txt"));
        QStringList trace;
        if (traceFile.open(QIODevice::ReadOnly)) {
            trace = QString::fromLatin1(traceFile.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        // Channels the start-up opened are purged and closed last, once.
        if (!trace.isEmpty()) {
            const QStringList ending = {"A= Purge 1", "B= Purge 1", "A= Purge 2",
                                        "B= Purge 2", "A= Close",   "B= Close"};
            ASSERT_GE(trace.size(), ending.size());
            EXPECT_EQ(trace.mid(trace.size() - ending.size()).join('|').toStdString(),
                      ending.join('|').toStdString());
            EXPECT_EQ(trace.count("B= Close"), 1);
        }
    }
    loaded = false;
    busy.join();
}

// The exit's deadline is the process's alarm: it ends the process three seconds on, however
// stuck the window thread is (here it never comes back), with the status the exit had reached.
// A signal taken by the window's loop starts it; one during the start-up leaves it to the exit
// the start-up then begins, which gets the whole bound.
TEST(ExitDeadline, EndsTheProcessWhileTheWindowThreadIsStuck) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool windowLoop;
        bool signal;
        bool exitBegins;
        bool sequenceDone;
        int status;
    };
    const Case cases[] = {
        {"a signal", true, true, false, false, 128 + SIGTERM},
        {"Quit", true, false, true, false, 1},
        {"a signal, the exit sequence done", true, true, false, true, 0},
        {"a signal during the start-up, its exit stuck", false, true, true, false, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                frontpanel::catchExitSignals();
                QWidget window;
                if (c.windowLoop) {
                    frontpanel::closeOnExitSignal(window);
                }
                if (c.signal) {
                    ::raise(SIGTERM);
                }
                if (c.exitBegins) {
                    frontpanel::startExitDeadline();
                }
                if (c.sequenceDone) {
                    frontpanel::exitSequenceDone(0);
                }
                for (;;) {
                    QThread::sleep(1);
                }
            },
            ::testing::ExitedWithCode(c.status), "");
    }
}

TEST(ProgramSignal, ASecondSignalDuringTheExitEndsItAtOnce) {
    KV_SKIP_UNDER_TSAN();
    RunningProgram run;
    ASSERT_TRUE(run.streaming());
    // Two different signals: the second cannot merge with the first while it is pending.
    const auto pid = static_cast<pid_t>(run.program.processId());
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGINT);
    ASSERT_TRUE(run.program.waitForFinished(30'000));
    EXPECT_EQ(run.program.exitStatus(), QProcess::NormalExit);
    // The handler of the later one ends the process before the exit sequence has run.
    EXPECT_TRUE(run.program.exitCode() == 128 + SIGINT || run.program.exitCode() == 128 + SIGTERM)
        << run.program.exitCode();
    EXPECT_FALSE(run.trace().contains("A= Close"));
}

}  // namespace
