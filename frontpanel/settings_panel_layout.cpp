// Where the expert view's settings sit. The settings panel's lower left holds the small video in
// its glass frame, and the trace picture fills only the right of the trace panel, so the search,
// AGC and TS settings go on the trace panel's free left part and the FEC choice and the payload
// chart on the free lower right. Every rectangle here is at the design size.

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsLayout>
#include <QLabel>
#include <QMainWindow>

#include "frontpanel/debug_panel.h"
#include "frontpanel/fec_panel.h"
#include "frontpanel/lnb_panel.h"
#include "frontpanel/playback_panel.h"
#include "frontpanel/programs_panel.h"
#include "frontpanel/register_panel.h"
#include "frontpanel/search_panel.h"
#include "frontpanel/stream_outputs_panel.h"
#include "frontpanel/ts_statistics_panel.h"
#include "frontpanel/tuning_panel.h"
#include "frontpanel/window_frames.h"
#include "frontpanel/window_views.h"

namespace frontpanel {

namespace {

struct Place {
    QWidget* widget;
    QRect rect;
};

void placeOn(QWidget* parent, const Place& place) {
    QWidget* w = place.widget;
    if (w->parentWidget() != parent) {
        // A new parent hides the widget; those hidden on purpose stay hidden.
        const bool hidden = w->testAttribute(Qt::WA_WState_ExplicitShowHide) &&
                            w->testAttribute(Qt::WA_WState_Hidden);
        w->setParent(parent);
        w->setVisible(!hidden);
    }
    w->setGeometry(place.rect);
}

// A panel's widget, found by name as its captions are.
template <typename W = QWidget>
W* named(QWidget* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
}

// A control of another panel, which the layout only places: found by name, as its caption is.
template <typename W = QWidget>
W* placed(const QObject& window, const char* name) {
    return window.findChild<W*>(QLatin1String(name));
}

}  // namespace

void WindowViews::arrangeSettingsPanel(const ArrangedPanels& panels) {
    // Beside the trace picture (640, 8, 236 x 128 on the trace panel), above the glass frame,
    // which begins 246 pixels down the trace panel.
    const Place onTrace[] = {
        // The carrier search's rate scan.
        {placed(m_window, "RgSRfix"), {188, 158, 116, 50}},
        {placed(m_window, "RgTSerrorBit"), {308, 188, 90, 56}},
        // The TS flow.
        {placed(m_window, "TSdisplayModeRg"), {402, 4, 96, 100}},
        {panels.tsStatistics.packetRateButton(), {402, 108, 96, 24}},
        {named(m_frames.PanelReglages, "RefreshTimingRg"), {402, 136, 96, 70}},
        {placed(m_window, "TSCFGHtxt"), {402, 210, 60, 18}},
        // The tuner AGC.
        {placed(m_window, "AGC1RefBar"), {502, 4, 94, 20}},
        {placed(m_window, "AGC1RefTxt"), {598, 5, 38, 18}},
        {placed(m_window, "CBoxOscilloScale"), {502, 28, 90, 20}},
        {placed(m_window, "AGC1betaBar"), {502, 52, 94, 16}},
        {placed(m_window, "AGC1betaTxt"), {598, 51, 38, 18}},
        {placed(m_window, "RgAGC1Speed"), {502, 72, 90, 56}},
        {placed(m_window, "PushPull"), {502, 132, 90, 20}},
        // Under the trace picture: the demodulator AGC and the video size read-outs.
        {placed(m_window, "rgAGC2ref"), {640, 166, 90, 70}},
        {placed(m_window, "AGC2RefBar"), {736, 168, 96, 16}},
        {placed(m_window, "AGC2RefTxt"), {836, 167, 40, 18}},
        {placed(m_window, "AGC2coefBar"), {736, 190, 96, 16}},
        {placed(m_window, "AGC2coefTxt"), {836, 189, 40, 18}},
        {placed(m_window, "FormatTxt"), {736, 214, 40, 18}},
        {placed(m_window, "largeurTxt"), {780, 214, 50, 18}},
        {placed(m_window, "hauteurTxt"), {834, 214, 50, 18}},
    };
    // The carrier search.
    panels.search.placeOnTrace([this](QWidget* w, const QRect& rect) {
        placeOn(m_frames.TracePanel, {w, rect});
    });
    for (const Place& place : onTrace) {
        placeOn(m_frames.TracePanel, place);
    }

    // Right of the glass frame (which ends at 427) and under the trace panel (which ends at 327).
    // The manual FEC panel takes the place of the automatic one, wider.
    const Place onSettings[] = {
        {placed(m_window, "optimizeChk"), {802, 332, 84, 20}},
        {panels.tsStatistics.payloadChart(), {718, 384, 168, 178}},
    };
    panels.fec.arrangeOnSettingsPanel([this](QWidget* w, const QRect& rect) {
        placeOn(m_frames.PanelReglages, {w, rect});
    });
    for (const Place& place : onSettings) {
        placeOn(m_frames.PanelReglages, place);
    }
    // Thin margins, so that the smaller chart keeps its title whole.
    panels.tsStatistics.payloadChart()->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    panels.tsStatistics.payloadChart()->chart()->setMargins(QMargins(2, 2, 2, 2));
    arrangeCaptionRoom(panels);
    m_frames.PanelDebug->arrangeWithinScreen(panels.registers);
}

void WindowViews::arrangeCaptionRoom(const ArrangedPanels& panels) {
    // Rows with a line free above each bar and a column free left of each read-out, where the
    // caption labels go.
    const int line = QFontMetrics(m_frames.TracePanel->font()).height() + 2;
    // The tuner AGC: each bar under its caption.
    int y = 2 + line;
    placed(m_window, "AGC1RefBar")->setGeometry(502, y, 94, 16);
    placed(m_window, "AGC1RefTxt")->setGeometry(598, y, 38, 16);
    y += 18;
    placed(m_window, "CBoxOscilloScale")->setGeometry(502, y, 90, 20);
    y += 22 + line;
    placed(m_window, "AGC1betaBar")->setGeometry(502, y, 94, 16);
    placed(m_window, "AGC1betaTxt")->setGeometry(598, y, 38, 16);
    y += 20;
    placed(m_window, "RgAGC1Speed")->setGeometry(502, y, 90, 56);
    placed(m_window, "PushPull")->setGeometry(502, y + 58, 90, 20);
    // The demodulator AGC under the trace picture, and the video size read-outs.
    y = 140 + line;
    placed(m_window, "AGC2RefBar")->setGeometry(736, y, 96, 16);
    placed(m_window, "AGC2RefTxt")->setGeometry(836, y, 40, 16);
    y += 17 + line;
    placed(m_window, "AGC2coefBar")->setGeometry(736, y, 96, 16);
    placed(m_window, "AGC2coefTxt")->setGeometry(836, y, 40, 16);
    y += 19;
    const int sizeCaption = 62;
    placed(m_window, "FormatTxt")->setGeometry(736, y, 34, 18);
    placed(m_window, "largeurTxt")->setGeometry(774 + sizeCaption, y, 44, 18);
    placed(m_window, "hauteurTxt")->setGeometry(774 + sizeCaption, y + 18, 44, 18);

    // The symbol rates above the trace panel: a caption column left of the read-outs.
    placed(m_window, "stSRlu")->setGeometry(726, 2, 76, 18);
    placed(m_window, "SRtrouveTxt")->setGeometry(726, 20, 76, 18);
    placed(m_window, "stDeviationSymbolrate")->setGeometry(740, 38, 62, 18);
    placed(m_window, "CarrierWidthTxt")->setGeometry(726, 56, 76, 18);
    named(m_frames.PanelReglages, "StFreqReal")->setGeometry(806, 2, 82, 18);
    placed(m_window, "CboxBBgain")->setGeometry(806, 20, 82, 20);

    // The tuner column's bars, each under its caption, above the RF input choice; the LNB
    // choices give up their spare height to leave the RF input choice its own. The presets stay:
    // the QO-100 panel lies over them and the last row shows under it.
    y = panels.lnb.placeInTunerColumn(354, 70) + 1;
    panels.tuning.placeOffsetBar(y);
    y += 16 + line;
    placed(m_window, "TBarBandWidth")->setGeometry(8, y, 114, 16);
    placed(m_window, "BandWidthTxt")->setGeometry(126, y, 40, 16);
    y += 16 + line;
    placed(m_window, "TbarBaseBandGain")->setGeometry(8, y, 114, 16);
    placed(m_window, "BaseBandGainTxt")->setGeometry(126, y, 40, 16);
    y += 17;
    placed(m_window, "FplugChoiceRg")
        ->setGeometry(8, y, 70, m_frames.PanelCommandesTuner->height() - y);
    placed(m_window, "LnaAchk")->setGeometry(84, y + 4, 80, 20);
    placed(m_window, "LnaBchk")->setGeometry(84, y + 26, 80, 20);

    // The PIDs with their caption on their left.
    panels.programs.placePidEntries();

    // The decoding column: the names, the buttons and the read-outs give up their spare height,
    // so that the codecs and the set frequency each have a line free above them for their
    // captions. Each of the copy and offset buttons goes under the read-out it acts on, narrow
    // enough to leave that read-out's caption room on its right.
    const int text = QFontMetrics(m_frames.PanelDecodage->font()).height();
    placed(m_window, "NimNameTxt")->setGeometry(8, 2, 164, text + 2);
    m_frames.KelvarionerNameTxt->setGeometry(8, 4 + text, 164, text + 2);
    y = 6 + 2 * text;
    panels.programs.placeDetectionButtons(y);
    y += 20 + text + 2;
    const int row = text + 1;
    m_playback.placeCodecReadouts(y, row);
    y += row;
    y += text + 2;
    y = panels.tuning.placeInDecodingColumn(y, row, placed(m_window, "Freq2MiseTxt"));
    y = panels.programs.placeProgramButtons(y);
    // The record switch's caption goes under it; the statistics' stop moves right of it.
    panels.streamOutputs.placeStopStatistics(QRect(80, 419, 92, 20));

    // The instruments: the meters and the rows under them move down, leaving a line under the
    // LEDs for the carrier LED's caption.
    for (QWidget* w : {named(m_frames.PanelInstruments, "MeterNoise"),
                       named(m_frames.PanelInstruments, "MeterLevel1"),
                       named(m_frames.PanelInstruments, "PanelCarrierLock"),
                       named(m_frames.PanelInstruments, "StNoise"),
                       named(m_frames.PanelInstruments, "StNiveaudBm"),
                       named(m_frames.PanelInstruments, "BtnSound"),
                       named(m_frames.PanelInstruments, "CNchange"),
                       named(m_frames.PanelInstruments, "zLedCarrier"),
                       named(m_frames.PanelInstruments, "zLedSync"),
                       named(m_frames.PanelInstruments, "zLedTSdataStatus")}) {
        w->move(w->x(), w->y() + 16);
    }
    // The signal read-outs are short, and leave the error counters' caption room on their left.
    for (QLabel* l : {named<QLabel>(m_frames.PanelInstruments, "StVber"),
                      placed<QLabel>(m_window, "IValTxt"), placed<QLabel>(m_window, "QvalTxt")}) {
        l->resize(104, l->height());
    }
}

}  // namespace frontpanel
