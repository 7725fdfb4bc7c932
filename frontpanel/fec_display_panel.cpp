#include "frontpanel/fec_display_panel.h"

#include <QLabel>
#include <QPalette>
#include <cstdint>
#include <optional>
#include <utility>

#include "boardlink/stv09xx_driver.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/panel_widgets.h"
#include "platform/delphi_format.h"
#include "platform/win_color.h"
#include "receiver/fec_decisions.h"
#include "receiver/fec_logic.h"
#include "receiver/fec_steps.h"
#include "receiver/nim_profile.h"

namespace frontpanel {

using namespace ::receiver;

namespace {

QString hex(std::uint32_t value) {
    return platform::delphiFormat(QStringLiteral(" $%x"), {value});
}

void setTextColours(QLabel* label, std::uint32_t background, std::uint32_t text) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, platform::winColor(background));
    palette.setColor(QPalette::WindowText, platform::winColor(text));
    label->setAutoFillBackground(true);
    label->setPalette(palette);
}

}  // namespace

FecDisplayPanel::FecDisplayPanel(PanelHost& host, QWidget* instruments, FecPanel& fec,
                                 DebugPanel& debug, WindowReads reads, QObject* parent)
    : QObject(parent), m_host(host), m_fec(fec), m_debug(debug), m_reads(std::move(reads)) {
    setObjectName(QStringLiteral("FecDisplayPanel"));
    auto text = [](QWidget* frame, const char* name, int left, int top, int width = 110) {
        return panelLabel(frame, name, left, top, width);
    };
    GvberTxt = text(instruments, "GvberTxt", 606, 100, 60);
    Error1Text = text(instruments, "Error1Text", 690, 4, 116);
    NbErr1Txt = text(instruments, "NbErr1Txt", 690, 22, 90);
    NbErr2Txt = text(instruments, "NbErr2Txt", 690, 40, 90);
    NbErr3Txt = text(instruments, "NbErr3Txt", 690, 58, 90);
}

bool FecDisplayPanel::debugShown() const {
    return m_debug.shown();
}

void FecDisplayPanel::showErrorCount(int counter, const QString& text) {
    emit errorCountShown(counter, text);
    QLabel* const labels[] = {NbErr1Txt, NbErr2Txt, NbErr3Txt};
    labels[counter - 1]->setText(text);
}

void FecDisplayPanel::showErrorCaption(bool shown) {
    Error1Text->setVisible(shown);
}

void FecDisplayPanel::showVberText(const QString& text) {
    GvberTxt->setText(text);
    GvberTxt->show();
}

void FecDisplayPanel::hideVberText() {
    GvberTxt->hide();
}

void FecDisplayPanel::SetErrorTypeControl() {
    const ErrorTypeChoice choice =
        receiver::SetErrorTypeControl(m_fec.dvbModeItem(), m_host.shownReadouts().Standard,
                                      m_debug.choice(DebugChoice::ErrTypeGroupDVBS),
                                      m_debug.choice(DebugChoice::ErrTypeGroupDVBS2));
    if (choice.Caption) {
        Error1Text->setText(*choice.Caption);
    }
    if (!choice.write()) {
        return;
    }
    const ErrorCounterParams p{*choice.Type, m_debug.choice(DebugChoice::NbrOfEventGrp),
                               debugShown()};
    // Queued to the core in order with the ticks; the debug panel's read-back follows it.
    m_host.chipSequence(true, [this, p](boardlink::Stv09xxDriver& d) -> std::function<void()> {
        const ErrorCounterResult r = setErrorCounters(d, p);
        if (!r.written || !p.debug) {
            return {};
        }
        return [this, r] {
            if (r.ctrl1) {
                m_debug.showText(DebugReadout::ErrCtrl1txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl1}));
            }
            if (r.ctrl2) {
                m_debug.showText(DebugReadout::ErrCtrl2txt,
                                 platform::delphiFormat(QStringLiteral("$%x"), {*r.ctrl2}));
            }
        };
    });
}

bool FecDisplayPanel::afficheLdpcErreurs() {
    const receiver::TickReadings ldpc = m_host.tickReading(receiver::TickStep::LdpcErrors);
    const bool read = ldpc.ok(receiver::TickStep::LdpcErrors);
    const std::uint8_t err1 = ldpc.ldpcErr1, err0 = ldpc.ldpcErr0;
    const LdpcErrorCount count =
        receiver::afficheLdpcErreurs(m_host.nimProfile().isStv0903Family(), err1, err0);
    const std::int64_t errors = count.Errors;
    if (read) {
        showErrorCount(3, QString::number(errors));
        if (count.Clear && !m_host.chipCommand(&clearLdpcErrors)) {
            return false;
        }
    }
    if (debugShown()) {
        if (read) {
            m_debug.showText(DebugReadout::LDPCERRtxt,
                             platform::delphiFormat(QStringLiteral(" $%x-$%x"), {err1, err0}));
        }
        m_host.coreRead([this](boardlink::Stv09xxDriver& d) -> std::function<void()> {
            const std::optional<std::uint8_t> bch = readBchErrors(d);
            if (!bch) {
                return {};
            }
            return [this, bch] { m_debug.showText(DebugReadout::BCHerrTxt, hex(*bch)); };
        });
    }
    if (m_host.shownReadouts().Fec == kFecUnknown) {
        showErrorCount(3, QStringLiteral("----"));
        showErrorCount(1, QStringLiteral("----"));
    } else if (read) {
        const int percent = LdpcErrorPercent(errors);
        emit vberShown(percent);
        GvberTxt->setText(QString::number(percent) + QStringLiteral("%"));
        emit vberGaugeShown();
        GvberTxt->show();
        NbErr3Txt->show();
    }
    return true;
}

void FecDisplayPanel::AfficheErreurs() {
    if (isDvbs2Choice(m_host.shownReadouts().Standard, m_fec.dvbModeItem()) &&
        !afficheLdpcErreurs()) {
        return;
    }

    if (m_reads.tsViewItem() >= 3) {
        return;
    }
    const receiver::TickReadings counters = m_host.tickReading(receiver::TickStep::ErrorCounters);
    if (!counters.ok(receiver::TickStep::ErrorCounters)) {
        return;
    }
    const std::int32_t counter1 = counters.counter1, counter2 = counters.counter2;
    if (debugShown()) {
        m_debug.showText(DebugReadout::CountErr1txt, QString::number(counter1));
        m_debug.showText(DebugReadout::CountErr2Txt, QString::number(counter2));
    }
    if (m_host.shownReadouts().Fec == kFecUnknown) {
        showErrorCount(1, QStringLiteral("----"));
        showErrorCount(2, QStringLiteral("----"));
        return;
    }
    const ErrorCountersShown shown = receiver::AfficheErreurs(
        {counter1, counter2, m_debug.choice(DebugChoice::ErrTypeGroupDVBS),
         m_debug.choice(DebugChoice::ErrTypeGroupDVBS2), m_reads.averageTickPeriodMs(),
         m_reads.lowSymbolRate(), TsErrorEventRate});
    TsErrorEventRate = shown.EventRate;
    showErrorCount(1, shown.Counter1);
    showErrorCount(2, shown.Counter2);
    if (shown.Counter2Alarm) {
        setTextColours(NbErr2Txt, 0xFF, 0xFFFFFF);
    } else {
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
}

void FecDisplayPanel::AfficheVber() {
    // The Viterbi count is read only while the FEC is locked.
    std::optional<std::uint8_t> percent;
    if (m_host.lockLevels().FecLock) {
        const receiver::TickReadings viterbi =
            m_host.tickReading(receiver::TickStep::ViterbiErrors);
        if (viterbi.ok(receiver::TickStep::ViterbiErrors)) {
            percent = viterbi.viterbiPercent;
        }
    }
    const receiver::VberGauge shown = receiver::AfficheVber(m_host.lockLevels().FecLock, percent);
    if (shown.Enabled) {
        emit vberGaugeEnabled();
        setTextColours(NbErr1Txt, 0xFFFFFF, 0x000000);
        setTextColours(NbErr2Txt, 0xFFFFFF, 0x000000);
    }
    emit vberShown(shown.Gauge);
    if (percent) {
        m_vberFailureLogged = false;
    }
    // A demodulator left alone fails this read every tick: once is said.
    if (shown.LogLine && !(m_vberFailureLogged && m_reads.demodNotAnswering())) {
        m_host.Log(*shown.LogLine);
        m_vberFailureLogged = true;
    }
    if (shown.Text) {
        GvberTxt->setText(*shown.Text);
        GvberTxt->show();
    } else if (shown.HideText) {
        GvberTxt->hide();
    }
    if (shown.CountersBlank) {
        for (int counter = 1; counter <= 3; ++counter) {
            showErrorCount(counter, QStringLiteral("----"));
        }
    }
}

void FecDisplayPanel::showErrorDisplay(bool dvbs2) {
    const ErrorDisplay shown = receiver::showErrorDisplay(dvbs2, m_reads.tsViewItem());
    m_debug.showErrorTypes(dvbs2);
    m_debug.setChoice(dvbs2 ? DebugChoice::ErrTypeGroupDVBS2 : DebugChoice::ErrTypeGroupDVBS,
                      shown.TypeItem);
    m_debug.setChoice(DebugChoice::NbrOfEventGrp, shown.EventItem);
    if (!dvbs2) {
        emit vberGaugeShown();
    }
    emit vberCaptionChosen(shown.VberCaption);
    NbErr3Txt->setVisible(shown.ShowLdpcCount);
    SetErrorTypeControl();
}

}  // namespace frontpanel
