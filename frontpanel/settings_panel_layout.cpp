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

}  // namespace

void TfrmMain::arrangeSettingsPanel() {
    // Beside the trace picture (640, 8, 236 x 128 on the trace panel), above the glass frame,
    // which begins 246 pixels down the trace panel.
    const Place onTrace[] = {
        // The carrier search's rate scan.
        {RgSRfix, {188, 158, 116, 50}},
        {RgTSerrorBit, {308, 188, 90, 56}},
        // The TS flow.
        {TSdisplayModeRg, {402, 4, 96, 100}},
        {zGradBtn1, {402, 108, 96, 24}},
        {RefreshTimingRg, {402, 136, 96, 70}},
        {TSCFGHtxt, {402, 210, 60, 18}},
        // The tuner AGC.
        {AGC1RefBar, {502, 4, 94, 20}},
        {AGC1RefTxt, {598, 5, 38, 18}},
        {CBoxOscilloScale, {502, 28, 90, 20}},
        {AGC1betaBar, {502, 52, 94, 16}},
        {AGC1betaTxt, {598, 51, 38, 18}},
        {RgAGC1Speed, {502, 72, 90, 56}},
        {PushPull, {502, 132, 90, 20}},
        // Under the trace picture: the demodulator AGC and the video size read-outs.
        {rgAGC2ref, {640, 166, 90, 70}},
        {AGC2RefBar, {736, 168, 96, 16}},
        {AGC2RefTxt, {836, 167, 40, 18}},
        {AGC2coefBar, {736, 190, 96, 16}},
        {AGC2coefTxt, {836, 189, 40, 18}},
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
        {DVBmodeRg, {430, 330, 80, 76}},     {FecSQPSKrg, {430, 410, 80, 152}},
        {AllFECPanel, {514, 330, 126, 230}}, {ManualFECPanel, {514, 330, 200, 230}},
        {SelectModRg, {718, 330, 80, 50}},   {optimizeChk, {802, 332, 84, 20}},
        {Chart1, {718, 384, 168, 178}},
    };
    for (const Place& place : onSettings) {
        placeOn(PanelReglages, place);
    }
    // Thin margins, so that the smaller chart keeps its title whole.
    Chart1->chart()->layout()->setContentsMargins(0, 0, 0, 0);
    Chart1->chart()->setMargins(QMargins(2, 2, 2, 2));
    arrangeCaptionRoom();
    arrangeDebugPanel();
}

void TfrmMain::arrangeCaptionRoom() {
    // Rows with a line free above each bar and a column free left of each read-out, where the
    // caption labels go.
    const int line = QFontMetrics(TracePanel->font()).height() + 2;
    // The tuner AGC: each bar under its caption.
    int y = 2 + line;
    AGC1RefBar->setGeometry(502, y, 94, 16);
    AGC1RefTxt->setGeometry(598, y, 38, 16);
    y += 18;
    CBoxOscilloScale->setGeometry(502, y, 90, 20);
    y += 22 + line;
    AGC1betaBar->setGeometry(502, y, 94, 16);
    AGC1betaTxt->setGeometry(598, y, 38, 16);
    y += 20;
    RgAGC1Speed->setGeometry(502, y, 90, 56);
    PushPull->setGeometry(502, y + 58, 90, 20);
    // The demodulator AGC under the trace picture, and the video size read-outs.
    y = 140 + line;
    AGC2RefBar->setGeometry(736, y, 96, 16);
    AGC2RefTxt->setGeometry(836, y, 40, 16);
    y += 17 + line;
    AGC2coefBar->setGeometry(736, y, 96, 16);
    AGC2coefTxt->setGeometry(836, y, 40, 16);
    y += 19;
    const int sizeCaption = 62;
    FormatTxt->setGeometry(736, y, 34, 18);
    largeurTxt->setGeometry(774 + sizeCaption, y, 44, 18);
    hauteurTxt->setGeometry(774 + sizeCaption, y + 18, 44, 18);

    // The symbol rates above the trace panel: a caption column left of the read-outs.
    stSRlu->setGeometry(726, 2, 76, 18);
    SRtrouveTxt->setGeometry(726, 20, 76, 18);
    stDeviationSymbolrate->setGeometry(740, 38, 62, 18);
    CarrierWidthTxt->setGeometry(726, 56, 76, 18);
    StFreqReal->setGeometry(806, 2, 82, 18);
    CboxBBgain->setGeometry(806, 20, 82, 20);

    // The tuner column's bars, each under its caption, above the RF input choice; the LNB
    // choices give up their spare height to leave the RF input choice its own. The presets stay:
    // the QO-100 panel lies over them and the last row shows under it.
    y = m_lnb->placeInTunerColumn(354, 70) + 1;
    m_tuning->placeOffsetBar(y);
    y += 16 + line;
    TBarBandWidth->setGeometry(8, y, 114, 16);
    BandWidthTxt->setGeometry(126, y, 40, 16);
    y += 16 + line;
    TbarBaseBandGain->setGeometry(8, y, 114, 16);
    BaseBandGainTxt->setGeometry(126, y, 40, 16);
    y += 17;
    FplugChoiceRg->setGeometry(8, y, 70, PanelCommandesTuner->height() - y);
    LnaAchk->setGeometry(84, y + 4, 80, 20);
    LnaBchk->setGeometry(84, y + 26, 80, 20);

    // The PIDs with their caption on their left.
    mskVideoPid->setGeometry(40, mskVideoPid->y(), 64, mskVideoPid->height());
    mskAudioPid->setGeometry(108, mskAudioPid->y(), 64, mskAudioPid->height());

    // The decoding column: the names, the buttons and the read-outs give up their spare height,
    // so that the codecs and the set frequency each have a line free above them for their
    // captions. Each of the copy and offset buttons goes under the read-out it acts on, narrow
    // enough to leave that read-out's caption room on its right.
    const int text = QFontMetrics(PanelDecodage->font()).height();
    NimNameTxt->setGeometry(8, 2, 164, text + 2);
    KelvarionerNameTxt->setGeometry(8, 4 + text, 164, text + 2);
    y = 6 + 2 * text;
    for (QWidget* w : {static_cast<QWidget*>(AutoPIDbtn), static_cast<QWidget*>(GetInfoIni)}) {
        w->setGeometry(w->x(), y, w->width(), 20);
    }
    y += 20 + text + 2;
    const int row = text + 1;
    const auto readOuts = [&](QWidget* left, QWidget* right) {
        left->setGeometry(8, y, 80, row);
        right->setGeometry(92, y, 80, row);
        y += row;
    };
    readOuts(V_CodecTxt, A_CodecTxt);
    y += text + 2;
    y = m_tuning->placeInDecodingColumn(y, row, Freq2MiseTxt);
    // The buttons' faces keep room for their captions at 20 pixels high.
    for (controls::TzGradBtn* button : programBtns) {
        button->setGeometry(button->x(), y, button->width(), 20);
        y += 20;
    }
    // The record switch's caption goes under it; the statistics' stop moves right of it.
    StopPacketsCountChk->setGeometry(80, 419, 92, 20);

    // The instruments: the meters and the rows under them move down, leaving a line under the
    // LEDs for the carrier LED's caption.
    for (QWidget* w : {static_cast<QWidget*>(MeterNoise), static_cast<QWidget*>(MeterLevel1),
                       static_cast<QWidget*>(PanelCarrierLock), static_cast<QWidget*>(StNoise),
                       static_cast<QWidget*>(StNiveaudBm), static_cast<QWidget*>(BtnSound),
                       static_cast<QWidget*>(CNchange), static_cast<QWidget*>(zLedCarrier),
                       static_cast<QWidget*>(zLedSync), static_cast<QWidget*>(zLedTSdataStatus)}) {
        w->move(w->x(), w->y() + 16);
    }
    // The signal read-outs are short, and leave the error counters' caption room on their left.
    for (QLabel* l : {StVber, IValTxt, QvalTxt}) {
        l->resize(104, l->height());
    }
}

void TfrmMain::arrangeDebugPanel() {
    // The debug panel lies under the instrument row: it keeps within a 1080-pixel screen by
    // moving its lowest rows and groups to a column on its right, where a 1920-pixel screen
    // has room.
    constexpr int kHeight = 340;
    constexpr int kColumn = 1598;
    for (QObject* o : PanelDebug->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The read-outs under the AGC row, left of the error groups.
        if (w != nullptr && !w->isWindow() && w->x() < 300 && w->y() >= 338) {
            w->move(w->x() + kColumn - 4, w->y() - 336);
        }
    }
    const auto place = [this](const char* name, int left, int top) {
        if (auto* w = PanelDebug->findChild<QWidget*>(QString::fromLatin1(name))) {
            w->move(left, top);
        }
    };
    place("NbrOfEventGrp", kColumn, 110);
    place("Select2ModRgOld", kColumn + 156, 110);
    place("SRminiTuningRg", kColumn + 156, 178);
    place("TMGCFGtxt", kColumn, 264);
    place("TMGCFG3txt", kColumn + 48, 264);
    place("couleurTxt", kColumn + 96, 264);
    // The register panel's measuring point goes right of its other groups.
    if (auto* point = registerPanel->findChild<QWidget*>(QStringLiteral("RgPointMeasure"))) {
        point->move(502, 4);
    }
    registerPanel->resize(660, kHeight - 4);
    PanelDebug->resize(kColumn + 306, kHeight);
}

}  // namespace frontpanel
