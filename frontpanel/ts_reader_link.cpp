/*
 * Owns the channel B TS reader thread together with the counters, mailbox and sinks it writes
 * into, and moves the reader's requests back onto the window thread. The reader posts into
 * m_readerMail; drainReaderMail empties it, woken by a socket notifier on the mailbox's descriptor
 * or, without one, by a 50 ms timer. It then turns the mail into signals, log lines and error
 * boxes. A restart is a chain of waits. After each wait, receiver::StopOldStartNewGetTSbtnClick
 * picks the next step. The waits either block on the board or go through m_deferWait, depending on
 * whether the core runs on its own thread.
 */
#include "frontpanel/ts_reader_link.h"

#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "boardlink/stv09xx_driver.h"
#include "controls/toolkit.h"
#include "frontpanel/panel_host.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delay_clock.h"
#include "platform/message_boxes.h"
#include "receiver/settings/config_setup.h"
#include "receiver/startup/nim_steps.h"
#include "receiver/startup/startup_steps.h"
#include "receiver/ts/ts_output_status.h"

namespace frontpanel {

TsReaderLink::TsReaderLink(PanelHost& host, boardlink::UsbDevices& usb,
                           boardlink::Stv09xxDriver& driver, platform::DelayClock& clock,
                           platform::MessageBoxes& boxes, const receiver::ConfigSetup& config,
                           DeferWait deferWait, QObject* parent)
    : QObject(parent),
      m_host(host),
      m_usb(usb),
      m_driver(driver),
      m_clock(clock),
      m_boxes(boxes),
      m_config(config),
      m_deferWait(std::move(deferWait)) {
    setObjectName(QStringLiteral("TsReaderLink"));
    // Registered before any reader exists, so the core's statistics read these counters for as
    // long as this object lives, across every reader it creates.
    m_host.receiverCore().setTsCounters(&m_tsState);
}

TsReaderLink::~TsReaderLink() = default;

void TsReaderLink::buildRestartButton(QWidget* decoding) {
    RestartGetTSbtn = panelButton(decoding, "RestartGetTSbtn", "RestartGetTS", 82, 396);
    RestartGetTSbtn->setGeometry(82, 396, 90, 22);
    connect(RestartGetTSbtn, &QPushButton::clicked, this,
            &TsReaderLink::StopOldStartNewGetTSbtnClick);
}

void TsReaderLink::listenForMail() {
    // The mailbox wakes the window thread when mail comes, and only then.
    m_readerMailTimer = new QTimer(this);
    // The timer is always created but only started below when the mailbox has no wake descriptor,
    // so stopMailTimer can stop it in either case.
    m_readerMailTimer->setInterval(50);
    connect(m_readerMailTimer, &QTimer::timeout, this, &TsReaderLink::drainReaderMail);
    if (m_readerMail.wakeFd() >= 0) {
        auto* readerMailWake =
            new QSocketNotifier(m_readerMail.wakeFd(), QSocketNotifier::Read, this);
        connect(readerMailWake, &QSocketNotifier::activated, this, [this, readerMailWake] {
            // As the exit stops the poll: its requests are no longer taken up.
            if (m_host.exiting()) {
                // Disabling the notifier stops further wakeups during exit; mail posted after this
                // point is left in the box.
                readerMailWake->setEnabled(false);
                return;
            }
            drainReaderMail();
        });
    } else {
        m_readerMailTimer->start();
    }
}

void TsReaderLink::stopMailTimer() {
    // Needs listenForMail to have run first, since the timer pointer stays null until then.
    m_readerMailTimer->stop();
}

void TsReaderLink::resumeTsReader() {
    if (tsReaderExists()) {
        FGetTSThread->resume();
    }
}

void TsReaderLink::suspendTsReader() {
    if (tsReaderExists()) {
        FGetTSThread->suspend();
    }
}

bool TsReaderLink::stopTsReaderWithin(int ms) {
    // Needs an existing reader. On timeout the reader is kept, so the caller can try again or wait
    // longer.
    const bool stopped = FGetTSThread->stopWithin(ms);
    if (stopped) {
        FGetTSThread.reset();
    }
    return stopped;
}

void TsReaderLink::clearTsErrorCounters() {
    m_tsState.TsIncompleteChunks = 0;
    m_tsState.TsShortReads = 0;
    m_tsState.TsSyncErrors = 0;
}

void TsReaderLink::drainReaderMail() {
    // One take returns all that was posted since the last drain, so each kind below is applied
    // once per drain, in a fixed order.
    const stream::ReaderMailbox::Mail mail = m_readerMail.take();
    if (mail.analyseTimer) {
        emit analysisTimerAsked(*mail.analyseTimer);
    }
    if (mail.dataLost) {
        emit dataLost();
    }
    for (const QString& line : mail.logLines) {
        m_host.Log(line);
    }
    // Emitted on every drain, even an empty one, so listeners recheck the recording state each
    // time.
    emit recordingMayHaveChanged();
    for (const QString& text : mail.boxes) {
        m_boxes.show(platform::BoxKind::Error, text);
    }
}

void TsReaderLink::StartGetTSThread() {
    if (FGetTSThread) {
        stopTsReader();
    }
    // 500'000 µs is half a second; when the board wait reports failure, no reader is created and
    // FGetTSThread stays empty.
    if (m_driver.DelayMicroseconds(500'000)) {
        createTsReader();
    }
}

void TsReaderLink::StartGetTSThreadThen(std::function<void()> then) {
    if (FGetTSThread) {
        stopTsReader();
    }
    // `then` runs whether or not the wait succeeded, so it must itself check that a reader exists,
    // as resumeNew does through tsReaderExists.
    m_deferWait(500, [this, then](bool waited) {
        if (waited) {
            createTsReader();
        }
        if (then) {
            then();
        }
    });
}

void TsReaderLink::createTsReader() {
    // What the reader asks of the window waits in the mail, which the window thread reads on
    // its next tick (or sooner, from its mail timer).
    FGetTSThread = std::make_unique<stream::TsReader>(m_usb, m_tsState, m_readerMail, m_clock);
    // The sinks are members declared before FGetTSThread, so they outlive any reader that writes
    // into them.
    FGetTSThread->setSinks({&m_psiCapture, &m_recorder, &m_udpOutput, &m_playerFeed});
    m_recorder.setOmId(m_config.OM_ID);
    FGetTSThread->start(true);
    // Running and paused at once: it waits for the first TS lock.
    FGetTSThread->waitPaused(1000);
    // Cleared after the reader starts, so whatever it counted while starting up is discarded.
    m_tsState.TsBytesRead = 0;
    m_tsState.TsThreadRunning = false;
}

void TsReaderLink::stopTsReader() {
    if (FGetTSThread) {
        FGetTSThread->stop();
        FGetTSThread.reset();
    }
}

void TsReaderLink::StopOldStartNewGetTSbtnClick() {
    using receiver::TsRestartAt;
    using Step = receiver::TsRestartStep;
    // The decision is left to the receiver helper, which gets the stage reached, whether a reader
    // exists and whether the last wait succeeded.
    const auto next = [](TsRestartAt at, bool readerExists, bool waited) {
        return receiver::StopOldStartNewGetTSbtnClick(at, readerExists, waited);
    };
    // With the core on its thread the window paints through the waits; inline they block as
    // they always did, and a test sees the new reader when the click returns.
    const bool deferred = m_host.receiverCore().threaded();
    // The busy wait takes microseconds: a 200 ms wait becomes waitOnBoard(m_driver, 200000), and
    // its result is passed straight to `then`.
    const auto wait = [this, deferred](std::uint32_t ms, std::function<void(bool)> then) {
        if (deferred) {
            m_deferWait(ms, std::move(then));
        } else {
            then(receiver::waitOnBoard(m_driver, ms * 1000));
        }
    };
    const auto startNew = [this, deferred, wait, next] {
        m_tsState.TsBytesRead = 0;
        m_tsState.TsThreadRunning = false;
        const auto resumeNew = [this, wait, next] {
            // Only a reader that was actually created and exists is resumed; otherwise the chain
            // ends with TsThreadRunning still false.
            if (next(TsRestartAt::NewReaderMade, tsReaderExists(), false) != Step::ResumeNew) {
                return;
            }
            FGetTSThread->resume();
            // TsThreadRunning is set only after a further 500 ms, and only if the helper answers
            // MarkRunning for that wait's result.
            wait(500, [this, next](bool waited) {
                if (next(TsRestartAt::NewReaderWaited, true, waited) == Step::MarkRunning) {
                    m_tsState.TsThreadRunning = true;
                }
            });
        };
        if (deferred) {
            StartGetTSThreadThen(resumeNew);
        } else {
            StartGetTSThread();
            resumeNew();
        }
    };
    // Every path starts with 200 ms. When the helper answers StartNew, a new reader is made at
    // once. Otherwise another 500 ms passes before the old reader is replaced, and only on
    // ReplaceOld.
    wait(200, [this, wait, startNew, next](bool) {
        if (next(TsRestartAt::Slept, FGetTSThread != nullptr, false) == Step::StartNew) {
            startNew();
            return;
        }
        wait(500, [this, startNew, next](bool waited) {
            if (next(TsRestartAt::OldReaderWaited, true, waited) != Step::ReplaceOld) {
                return;
            }
            // The old reader is joined before the channel is purged, so the two never overlap.
            stopTsReader();
            receiver::clearChannelB(m_usb);
            startNew();
        });
    });
}

}  // namespace frontpanel
