#pragma once
// The frames the window's panels sit on, and the few widgets the layout moves with them. The
// window builds them at start-up; the panels and the layout are given them.

class QFrame;
class QLabel;

namespace controls {
class TzCompCanvas;
class TzGradBtn;
}  // namespace controls

namespace frontpanel {

class DebugPanel;
class ExternalSetupPanel;
class ExtraSettingsPanel;
class InfoPanel;
class LogoPicture;
class QO100Panel;
class VideoPanel;

struct WindowFrames {
    // The panels the controls are placed on.
    QFrame* PanelCommandesTuner = nullptr;
    QFrame* PanelReglages = nullptr;
    QFrame* TracePanel = nullptr;
    QFrame* PanelDecodage = nullptr;
    QFrame* PanelInstruments = nullptr;
    QFrame* PanelQuit = nullptr;
    QO100Panel* OscarPanel2 = nullptr;
    VideoPanel* pnlVideo = nullptr;
    QFrame* Panel_video = nullptr;
    // The canvases the picture probe reads through, over pnlVideo and Panel_video.
    controls::TzCompCanvas* zCompCanvas3 = nullptr;
    controls::TzCompCanvas* zCompCanvas2 = nullptr;
    QFrame* VideoGlassPanel = nullptr;
    DebugPanel* PanelDebug = nullptr;
    InfoPanel* PanelMemo1 = nullptr;
    ExtraSettingsPanel* ExtraPanel = nullptr;
    ExternalSetupPanel* ExternalPanel = nullptr;
    controls::TzGradBtn* BtnQuitter = nullptr;
    LogoPicture* Logo = nullptr;
    QLabel* KelvarionerNameTxt = nullptr;
    QLabel* pnlVideoCaption = nullptr;
};

}  // namespace frontpanel
