// The web report thread against a real HTTP server on loopback: the posts, their failures and
// error numbers, the "host not found" rule, the CSV log and "test.xml", and bounded stops.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <optional>
#include <thread>

#include "net/http_post.h"
#include "net/web_thread.h"
#include "tests/http_test_server.h"
#include "tests/qt_print.h"
#include "tests/unresolvable_host.h"

using net::PostResult;
using net::TWebThread;
using net::WebSample;

namespace {

// A distinctive password, so request bodies, raw received bytes and saved files can be searched
// for it.
const char kPassword[] = "pa55-Word";

// Runs the main thread's events in 20 ms slices, because the thread reaches the window's hooks
// through that thread's queue. done() is asked once more at the end, so a condition met right at
// the limit still counts.
bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The window's side of the thread: the sample it copies and what it was shown.
struct Window {
    // Only the fields the reports and the CSV log need are filled; the flags choose posting, CSV
    // logging and the test.xml copy.
    explicit Window(bool webOn, bool saveOn, bool saveXml = false) {
        sample.WebOn = webOn;
        sample.SaveOn = saveOn;
        sample.SaveXmlData = saveXml;
        sample.ReportVersion = "101p";
        sample.OM_ID = "F1ABC";
        sample.ForumPassword = kPassword;
        sample.freqtxt = "01255000";
        sample.fecValTxt = "QPSK  2/3";
    }

    // Every hook captures this, so the Window must outlive the thread; the tests declare the
    // thread after it, so the thread is destroyed first. A host that WebServiceUrl rejects gives
    // the thread no address.
    std::unique_ptr<TWebThread> start(const QString& host, int cycleMs = 400,
                                      int postTimeoutMs = net::kPostTimeoutMs) {
        TWebThread::Hooks hooks;
        hooks.CopyFormValues = [this] {
            // Counting copies shows whether the thread's request for the form values was ever
            // served.
            ++copies;
            return sample;
        };
        hooks.ShowPostResult = [this](const PostResult& result) { results.push_back(result); };
        hooks.Failed = [this](const QString& reason) { failures << reason; };
        return std::make_unique<TWebThread>(&object, std::move(hooks), net::WebServiceUrl(host),
                                            csv, errors, folder.path(), cycleMs, postTimeoutMs);
    }

    QObject object;
    WebSample sample;
    net::CsvLog csv;
    // Atomic, because the thread adds to it while the test reads it.
    std::atomic<std::uint16_t> errors{0};
    QTemporaryDir folder;
    int copies = 0;
    std::vector<PostResult> results;
    QStringList failures;
};

// Counts CR LF pairs, i.e. finished CSV lines; a file that can't be opened counts 0.
int linesIn(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? static_cast<int>(file.readAll().count("\r\n")) : 0;
}

// The port is closed again before use, so a connection to it is refused. It is returned without a
// scheme, so WebServiceUrl will use https.
QString unusedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

}  // namespace

// server.host() must carry an explicit http scheme here: a bare host:port would go over TLS, as
// the last WebThread test shows.
TEST(WebThread, PostsTheReportEvery400msToTheServicePath) {
    kvtest::HttpTestServer server;
    Window window(true, false);
    auto thread = window.start(server.host());
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() >= 4; }, 8000));
    ASSERT_TRUE(pumpUntil([&] { return window.results.size() >= 3; }, 10000));
    thread->stop();

    const auto& requests = server.requests();
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const auto& request = requests[i];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/revarion-ihm/revarion-set.php");
        EXPECT_EQ(request.contentType, "multipart/form-data");
        QXmlStreamReader xml(request.body);
        xml.readNextStartElement();
        EXPECT_EQ(xml.name().toString(), "VarionReport");
        while (!xml.atEnd()) {
            xml.readNext();
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        // The service is the only place the password goes.
        EXPECT_TRUE(request.body.contains(kPassword));
        // 380 rather than 400 leaves room for timer and scheduling slack.
        if (i > 0) {
            // The cycle sleeps 400 ms after each post's answer.
            EXPECT_GE(request.arrivedMs - requests[i - 1].arrivedMs, 380);
        }
    }
    const PostResult& shown = window.results.front();
    // The shown size is the byte count of the posted body.
    EXPECT_EQ(shown.sizeTxt, QString::number(requests.front().body.size()));
    EXPECT_EQ(shown.NbErrTxt, "0");
    EXPECT_EQ(shown.NumErrTxt, TWebThread::kInitialErrorNumber);
    EXPECT_EQ(window.errors.load(), 0);
}

// A 50 ms cycle. A refused connection shows 10061; the count rises by one per failure and never
// switches reporting off.
TEST(WebThread, ARefusedConnectionCountsAnErrorWithItsNumber) {
    Window window(true, false);
    auto thread = window.start(unusedLoopbackPort(), 50);
    ASSERT_TRUE(pumpUntil([&] { return window.results.size() >= 2; }, 8000));
    thread->stop();
    EXPECT_EQ(window.results[0].NbErrTxt, "1");
    EXPECT_EQ(window.results[0].NumErrTxt, "10061");
    EXPECT_EQ(window.results[1].NbErrTxt, "2");
    EXPECT_FALSE(window.results[1].switchWebOff);
    EXPECT_GE(window.errors.load(), 2);
}

// An unresolvable host shows 11001 each time, and only the fifth such result asks to switch web
// reporting off.
TEST(WebThread, TheFifthHostNotFoundSwitchesWebReportingOff) {
    Window window(true, false);
    auto thread = window.start(kvtest::UnresolvableHost(), 20);
    ASSERT_TRUE(pumpUntil([&] { return window.results.size() >= 5; }, 30000));
    thread->stop();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window.results[i].NumErrTxt, "11001") << i;
        EXPECT_EQ(window.results[i].switchWebOff, i == 4) << i;
    }
}

// The silent server accepts connections but never answers, so the default post time-out ends the
// first post as 10060.
TEST(WebThread, AServerThatNeverAnswersTimesOutAndNeverHoldsTheStop) {
    kvtest::HttpTestServer silent(true);
    Window window(true, false);
    auto thread = window.start(silent.host(), 20);
    // The post times out after five seconds and counts as a failure.
    ASSERT_TRUE(pumpUntil([&] { return !window.results.empty(); }, 12000));
    EXPECT_EQ(window.results[0].NumErrTxt, "10060");
    EXPECT_EQ(window.results[0].NbErrTxt, "1");
    // Stopping in the middle of the next post waits for neither the server nor the time-out.
    ASSERT_TRUE(pumpUntil([&] { return silent.requests().size() >= 2; }, 20000));
    QElapsedTimer stopping;
    stopping.start();
    thread->stop();
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(window.results.size(), 1u);
}

// Both posting and saving are on. The test thread sleeps without pumping events, so the thread's
// request for the form values stays queued; stop must still return within 2 s, and no copy is
// made.
TEST(WebThread, StoppingWhileTheThreadWaitsForTheWindowDoesNotDeadlock) {
    Window window(true, true);
    auto thread = window.start(unusedLoopbackPort(), 10);
    // The window thread is busy: the thread's copy request waits in its queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QElapsedTimer stopping;
    stopping.start();
    thread->stop();
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_EQ(window.copies, 0);
    // The request left behind runs harmlessly.
    QCoreApplication::processEvents();
}

// Posting is off and saving is on with the XML copy. The comma in OM_ID forces a quoted CSV field.
TEST(WebThread, SavingWritesCsvLinesAndTestXmlWithoutThePasswordAndPostsNothing) {
    kvtest::HttpTestServer server;
    Window window(false, true, true);
    window.sample.OM_ID = "F1,AB";
    const QString csvPath = window.folder.filePath("log.txt");
    ASSERT_TRUE(window.csv.open(csvPath));
    auto thread = window.start(server.host(), 30);
    ASSERT_TRUE(pumpUntil([&] { return window.copies >= 3; }, 8000));
    thread->stop();
    window.csv.close();

    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    EXPECT_FALSE(text.contains(kPassword));
    // Splitting on '\n' leaves each line's '\r' at its end.
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("\"F1,AB\","));
    EXPECT_TRUE(lines[0].endsWith("\r"));
    // Closing the log leaves an empty line.
    EXPECT_TRUE(text.endsWith("\r\n\r\n"));

    QFile xml(window.folder.filePath("test.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray saved = xml.readAll();
    // Either empty-element form is accepted; what counts is that the password text is absent.
    EXPECT_TRUE(saved.contains("<ForumPassword></ForumPassword>") ||
                saved.contains("<ForumPassword/>"));
    EXPECT_FALSE(saved.contains(kPassword));

    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(window.results.empty());
    EXPECT_TRUE(window.failures.isEmpty());
}

// A server that answers a byte a second holds its post, not the CSV log: the lines keep coming
// at the cycle's pace, and no second post piles up behind the first.
TEST(WebThread, TheCsvLogKeepsItsPaceWhileAPostHangs) {
    kvtest::HttpTestServer trickling(kvtest::HttpTestServer::Answer::OneBytePerSecond);
    Window window(true, true);
    const QString csvPath = window.folder.filePath("log.txt");
    ASSERT_TRUE(window.csv.open(csvPath));
    // The answer takes 40 s; the post is let wait longer than that.
    auto thread = window.start(trickling.host(), 50, 120000);
    ASSERT_TRUE(pumpUntil([&] { return !trickling.requests().isEmpty(); }, 10000));
    const int before = linesIn(csvPath);
    // Ten more lines while the single post is still open show the log doesn't wait on it.
    EXPECT_TRUE(pumpUntil([&] { return linesIn(csvPath) >= before + 10; }, 20000));
    EXPECT_EQ(trickling.requests().size(), 1);
    EXPECT_TRUE(window.results.empty());
    // The stop drops the post and closes its connection.
    thread->stop();
    EXPECT_TRUE(pumpUntil([&] { return trickling.openConnections() == 0; }, 10000));
    window.csv.close();
}

// Every write to /dev/full fails, so the first CSV line makes the thread report through Failed,
// naming the log, and end by itself, which wait(2000) confirms. An empty host gives no address, so
// only the log is at work.
TEST(WebThread, ALogThatCannotBeWrittenEndsTheThreadAndSaysWhy) {
    if (!QFile::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    Window window(false, true);
    ASSERT_TRUE(window.csv.open("/dev/full"));
    auto thread = window.start(QString(), 10);
    ASSERT_TRUE(pumpUntil([&] { return !window.failures.isEmpty(); }, 20000));
    EXPECT_TRUE(window.failures[0].contains("CSV log")) << window.failures[0].toStdString();
    EXPECT_TRUE(thread->wait(2000));
    window.csv.close();
}

// Without a scheme the post goes over TLS; a plain server can't complete the handshake. Its raw
// received bytes are checked, not just parsed requests, to show neither the password nor the
// report reached it.
TEST(WebThread, AWebHostWithoutSchemeNeverSendsThePasswordInTheClear) {
    kvtest::HttpTestServer plain;
    Window window(true, false);
    auto thread = window.start(QStringLiteral("127.0.0.1:%1").arg(plain.port()), 50);
    ASSERT_TRUE(pumpUntil([&] { return window.results.size() >= 2; }, 20000));
    thread->stop();
    // TLS to a plain server fails: counted, and nothing readable reached it.
    EXPECT_EQ(window.results[0].NbErrTxt, "1");
    EXPECT_TRUE(plain.requests().isEmpty());
    EXPECT_FALSE(plain.received().contains(kPassword));
    EXPECT_FALSE(plain.received().contains("VarionReport"));
}

// The report carries the password: a redirect may lead only back to where it was posted.
TEST(WebReportPost, ARedirectIsFollowedWithTheBodyOnlyToTheSameOrigin) {
    kvtest::HttpTestServer first;
    kvtest::HttpTestServer elsewhere;
    const QByteArray path = "/revarion-ihm/revarion-set.php";
    const QByteArray firstPort = QByteArray::number(first.port());
    const struct {
        const char* name;
        QByteArray location;
        bool followed;
    } cases[] = {
        {"same origin", "http://127.0.0.1:" + firstPort + "/moved.php", true},
        {"another port", "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/moved.php",
         false},
        {"another host", "http://localhost:" + firstPort + "/moved.php", false},
        {"another scheme", "https://127.0.0.1:" + firstPort + "/moved.php", false},
    };

    const QUrl url = *net::WebServiceUrl(first.host());
    const QByteArray body =
        QByteArray("<VarionReport><ForumPassword>") + kPassword + "</ForumPassword></VarionReport>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.redirect(path, c.location);
        const qsizetype before = first.requests().size();
        const QByteArray elsewhereBefore = elsewhere.received();
        const net::PostOutcome outcome = net::PostAndWait(url, body, [] { return false; });
        const auto& requests = first.requests();
        ASSERT_GE(requests.size(), before + 1);
        EXPECT_EQ(requests[before].path, path);
        EXPECT_EQ(outcome.ok, c.followed) << outcome.failure.toStdString();
        if (c.followed) {
            ASSERT_EQ(requests.size(), before + 2);
            EXPECT_EQ(requests[before + 1].path, "/moved.php");
            EXPECT_EQ(requests[before + 1].body, body);
        } else {
            EXPECT_EQ(requests.size(), before + 1);
            EXPECT_FALSE(outcome.failure.isEmpty());
        }
        EXPECT_EQ(elsewhere.received(), elsewhereBefore);
    }
    EXPECT_FALSE(elsewhere.received().contains(kPassword));
}

// A same-origin redirect on a kept-alive connection, many times over: each report reaches the
// moved address once, the 307/308 ones with their body, and each counts as sent.
TEST(WebReportPost, EveryReportRedirectedOnAKeptAliveConnectionIsSentOnce) {
    // 307 and 308 repeat the POST with its body; 302 and 303 turn into a GET with no body. Fifty
    // posts to one server run over a kept-alive connection, and each must add exactly two
    // requests: the original and the moved one.
    const struct {
        const char* status;
        QByteArray method;
        bool withBody;
    } cases[] = {
        {"307 Temporary Redirect", "POST", true},
        {"308 Permanent Redirect", "POST", true},
        {"303 See Other", "GET", false},
        {"302 Found", "GET", false},
    };
    const QByteArray path = "/revarion-ihm/revarion-set.php";
    const QByteArray body =
        QByteArray("<VarionReport><ForumPassword>") + kPassword + "</ForumPassword></VarionReport>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        kvtest::HttpTestServer server;
        // The location is absolute, built from the server's own host, so it is the same origin.
        server.redirect(path, server.host().toUtf8() + "/moved.php", c.status);
        const QUrl url = *net::WebServiceUrl(server.host());
        for (int post = 0; post < 50; ++post) {
            SCOPED_TRACE(post);

            const net::PostOutcome outcome = net::PostAndWait(url, body, [] { return false; });
            EXPECT_TRUE(outcome.ok) << outcome.failure.toStdString();
            const auto& requests = server.requests();
            ASSERT_EQ(requests.size(), 2 * (post + 1));
            EXPECT_EQ(requests[2 * post].path, path);
            EXPECT_EQ(requests[2 * post + 1].path, "/moved.php");
            EXPECT_EQ(requests[2 * post + 1].method, c.method);
            EXPECT_EQ(requests[2 * post + 1].body, c.withBody ? body : QByteArray());
        }
    }
}

// A location equal to its own path loops. The post ends as a failure, not as abandoned, after more
// than one request.
TEST(WebReportPost, ARedirectLoopEndsAsAFailure) {
    kvtest::HttpTestServer server;
    const QByteArray path = "/revarion-ihm/revarion-set.php";
    server.redirect(path, path);

    const net::PostOutcome outcome = net::PostAndWait(*net::WebServiceUrl(server.host()),
                                                      "<VarionReport/>", [] { return false; });
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(outcome.abandoned);
    EXPECT_FALSE(outcome.failure.isEmpty());
    EXPECT_GT(server.requests().size(), 1);
}

// The picture report's post: the answer reaches the window's callback and the post then goes.
TEST(WebReportPost, AnAsyncPostFollowsARedirectAndDeletesItself) {
    kvtest::HttpTestServer server;
    server.redirect("/revarion-ihm/revarion-set.php", "/moved.php");

    QObject window;
    std::optional<net::PostOutcome> outcome;
    // QPointer becomes null once the post deletes itself, which is how the test sees the deletion.
    QPointer<net::ReportPost> post =
        net::PostAsync(*net::WebServiceUrl(server.host()), "<VarionReport/>", &window,
                       [&](const net::PostOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_TRUE(outcome->ok) << outcome->failure.toStdString();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].body, "<VarionReport/>");
    EXPECT_TRUE(pumpUntil(
        [&] {
            // Pending deferred deletions are sent explicitly, so the post's removal of itself can
            // complete while events are pumped this way.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return post.isNull();
        },
        5000));
}

// The exit drops a picture post in flight: it ends at once, as cancelled.
TEST(WebReportPost, AnAbortedPostEndsAsCancelled) {
    kvtest::HttpTestServer silent(true);

    QObject window;
    std::optional<net::PostOutcome> outcome;
    net::ReportPost* post =
        net::PostAsync(*net::WebServiceUrl(silent.host()), "<VarionReport/>", &window,
                       [&](const net::PostOutcome& o) { outcome = o; });
    ASSERT_TRUE(pumpUntil([&] { return !silent.requests().isEmpty(); }, 10000));
    // The callback has already run when abort returns: the outcome is read with no event pumping,
    // and it is a failure that begins with the 10060 line.
    post->abort();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->failure.startsWith("Socket Error # 10060"))
        << outcome->failure.toStdString();
}

// A hostile service: what is read of its answer stays within the bound whatever it sends, and
// the post's connection is closed when the post ends, by the bound or by the deadline.
TEST(WebReportPost, AHostileAnswerIsReadWithinItsBoundAndItsConnectionClosed) {
    using Answer = kvtest::HttpTestServer::Answer;
    // A 1500 ms deadline is passed for each post. The huge body counts as sent because the status
    // already arrived.
    const struct {
        const char* name;
        Answer answer;
        bool ok;
    } cases[] = {
        {"endless header line", Answer::EndlessHeader, false},
        // The status said the report arrived; the body is not read.
        {"1 GB body", Answer::HugeBody, true},
        {"one byte a second", Answer::OneBytePerSecond, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::HttpTestServer server(c.answer);
        const net::PostOutcome outcome = net::PostAndWait(
            *net::WebServiceUrl(server.host()), "<VarionReport/>", [] { return false; }, 1500);
        EXPECT_EQ(outcome.ok, c.ok) << outcome.failure.toStdString();
        EXPECT_GT(outcome.answerBytes, 0);
        // However much the server sends, at most one byte more than kMaxAnswerBytes is read.
        EXPECT_LE(outcome.answerBytes, net::kMaxAnswerBytes + 1);
        EXPECT_TRUE(pumpUntil([&] { return server.openConnections() == 0; }, 10000));
        // One connection per post, and the open count must fall to zero, whether the post ended by
        // the bound or by the deadline.
        EXPECT_EQ(server.connections(), 1);
        if (c.answer == Answer::OneBytePerSecond) {
            EXPECT_TRUE(outcome.failure.startsWith("Socket Error # 10060"))
                << outcome.failure.toStdString();
        }
    }
}
