// Station messages with the core on its own thread: a message's retune leaves the window free
// for the user, and a flood of messages neither stalls the window nor keeps the exit from
// running.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHostAddress>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <future>

#include "frontpanel/external_setup_panel.h"
#include "frontpanel/station_listener.h"
#include "tests/threaded_window.h"
#include "tests/window_panels.h"
#include "tests/window_view.h"

namespace {

using kvtest::runUntil;
using kvtest::ThreadedWindow;

const QByteArray kRetune =
    "[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=333,Wide=no,LowSR=no,Mode=DVB-S2,"
    "Input=A,Volt=0,Tone=Off";

// The core kept busy, as a board with a slow round trip keeps it through a retune, until
// released (bounded, so that a window that waits for it ends the test instead of hanging it).
class BusyCore {
  public:
    explicit BusyCore(receiver::ReceiverCore& core) {
        std::shared_future<void> released = m_release.get_future().share();
        core.post([this, released] {
            released.wait_for(std::chrono::seconds(20));
            m_busy.store(false);
        });
    }
    ~BusyCore() { release(); }
    void release() {
        if (!m_released) {
            m_released = true;
            m_release.set_value();
        }
    }
    bool busy() const { return m_busy.load(); }

  private:
    std::promise<void> m_release;
    bool m_released = false;
    std::atomic<bool> m_busy{true};
};

TEST(StationMessageThreaded, KeysPressedWhileAMessageRetunesAllTakeEffect) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    ASSERT_TRUE(window.lockStation());
    auto* externalShown = kvtest::control<QCheckBox>(form, "ShowExternalPanelChk");

    BusyCore busy(form.link().receiverCore());
    kvtest::stationPanel(form).IdIPMCastClient1IPMCastRead(kRetune);
    ASSERT_TRUE(kvtest::stationPanel(form).stationMessagePending());
    bool applied = false;
    // As the half-second tick applies it.
    QTimer::singleShot(0, &form, [&] {
        kvtest::stationPanel(form).ConfigStationBtnClick();
        applied = true;
    });
    // Each Ctrl+E shows or hides the external panel; every one must do so while the core is
    // still busy with the retune.
    QImage shown = form.grab().toImage();
    for (int press = 1; press <= 6; ++press) {
        SCOPED_TRACE(press);
        const bool wanted = !externalShown->isChecked();
        QCoreApplication::postEvent(
            &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_E, Qt::ControlModifier));
        ASSERT_TRUE(runUntil(
            [&] { return (applied && externalShown->isChecked() == wanted) || !busy.busy(); }));
        ASSERT_TRUE(busy.busy()) << "the window waited for the core";
        const QImage now = form.grab().toImage();
        EXPECT_NE(now, shown);
        shown = now;
    }
    busy.release();
    ASSERT_TRUE(runUntil([&] { return form.link().tuningState().SymbolRateKs == 333u; }));
    ASSERT_TRUE(runUntil([&] { return kvtest::showsAllTheCoreHandedBack(form); }));
    EXPECT_EQ(form.link().tuningState().IfDemandedKhz, 1'255'000u);
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "00333");
    form.btnExitClick();
}

// A socket on this machine the test sends station messages to.
struct LoopbackStations {
    LoopbackStations() {
        listener->bind(QHostAddress::LocalHost, 0);
        sender.bind(QHostAddress::LocalHost, 0);
    }
    bool send(const QByteArray& datagram) {
        return sender.writeDatagram(datagram, QHostAddress::LocalHost, listener->localPort()) ==
               datagram.size();
    }
    QUdpSocket* listener = new QUdpSocket;  // handed to the window
    QUdpSocket sender;
};

TEST(StationMessageThreaded, AFloodLeavesTheEventLoopFreeAndTheExitRuns) {
    ThreadedWindow window;
    frontpanel::TfrmMain& form = window.form;
    ASSERT_TRUE(window.start());
    LoopbackStations stations;
    QUdpSocket* socket = stations.listener;
    kvtest::stationPanel(form).listenForStationsOn(socket);
    auto* reader = socket->findChild<frontpanel::StationListener*>();
    ASSERT_NE(reader, nullptr);
    reader->setClock([] { return qint64{0}; });  // the whole flood within one second

    // Queued as the listener starts on the flood: it runs before the flood is all read.
    std::optional<bool> floodLeftWhenQueuedRan;
    bool queued = false;
    QObject::connect(socket, &QUdpSocket::readyRead, &form, [&] {
        if (!std::exchange(queued, true)) {
            QTimer::singleShot(0, &form,
                               [&] { floodLeftWhenQueuedRan = socket->hasPendingDatagrams(); });
        }
    });
    // More than a turn's worth, queued before the window looks.
    constexpr int kFlood = 100;
    for (int i = 0; i < kFlood; ++i) {
        ASSERT_TRUE(stations.send("[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=" +
                                  QByteArray::number(1000 + i) + ",Wide=no"));
    }
    ASSERT_TRUE(runUntil([&] { return floodLeftWhenQueuedRan.has_value(); }, 10'000));
    EXPECT_TRUE(*floodLeftWhenQueuedRan) << "the flood was read in one turn";
    ASSERT_TRUE(runUntil([&] { return !socket->hasPendingDatagrams(); }, 30'000));

    // A few a second are taken, the rest dropped with one line.
    EXPECT_EQ(reader->dropped(), kFlood - frontpanel::StationListener::kDatagramsPerSecond);
    EXPECT_EQ(form.logLines().count(frontpanel::StationListener::floodLine()), 1);
    kvtest::stationPanel(form).ConfigStationBtnClick();
    EXPECT_EQ(kvtest::control<QLineEdit>(form, "mskSymbolRate")->text(), "01004");

    // An exit asked for in the middle of a flood runs, and the listener is closed with it.
    for (int i = 0; i < kFlood; ++i) {
        ASSERT_TRUE(stations.send("[GlobalMsg],Freq=01255000,Offset=0,Doppler=no,SR=1500"));
    }
    ASSERT_TRUE(runUntil([&] { return socket->hasPendingDatagrams(); }, 10'000));
    QTimer::singleShot(0, &form, [&] { form.btnExitClick(); });
    ASSERT_TRUE(runUntil([&] { return form.exitSequenceRan(); }, 30'000));
    EXPECT_EQ(form.exitSequenceRuns(), 1);
    EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
}

}  // namespace
