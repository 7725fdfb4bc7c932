// The setters of what the window shows of the signal: each keeps the value and shows it, so
// that the value the logic reads and the label the user sees never differ.
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

void TfrmMain::showStandard(int standard, const QString& text) {
    readouts.Standard = standard;
    readouts.StandardText = text;
    // The core's ticks read the standard shown.
    core->setLiveStandard(standard);
    m_lockStatus->showDemodState(text);
}

void TfrmMain::showFec(const QString& text) {
    readouts.Fec = text;
    FecTxt->setText(text);
}

void TfrmMain::showInfoProgram(const QString& text) {
    readouts.InfoProgram = text;
    InfoProgramTxt->setText(text);
}

void TfrmMain::showVideoFormat(const QString& text) {
    readouts.VideoFormat = text;
    FormatTxt->setText(text);
}

void TfrmMain::showVideoWidth(const QString& text) {
    readouts.VideoWidth = text;
    largeurTxt->setText(text);
}

void TfrmMain::showVideoHeight(const QString& text) {
    readouts.VideoHeight = text;
    hauteurTxt->setText(text);
}

void TfrmMain::showTsBitrate(const QString& text) {
    readouts.TsBitrateText = text;
    TSbitrateTxt->setText(text);
}

void TfrmMain::showInputBitrate(const QString& text) {
    readouts.InputBitrateText = text;
    Input_bitrateTxt->setText(text);
}

void TfrmMain::showNimName(const QString& text) {
    readouts.NimName = text;
    NimNameTxt->setText(text);
}

}  // namespace frontpanel
