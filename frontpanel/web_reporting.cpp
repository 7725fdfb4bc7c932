// The web measurement report and the CSV log on the front panel: the web and save buttons, the
// report thread they start and stop, the copy of the displayed values it reports, and its
// results.

#include <QDateTime>
#include <QDir>

#include "frontpanel/panel_widgets.h"
#include "frontpanel/tfrmmain.h"
#include "net/http_post.h"

namespace frontpanel {

using controls::PictureButton;

void TfrmMain::buildWebButtons() {
    WebOnOffBtn = new PictureButton(QStringLiteral("WebOnOffBtn"), PictureButton::Pictures::Orange,
                                    QStringLiteral("web"), PanelReglages);
    WebOnOffBtn->setGeometry(112, 2, 50, 22);
    connect(WebOnOffBtn, &PictureButton::clicked, this, &TfrmMain::WebOnOffBtnClick);
    SaveOnOffBtn =
        new PictureButton(QStringLiteral("SaveOnOffBtn"), PictureButton::Pictures::Orange,
                          QStringLiteral("save"), PanelReglages);
    SaveOnOffBtn->setGeometry(166, 2, 50, 22);
    connect(SaveOnOffBtn, &PictureButton::clicked, this, &TfrmMain::SaveOnOffBtnClick);
    SaveXMLdata = panelSwitch(PanelDebug, "SaveXMLdata", "XMLdata", 756, 236);
    SizeMemStream = panelLabel(PanelReglages, "SizeMemStream", 112, 28, 60);
    NbWebErrTxt = panelLabel(PanelReglages, "NbWebErrTxt", 176, 28, 40);
    NbWebErrTxt->setText(QStringLiteral("0"));
    TxtErrorNumber = panelLabel(PanelReglages, "TxtErrorNumber", 220, 28, 64);
}

void TfrmMain::WebOnOffBtnClick() {
    WebOnOffBtn->setPressed(WebOnOffBtn->Tag == 0);
    WebPostErrors = 0;
    XMLClick();
}

void TfrmMain::SaveOnOffBtnClick() {
    SaveOnOffBtn->setPressed(SaveOnOffBtn->Tag == 0);
    XMLClick();
}

void TfrmMain::stopWebThread() {
    // Bounded: the thread never waits for this thread without watching for its stop.
    FWebThread.reset();
}

void TfrmMain::XMLClick() {
    const std::optional<QUrl> service = net::WebServiceUrl(config.WebHost);
    if (WebOnOffBtn->Tag == 1 && !service) {
        WebOnOffBtn->setPressed(false);
        Log(config.WebHost.trimmed().isEmpty()
                ? QStringLiteral("Web reporting off: no WebHost in [WebMonitoring]")
                : QStringLiteral("Web reporting off: WebHost \"%1\" is not a host name or "
                                 "address with an optional port")
                      .arg(config.WebHost));
    }
    if (WebOnOffBtn->Tag == 1 && service && service->scheme() == QStringLiteral("http") &&
        !m_plainHttpLogged) {
        m_plainHttpLogged = true;
        Log(
            QStringLiteral("WebHost uses http://: the forum password goes over the network in "
                           "the clear"));
    }
    if (WebOnOffBtn->Tag == 1 || SaveOnOffBtn->Tag == 1) {
        stopWebThread();
        net::TWebThread::Hooks hooks;
        hooks.CopyFormValues = [this] { return CopyFormValues(); };
        hooks.ShowPostResult = [this](const net::PostResult& result) { ShowPostResult(result); };
        hooks.Failed = [this](const QString& reason) {
            // The thread has ended: say why and show both switches off.
            Log(reason);
            WebOnOffBtn->setPressed(false);
            SaveOnOffBtn->setPressed(false);
            XMLClick();
        };
        FWebThread = std::make_unique<net::TWebThread>(this, std::move(hooks), service, CsvLogFile,
                                                       WebPostErrors, QDir::currentPath());
        if (SaveOnOffBtn->Tag == 1 && !CsvLogOpen()) {
            CsvLogName = net::CsvLogFileName(config.OM_ID, QDateTime::currentDateTime());
            if (!CsvLogFile.open(QDir::current().filePath(CsvLogName))) {
                Log(QStringLiteral("CSV log %1 could not be opened").arg(CsvLogName));
            }
        }
    } else {
        stopWebThread();
        SizeMemStream->setText(QStringLiteral("----------"));
    }
    if (SaveOnOffBtn->Tag == 0 && CsvLogOpen()) {
        CsvLogFile.close();
    }
}

net::WebSample TfrmMain::CopyFormValues() {
    net::WebSample s;
    s.WebOn = WebOnOffBtn->Tag == 1;
    s.SaveOn = SaveOnOffBtn->Tag == 1;
    s.SaveXmlData = SaveXMLdata->isChecked();

    s.freqtxt = m_tuning->frequencyText();
    s.val1 = s.freqtxt.toUInt();
    const receiver::ReportMeasurementTexts measured = receiver::ReportTexts(measurements);
    s.bbgaintxt = measured.bbgain;
    s.agc1txt = measured.agc1;
    s.rfleveltxt = measured.rflevel;
    s.mertxt = measured.mer;
    s.vbertxt = QString::number(measurements.VberPercent);
    if (DVBmodeRg->itemIndex() != 0 && LiveStandard != 1) {
        s.viterrtxt = QStringLiteral("LDPC_") + readouts.ErrorCounts[2];
        s.rserrtxt = QStringLiteral("BCH_") + readouts.ErrorCounts[0];
    } else {
        s.viterrtxt = readouts.ErrorCounts[0];
        s.rserrtxt = readouts.ErrorCounts[1];
    }
    s.fecValTxt = readouts.Fec;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    s.freqlocktxt = flag(levels.CarrierLock);
    s.srlocktxt = flag(levels.DefinitiveLock);
    s.TS_OkTxt = levels.TsDataPresent && readouts.ErrorCounts[1] == QStringLiteral("0")
                     ? QStringLiteral("1")
                     : QStringLiteral("0");

    net::BoardKind board;
    board.NimType = state.NimType;
    board.Nox2 = state.IsNox2Board;
    board.Nox = state.IsNoxBoard;
    board.Tavorin = state.IsTavorinBoard;
    board.G = state.IsGBoard;
    board.GpioOrPlain = state.IsR2GpioBoard || state.IsPlainBoard;
    BoardReportName = net::BoardReportName(board);

    // What the report thread also needs, taken here on the window thread with the rest.
    s.ReportVersion = ReportVersion;
    s.Station_ID = config.Station_ID;
    s.OM_ID = config.OM_ID;
    s.ForumPassword = config.ForumPassword;
    s.Locator = config.Locator;
    s.Ville = config.Ville;
    s.DirectionAntenne = config.DirectionAntenne;
    s.GainAntennedB = config.GainAntennedB;
    s.GainPreamplidB = config.GainPreamplidB;
    s.BoardReportName = BoardReportName;
    s.SymbolRateKs = tuning.SymbolRateKs;
    s.NimType = state.NimType;
    s.CnrTenths = CnrTenths;
    s.LastFreqPreset = tuning.LastFreqPreset;
    s.FreqValue = config.FreqValue;
    s.FreqText = config.FreqText;
    std::copy_n(ConstellI.begin(), 16, s.ConstellI.begin());
    std::copy_n(ConstellQ.begin(), 16, s.ConstellQ.begin());
    return s;
}

void TfrmMain::ShowPostResult(const net::PostResult& result) {
    SizeMemStream->setText(result.sizeTxt);
    NbWebErrTxt->setText(result.NbErrTxt);
    TxtErrorNumber->setText(result.NumErrTxt);
    if (result.switchWebOff) {
        WebOnOffBtn->setPressed(false);
    }
}

}  // namespace frontpanel
