// Where the expert view's settings sit. The settings panel's lower left holds the small video in
// its glass frame, and the trace picture fills only the right of the trace panel, so the search,
// AGC and TS settings go on the trace panel's free left part and the FEC choice and the payload
// chart on the free lower right. Every rectangle here is at the design size.

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsLayout>

#include "frontpanel/tfrmmain.h"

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

// A control of the tuner and AGC panel, which the window only places.
QWidget* tunerAgc(const QObject& window, const char* name) {
    return window.findChild<QWidget*>(QLatin1String(name));
}

}  // namespace

void TfrmMain::arrangeSettingsPanel() {
    // Beside the trace picture (640, 8, 236 x 128 on the trace panel), above the glass frame,
    // which begins 246 pixels down the trace panel.
    const Place onTrace[] = {
        // The carrier search's rate scan.
        {named(PanelReglages, "RgSRfix"), {188, 158, 116, 50}},
        {RgTSerrorBit, {308, 188, 90, 56}},
        // The TS flow.
        {TSdisplayModeRg, {402, 4, 96, 100}},
        {m_tsStatistics->packetRateButton(), {402, 108, 96, 24}},
        {named(PanelReglages, "RefreshTimingRg"), {402, 136, 96, 70}},
        {TSCFGHtxt, {402, 210, 60, 18}},
        // The tuner AGC.
        {AGC1RefBar, {502, 4, 94, 20}},
        {tunerAgc(*this, "AGC1RefTxt"), {598, 5, 38, 18}},
        {CBoxOscilloScale, {502, 28, 90, 20}},
        {tunerAgc(*this, "AGC1betaBar"), {502, 52, 94, 16}},
        {tunerAgc(*this, "AGC1betaTxt"), {598, 51, 38, 18}},
        {tunerAgc(*this, "RgAGC1Speed"), {502, 72, 90, 56}},
        {PushPull, {502, 132, 90, 20}},
        // Under the trace picture: the demodulator AGC and the video size read-outs.
        {tunerAgc(*this, "rgAGC2ref"), {640, 166, 90, 70}},
        {AGC2RefBar, {736, 168, 96, 16}},
        {tunerAgc(*this, "AGC2RefTxt"), {836, 167, 40, 18}},
        {tunerAgc(*this, "AGC2coefBar"), {736, 190, 96, 16}},
        {tunerAgc(*this, "AGC2coefTxt"), {836, 189, 40, 18}},
        {FormatTxt, {736, 214, 40, 18}},
        {largeurTxt, {780, 214, 50, 18}},
        {hauteurTxt, {834, 214, 50, 18}},
    };
    // The carrier search.
    m_search->placeOnTrace([this](QWidget* w, const QRect& rect) {
        placeOn(TracePanel, {w, rect});
    });
    for (const Place& place : onTrace) {
        placeOn(TracePanel, place);
    }

    // Right of the glass frame (which ends at 427) and under the trace panel (which ends at 327).
    // The manual FEC panel takes the place of the automatic one, wider.
    const Place onSettings[] = {
        {optimizeChk, {802, 332, 84, 20}},
        {m_tsStatistics->payloadChart(), {718, 384, 168, 178}},
    };
    fecPanel->arrangeOnSettingsPanel([this](QWidget* w, const QRect& rect) {
        placeOn(PanelReglages, {w, rect});
    });
    for (const Place& place : onSettings) {
        placeOn(PanelReglages, place);
    }
    // Thin margins, so that the smaller chart keeps its title whole.
    m_tsStatistics->payloadChart()->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    m_tsStatistics->payloadChart()->chart()->setMargins(QMargins(2, 2, 2, 2));
    arrangeCaptionRoom();
    PanelDebug->arrangeWithinScreen(*registerPanel);
}

void TfrmMain::arrangeCaptionRoom() {
    // Rows with a line free above each bar and a column free left of each read-out, where the
    // caption labels go.
    const int line = QFontMetrics(TracePanel->font()).height() + 2;
    // The tuner AGC: each bar under its caption.
    int y = 2 + line;
    AGC1RefBar->setGeometry(502, y, 94, 16);
    tunerAgc(*this, "AGC1RefTxt")->setGeometry(598, y, 38, 16);
    y += 18;
    CBoxOscilloScale->setGeometry(502, y, 90, 20);
    y += 22 + line;
    tunerAgc(*this, "AGC1betaBar")->setGeometry(502, y, 94, 16);
    tunerAgc(*this, "AGC1betaTxt")->setGeometry(598, y, 38, 16);
    y += 20;
    tunerAgc(*this, "RgAGC1Speed")->setGeometry(502, y, 90, 56);
    PushPull->setGeometry(502, y + 58, 90, 20);
    // The demodulator AGC under the trace picture, and the video size read-outs.
    y = 140 + line;
    AGC2RefBar->setGeometry(736, y, 96, 16);
    tunerAgc(*this, "AGC2RefTxt")->setGeometry(836, y, 40, 16);
    y += 17 + line;
    tunerAgc(*this, "AGC2coefBar")->setGeometry(736, y, 96, 16);
    tunerAgc(*this, "AGC2coefTxt")->setGeometry(836, y, 40, 16);
    y += 19;
    const int sizeCaption = 62;
    FormatTxt->setGeometry(736, y, 34, 18);
    largeurTxt->setGeometry(774 + sizeCaption, y, 44, 18);
    hauteurTxt->setGeometry(774 + sizeCaption, y + 18, 44, 18);

    // The symbol rates above the trace panel: a caption column left of the read-outs.
    named(PanelReglages, "stSRlu")->setGeometry(726, 2, 76, 18);
    named(PanelReglages, "SRtrouveTxt")->setGeometry(726, 20, 76, 18);
    named(PanelReglages, "stDeviationSymbolrate")->setGeometry(740, 38, 62, 18);
    named(PanelReglages, "CarrierWidthTxt")->setGeometry(726, 56, 76, 18);
    named(PanelReglages, "StFreqReal")->setGeometry(806, 2, 82, 18);
    CboxBBgain->setGeometry(806, 20, 82, 20);

    // The tuner column's bars, each under its caption, above the RF input choice; the LNB
    // choices give up their spare height to leave the RF input choice its own. The presets stay:
    // the QO-100 panel lies over them and the last row shows under it.
    y = m_lnb->placeInTunerColumn(354, 70) + 1;
    m_tuning->placeOffsetBar(y);
    y += 16 + line;
    m_symbolRate->bandwidthBar()->setGeometry(8, y, 114, 16);
    tunerAgc(*this, "BandWidthTxt")->setGeometry(126, y, 40, 16);
    y += 16 + line;
    TbarBaseBandGain->setGeometry(8, y, 114, 16);
    tunerAgc(*this, "BaseBandGainTxt")->setGeometry(126, y, 40, 16);
    y += 17;
    FplugChoiceRg->setGeometry(8, y, 70, PanelCommandesTuner->height() - y);
    LnaAchk->setGeometry(84, y + 4, 80, 20);
    LnaBchk->setGeometry(84, y + 26, 80, 20);

    // The PIDs with their caption on their left.
    m_programs->placePidEntries();

    // The decoding column: the names, the buttons and the read-outs give up their spare height,
    // so that the codecs and the set frequency each have a line free above them for their
    // captions. Each of the copy and offset buttons goes under the read-out it acts on, narrow
    // enough to leave that read-out's caption room on its right.
    const int text = QFontMetrics(PanelDecodage->font()).height();
    NimNameTxt->setGeometry(8, 2, 164, text + 2);
    KelvarionerNameTxt->setGeometry(8, 4 + text, 164, text + 2);
    y = 6 + 2 * text;
    m_programs->placeDetectionButtons(y);
    y += 20 + text + 2;
    const int row = text + 1;
    m_playback->placeCodecReadouts(y, row);
    y += row;
    y += text + 2;
    y = m_tuning->placeInDecodingColumn(y, row, tunerAgc(*this, "Freq2MiseTxt"));
    y = m_programs->placeProgramButtons(y);
    // The record switch's caption goes under it; the statistics' stop moves right of it.
    m_streamOutputs->placeStopStatistics(QRect(80, 419, 92, 20));

    // The instruments: the meters and the rows under them move down, leaving a line under the
    // LEDs for the carrier LED's caption.
    for (QWidget* w :
         {named(PanelInstruments, "MeterNoise"), named(PanelInstruments, "MeterLevel1"),
          named(PanelInstruments, "PanelCarrierLock"), named(PanelInstruments, "StNoise"),
          named(PanelInstruments, "StNiveaudBm"), named(PanelInstruments, "BtnSound"),
          named(PanelInstruments, "CNchange"), named(PanelInstruments, "zLedCarrier"),
          named(PanelInstruments, "zLedSync"), named(PanelInstruments, "zLedTSdataStatus")}) {
        w->move(w->x(), w->y() + 16);
    }
    // The signal read-outs are short, and leave the error counters' caption room on their left.
    for (QLabel* l : {named<QLabel>(PanelInstruments, "StVber"), IValTxt, QvalTxt}) {
        l->resize(104, l->height());
    }
}

}  // namespace frontpanel
