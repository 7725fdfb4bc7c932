#pragma once
// A user's session with the whole receiver on the real clock, for the test and the benchmark
// that watch the window stand still or drop input: the core on its own thread as the program
// runs it, the board answering channel A after a round trip, an OLED on its bus, the
// tuner refusing from some transaction on, station messages on the loopback's multicast
// group (a retune every few seconds and a flood), and keys typed throughout, each timed from the
// moment it is typed to the moment its panel shows or hides. It ends as a user ends it: a click
// on the exit button while another flood of messages arrives.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frontpanel/tfrmmain.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "sim/scenario.h"
#include "sim/sim_library.h"
#include "tests/loop_probe.h"
#include "tests/window_panels.h"

namespace kvtest {

struct StallSessionOptions {
    std::uint32_t roundTripUs = 1000;
    // Keys are typed and station messages sent for this long.
    int sessionMs = 15'000;
    int retuneEveryMs = 3'000;
    // One flood of valid messages within the session.
    int floodAtMs = 6'000;
    int floodForMs = 3'000;
    int floodPerSecond = 20'000;
    // The flood during which the exit is asked stops after this at the latest.
    int exitFloodMs = 20'000;
    // A key that has shown no effect by then is lost.
    int keyDeadlineMs = 60'000;
    bool stopAtFirstLostKey = true;
    // The device at this address refuses every transaction from this one on (counted from the
    // start-up). The tuner's transactions come with the retunes, not with time: it stops
    // answering after the same retune in every run.
    std::uint8_t refusingAddress = 0xC0;
    std::uint64_t refusesFrom = 850;
    // A user's pause between two keys.
    int typingPauseMinMs = 60;
    int typingPauseMaxMs = 200;
};

// A key typed: when, and when its effect showed (none when it did not).
struct TypedKey {
    int key = 0;
    std::chrono::steady_clock::time_point typed;
    std::optional<std::chrono::steady_clock::time_point> shown;
    double latencyMs() const {
        return shown ? std::chrono::duration<double, std::milli>(*shown - typed).count() : -1;
    }
};

namespace stall {

constexpr const char* kGroup = "231.0.0.1";

// The default board (R2, NIM 5) with its two stations, an OLED, the round trip and the
// device's refusal.
inline sim::Scenario scenario(const StallSessionOptions& o) {
    const std::string json =
        R"({"board": {"model": "r2", "nim": "5", "display": "oled", "roundTripMicros": )" +
        std::to_string(o.roundTripUs) + R"(, "faults": [{"kind": "nack", "address": )" +
        std::to_string(o.refusingAddress) + R"(, "fromTransaction": )" +
        std::to_string(o.refusesFrom) + R"(}], "signals": [
        {"frequencyKhz": 1255000, "symbolRateKs": 250, "standard": "DVB-S2",
         "modcod": "QPSK 2/3", "cnDb": 8.0},
        {"frequencyKhz": 1255000, "symbolRateKs": 1500, "standard": "DVB-S",
         "modcod": "QPSK 3/4", "cnDb": 8.0}]}})";
    std::string error;
    std::optional<sim::Scenario> parsed = sim::parseScenario(json, "stall session", error);
    if (!parsed) {
        qFatal("%s", error.c_str());
    }
    return *parsed;
}

// The two stations of the sky in turn, so that each message retunes; the LNB's supply and tone
// change with them.
inline QByteArray stationMessage(int n) {
    return n % 2 == 0 ? QByteArray(
                            "[GlobalMsg],Freq=11005000,Offset=9750000,Doppler=no,SR=250,Wide=no,"
                            "LowSR=no,Mode=DVB-S2,Input=A,Volt=13,Tone=Off")
                      : QByteArray(
                            "[GlobalMsg],Freq=11005000,Offset=9750000,Doppler=no,SR=1500,"
                            "Wide=no,LowSR=no,Mode=DVB-S,Input=A,Volt=18,Tone=On");
}

inline quint16 freePort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    return probe.localPort();
}

inline QNetworkInterface loopbackInterface() {
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (i.flags().testFlag(QNetworkInterface::IsLoopBack)) {
            return i;
        }
    }
    return {};
}

}  // namespace stall

class StallSession {
  public:
    // The keys typed and the panels they show and hide.
    static constexpr int kKeys[2] = {Qt::Key_E, Qt::Key_Q};
    static constexpr const char* kPanels[2] = {"ExternalPanel", "OscarPanel2"};

    explicit StallSession(const StallSessionOptions& options = {})
        : m_options(options), m_port(stall::freePort()), m_simulator(stall::scenario(options)) {
        QFile settings(m_dir.filePath(QStringLiteral("kelvarioneConfig.ini")));
        if (settings.open(QIODevice::WriteOnly)) {
            settings.write(
                "[Display]\r\nOLED=yes\r\n[WorkingMode]\r\nExternal_Auto=yes\r\n"
                "[UDP]\r\nConf_Port=" +
                QByteArray::number(m_port) + "\r\n");
        }
        frontpanel::StartupEnvironment environment;
        environment.executablePath = m_dir.filePath(QStringLiteral("KelvarioneUnderTest"));
        environment.receiverThread = true;
        m_wake.setSingleShot(true);
        m_wake.setInterval(0);
        QObject::connect(&m_wake, &QTimer::timeout, &m_watch, [this] { runPosted(); });
        m_form = std::make_unique<frontpanel::TfrmMain>(m_simulator, m_boxes,
                                                        platform::systemDelayClock(), environment);
    }

    StallSession(const StallSession&) = delete;
    StallSession& operator=(const StallSession&) = delete;

    ~StallSession() {
        stopThreads();
        m_form.reset();
    }

    frontpanel::TfrmMain& form() { return *m_form; }
    const StallSessionOptions& options() const { return m_options; }

    // Created, shown and ticking as the program starts; an empty text when it did, else why not.
    QString start() {
        m_form->FormCreate();
        if (m_form->terminateRequested()) {
            return QStringLiteral("the start-up ended the program: ") + m_boxes.texts.join('|');
        }
        m_form->show();
        if (!runUntil([this] { return kvtest::tickDisplay(*m_form).ticksShown() >= 2; }, 60'000)) {
            return QStringLiteral("no measurement tick shown");
        }
        return {};
    }

    // Whether station messages reach the window (the listener needs an address besides the
    // loopback's).
    bool listening() const { return kvtest::stationPanel(*m_form).stationListener() != nullptr; }

    // Types keys and sends messages for the session's time, then clicks the exit button while a
    // flood arrives and waits (boundedly) for the exit to have run.
    void run() {
        for (int i = 0; i < 2; ++i) {
            m_panels[i] = m_form->findChild<QWidget*>(QString::fromLatin1(kPanels[i]));
            m_panels[i]->installEventFilter(&m_watch);
            m_initiallyShown[i] = m_panels[i]->isVisible();
        }
        QObject::connect(m_form->findChild<QLineEdit*>(QStringLiteral("mskSymbolRate")),
                         &QLineEdit::textChanged, &m_watch, [this] { ++m_ratesShown; });
        m_probe.start();
        m_keyboard = std::thread([this] { type(); });
        if (listening()) {
            m_sender = std::thread([this] { send(); });
        }
        QElapsedTimer session;
        session.start();
        runUntil([] { return false; }, m_options.sessionMs);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopTyping = true;
        }
        m_changed.notify_all();
        // The last key may still be on its way.
        runUntil([this] { return m_typingDone.load(); }, m_options.keyDeadlineMs + 10'000);
        m_probe.stop();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            std::copy(std::begin(m_changes), std::end(m_changes), std::begin(m_typedChanges));
        }
        m_ratesShownTyping = m_ratesShown;
        m_sessionSeconds = static_cast<double>(session.elapsed()) / 1000;
        for (int i = 0; i < 2; ++i) {
            m_finallyShown[i] = m_panels[i]->isVisible();
            m_finallyOnScreen[i] = onScreen(*m_panels[i]);
        }

        exitDuringFlood();
        stopThreads();
    }

    // Results.
    std::vector<TypedKey> keys() const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_keys;
    }
    int lostKeys() const {
        int lost = 0;
        for (const TypedKey& k : keys()) {
            lost += k.shown ? 0 : 1;
        }
        return lost;
    }
    // The latencies of the keys that showed an effect, in increasing order.
    std::vector<double> sortedLatenciesMs() const {
        std::vector<double> out;
        for (const TypedKey& k : keys()) {
            if (k.shown) {
                out.push_back(k.latencyMs());
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Shows and hides of a panel that no key asked for.
    int unaskedChanges(int panel) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_typedChanges[panel] - keysThatTookEffect(panel);
    }
    // Whether the keys that took effect leave the panel shown.
    bool shownAsTyped(int panel) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_initiallyShown[panel] != (keysThatTookEffect(panel) % 2 == 1);
    }
    // Whether the panel was shown when the typing ended, by its state and on the window's
    // pixels.
    bool shownAtEnd(int panel) const { return m_finallyShown[panel]; }
    bool onScreenAtEnd(int panel) const { return m_finallyOnScreen[panel]; }
    const LoopProbe& probe() const { return m_probe; }
    double sessionSeconds() const { return m_sessionSeconds; }
    int messagesSent() const { return m_sent.load(); }
    int retunesSent() const { return m_retunes.load(); }
    // Times the symbol-rate entry changed while the keys were typed: the messages' retunes.
    int ratesShown() const { return m_ratesShownTyping; }
    bool exitRan() const { return m_form->exitSequenceRan(); }
    // The exit button's click was taken while the flood still arrived.
    bool exitTakenDuringFlood() const { return m_exitDuringFlood; }
    // From the click to the exit sequence's start, in ms (-1 when it was not taken).
    double exitLatencyMs() const { return m_exitLatencyMs; }
    // Transactions the refusing device was asked for (valid once the session ended).
    std::uint64_t refusingDeviceTransactions() {
        return m_simulator.board(0).bus().deviceTransactions(m_options.refusingAddress);
    }

  private:
    using Clock = std::chrono::steady_clock;

    // Called with m_mutex held.
    int keysThatTookEffect(int panel) const {
        return static_cast<int>(
            std::count_if(m_keys.begin(), m_keys.end(),
                          [panel](const TypedKey& k) { return k.key == kKeys[panel] && k.shown; }));
    }

    static bool runUntil(const std::function<bool()>& done, int ms) {
        return runEventsUntil(done, ms);
    }

    // Whether the window's pixels where the panel's top lines lie are the panel's own. Only
    // its top: the window may cut the panel at its edge, and the video lies over its lower part.
    bool onScreen(QWidget& panel) const {
        const QPoint at = panel.mapTo(m_form.get(), QPoint(0, 0));
        const QRect top = QRect(at, QSize(panel.width(), std::min(16, panel.height())))
                              .intersected(m_form->rect());
        if (top.isEmpty()) {
            return false;
        }
        const QImage shown = m_form->grab(top).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage own =
            panel.grab(top.translated(-at)).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == own;
    }

    // On the window's thread: the panels' shows and hides, and what the other threads post.
    class ChangeWatch final : public QObject {
      public:
        explicit ChangeWatch(StallSession& session) : m_session(session) {}

      protected:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
                m_session.changed(watched);
            }
            return false;
        }

      private:
        StallSession& m_session;
    };

    // Runs `action` on the window's thread, posted as the window system posts input: it waits
    // for the window's event loop. Called without m_mutex held.
    void post(std::function<void()> action) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.push_back(std::move(action));
        }
        // Started through Qt's queue by name: the event is made inside Qt, not here, where the
        // race checker would see another thread's allocation read by the window's filters.
        QMetaObject::invokeMethod(&m_wake, "start", Qt::QueuedConnection);
    }

    void runPosted() {
        std::vector<std::function<void()>> actions;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            actions.swap(m_posted);
        }
        for (const std::function<void()>& action : actions) {
            action();
        }
    }

    void changed(QObject* panel) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < 2; ++i) {
                if (panel == m_panels[i]) {
                    ++m_changes[i];
                    m_lastChange[i] = Clock::now();
                }
            }
        }
        m_changed.notify_all();
    }

    // On the window's thread: the key pressed and released where the keyboard's focus is.
    void press(int key) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr || target->window() != m_form.get()) {
            target = m_form.get();
        }
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(target, &up);
    }

    // The keyboard's thread: one key at a time, the next a short pause after the last one's
    // effect, as a user who looks at what a key did.
    void type() {
        std::mt19937 random(43);
        std::uniform_int_distribution<int> pause(m_options.typingPauseMinMs,
                                                 m_options.typingPauseMaxMs);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (int n = 0; !m_stopTyping; ++n) {
            const int panel = n % 2;
            const int before = m_changes[panel];
            TypedKey typed;
            typed.key = kKeys[panel];
            typed.typed = Clock::now();
            lock.unlock();
            post([this, key = typed.key] { press(key); });
            lock.lock();
            const bool took = m_changed.wait_until(
                lock, typed.typed + std::chrono::milliseconds(m_options.keyDeadlineMs),
                [&] { return m_changes[panel] != before || m_abort; });
            if (took && m_changes[panel] != before) {
                typed.shown = m_lastChange[panel];
            }
            m_keys.push_back(typed);
            if (m_abort || (!typed.shown && m_options.stopAtFirstLostKey)) {
                break;
            }
            m_changed.wait_for(lock, std::chrono::milliseconds(pause(random)),
                               [this] { return m_stopTyping || m_abort; });
        }
        m_typingDone = true;
    }

    // The sender's thread: a retune every few seconds and the floods, on the loopback's
    // multicast group with TTL 0.
    void send() {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 1);
        socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 0);
        socket.setMulticastInterface(stall::loopbackInterface());
        const QHostAddress group(QString::fromLatin1(stall::kGroup));
        const auto start = Clock::now();
        const auto since = [](Clock::time_point from) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from)
                .count();
        };
        int retune = 0;
        QByteArray current = stall::stationMessage(0);
        auto nextRetune = std::chrono::milliseconds(500);
        std::optional<Clock::time_point> exitFlood;
        bool clicked = false;
        auto lastFlood = Clock::now();
        while (!m_stopSending) {
            const auto now = since(start);
            if (now < m_options.sessionMs && std::chrono::milliseconds(now) >= nextRetune) {
                current = stall::stationMessage(retune++);
                m_retunes.fetch_add(socket.writeDatagram(current, group, m_port) > 0 ? 1 : 0);
                nextRetune += std::chrono::milliseconds(m_options.retuneEveryMs);
            }
            if (m_exitFlood && !exitFlood) {
                exitFlood = Clock::now();
            }
            // A second into it, so that the listener has a backlog when the click comes.
            if (exitFlood && !clicked && since(*exitFlood) >= 1000) {
                clickExit();
                clicked = true;
            }
            if (exitFlood && since(*exitFlood) >= m_options.exitFloodMs) {
                m_exitFloodEnded = true;
            }
            const bool flooding =
                (now >= m_options.floodAtMs && now < m_options.floodAtMs + m_options.floodForMs) ||
                (exitFlood && !m_exitFloodEnded);
            // Whole messages for the time since the last batch, at the flood's rate.
            const auto due =
                static_cast<int>(std::chrono::duration<double>(Clock::now() - lastFlood).count() *
                                 m_options.floodPerSecond);
            if (flooding && due > 0) {
                for (int i = 0; i < due; ++i) {
                    m_sent.fetch_add(socket.writeDatagram(current, group, m_port) > 0 ? 1 : 0);
                }
                lastFlood = Clock::now();
            } else if (!flooding) {
                lastFlood = Clock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The exit asked while a flood arrives: the sender clicks a second into it, the window's
    // thread waits (boundedly) for the exit to have run.
    void exitDuringFlood() {
        m_exitFlood = true;
        if (!listening()) {
            clickExit();
        }
        runUntil([this] { return m_form->exitSequenceRan(); },
                 m_options.exitFloodMs + m_options.keyDeadlineMs);
    }

    // A click on the exit button.
    void clickExit() {
        const Clock::time_point clicked = Clock::now();
        post([this, clicked] {
            m_exitDuringFlood = listening() && !m_exitFloodEnded;
            m_exitLatencyMs =
                std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
            auto* exit = m_form->findChild<QPushButton*>(QStringLiteral("BtnQuitter"));
            const QPointF centre = QRectF(exit->rect()).center();
            const QPointF global = exit->mapToGlobal(centre);
            QMouseEvent down(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(exit, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QCoreApplication::sendEvent(exit, &up);
        });
    }

    void stopThreads() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_abort = true;
            m_stopTyping = true;
        }
        m_changed.notify_all();
        m_stopSending = true;
        if (m_keyboard.joinable()) {
            m_keyboard.join();
        }
        if (m_sender.joinable()) {
            m_sender.join();
        }
    }

    StallSessionOptions m_options;
    QTemporaryDir m_dir;
    quint16 m_port;
    sim::SimLibrary m_simulator;
    platform::RecordingMessageBoxes m_boxes;
    std::unique_ptr<frontpanel::TfrmMain> m_form;
    LoopProbe m_probe;
    ChangeWatch m_watch{*this};
    // Runs what the other threads posted, on the window's thread.
    QTimer m_wake;
    QWidget* m_panels[2] = {nullptr, nullptr};
    bool m_initiallyShown[2] = {false, false};
    bool m_finallyShown[2] = {false, false};
    bool m_finallyOnScreen[2] = {false, false};
    double m_sessionSeconds = 0;
    int m_ratesShown = 0;
    int m_ratesShownTyping = 0;

    // Between the keyboard's thread and the window's.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_changes[2] = {0, 0};
    int m_typedChanges[2] = {0, 0};  // when the typing ended
    Clock::time_point m_lastChange[2];
    std::vector<TypedKey> m_keys;
    std::vector<std::function<void()>> m_posted;
    bool m_stopTyping = false;
    bool m_abort = false;
    std::atomic<bool> m_typingDone{false};

    // Between the sender's thread and the window's.
    std::atomic<bool> m_stopSending{false};
    std::atomic<bool> m_exitFlood{false};
    std::atomic<bool> m_exitFloodEnded{false};
    std::atomic<int> m_sent{0};
    std::atomic<int> m_retunes{0};
    bool m_exitDuringFlood = false;
    double m_exitLatencyMs = -1;

    std::thread m_keyboard;
    std::thread m_sender;
};

}  // namespace kvtest
