#pragma once
// The window's two views (expert and video), its zoom and format selectors, the side panels and
// their shortcuts, and the timers' pause while the window is dragged. It lays the window's frames
// out; the window forwards its keys and events to it.

#include <QImage>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QCheckBox;
class QEvent;
class QLabel;
class QMainWindow;
class QPushButton;
class QTimer;

namespace controls {
class PictureButton;
class RadioGroup;
}  // namespace controls

namespace frontpanel {

class ConstellationPanel;
class FecPanel;
class LnbPanel;
class PanelHost;
class PlaybackPanel;
class ProgramsPanel;
class RegisterPanel;
class SearchPanel;
class StreamOutputsPanel;
class TsStatisticsPanel;
class TuningPanel;
class WindowMovePause;
struct WindowFrames;

class WindowViews : public QObject {
    Q_OBJECT

  public:
    // The panels whose own controls the settings' arrangement places.
    struct ArrangedPanels {
        SearchPanel& search;
        TsStatisticsPanel& tsStatistics;
        FecPanel& fec;
        RegisterPanel& registers;
        LnbPanel& lnb;
        TuningPanel& tuning;
        ProgramsPanel& programs;
        StreamOutputsPanel& streamOutputs;
    };

    // Builds the zoom, view and side-panel controls on the quit panel; `tick` is the measurement
    // timer the title-bar drag pauses.
    WindowViews(PanelHost& host, QMainWindow& window, WindowFrames& frames, PlaybackPanel& playback,
                ConstellationPanel& constellation, QTimer& tick, QObject* parent);

    // The layout's modes.
    int expertTag() const { return ExpertOnOffTag; }
    std::uint8_t zoomState() const { return ZoomState; }
    bool titleBarPaused() const { return TitleBarPaused; }
    double layoutScale() const { return LayoutScale; }
    bool infoChecked() const;
    // The grey picture the glass frame shows around the video.
    const QImage& videoBackground() const { return VideoBackground; }

    // The screen the layout fits, as the settings load measures it.
    void useScreenSize(int width, int height) {
        ScreenWidth = width;
        ScreenHeight = height;
    }
    // The view the settings, the expert button or Esc choose; SetAffichage lays it out.
    void chooseView(int expertTag, std::uint8_t zoomState) {
        ExpertOnOffTag = expertTag;
        ZoomState = zoomState;
    }

    // The settings load: the zoom and the layout count start again, the expert view read, the
    // window put where it was left, and the zoom chosen (the item's handler runs first).
    void resetZoomAndCount();
    void applyExpertSetting(int tag);
    void placeWindowFromSettings(std::optional<std::uint16_t> left,
                                 std::optional<std::uint16_t> top);
    void applyZoomSetting(int item, std::uint8_t zoomState);
    // The window's place, kept while the view is one the window may be moved in.
    void keepWindowPlace();
    // Bytes flow: the glass frame lets the picture behind it show from now on.
    void setGlassTransparent(bool transparent) { GlassTransparent = transparent; }
    // The exit lets the picture go.
    void releaseVideoBackground() { VideoBackground = QImage(); }

    // The expert view's settings, arranged around the trace picture and the small video; the
    // other panels' controls are found by their names.
    void arrangeSettingsPanel(const ArrangedPanels& panels);

    // The picture fitted into a width x height bitmap filled with the colour (0x00BBGGRR).
    static QImage ResizeBitmap(const QImage& picture, int width, std::uint32_t colour, int height);

    // The window's keys and events, forwarded by it.
    void FormKeyPress(int key);
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A press on the video runs the zoom cycle: true when it took the event.
    bool videoPressed(QObject* watched, QEvent* event);
    // Dragging the window by its title bar pauses the timers until the drag ends.
    void followTitleBar(const QEvent& event);

  signals:
    // The format read-out the layout shows.
    void videoFormatShown(const QString& text);

  public slots:
    void SetAffichage();
    void getHVdefinition();
    void BtnAffichageChange();
    void ChangeFormatAffichage();
    void ExpertOnOffClick();
    void PresetAffichage();
    void VoirInfos();
    void ShowExtraPanelChkClick();
    // The extra panel's close button: its box unticked, with the box's handler.
    void ExtraPanelClosed();
    void ShowExternalPanelChkClick();
    // While debugging: the extra panel beside the decoding column and the external panel right
    // of it or under it, each within the window.
    void placeExtraPanelForDebug();
    void placeExternalPanelForDebug();
    // Start-up step 18: the logo's waves move.
    void startLogoAnimation();
    void ChangeTransparenceBtnClick();
    // The glass frame is hidden while a side panel lies over it.
    void applyGlassRule();
    // The timers' pause while the window is dragged by its title bar, and its end.
    void pauseForTitleBar();
    void resumeAfterTitleBar();

  private:
    bool debugPanelVisible() const;
    // Room beside the crowded controls for their caption labels.
    void arrangeCaptionRoom(const ArrangedPanels& panels);

    PanelHost& m_host;
    QMainWindow& m_window;
    WindowFrames& m_frames;
    PlaybackPanel& m_playback;
    ConstellationPanel& m_constellation;
    QTimer& m_tick;

    controls::RadioGroup* RgAffichage = nullptr;
    controls::PictureButton* ExpertOnOff = nullptr;
    QCheckBox* CheckInfo = nullptr;
    QCheckBox* ShowExtraPanelChk = nullptr;
    QCheckBox* ShowExternalPanelChk = nullptr;
    QPushButton* ChangeTransparenceBtn = nullptr;
    QLabel* KaffichageTxt = nullptr;
    WindowMovePause* m_movePause = nullptr;

    // State of the expert-view button (1 = expert view).
    int ExpertOnOffTag = 0;
    std::uint8_t ZoomState = 0;
    std::uint16_t WindowLeftSaved = 0;
    std::uint16_t WindowTopSaved = 0;
    double LayoutScale = 1.0;
    std::uint16_t VideoDefWidth = 960;
    std::uint16_t VideoDefHeight = 540;
    int LastClientWidth = 1070;
    int LastClientHeight = 730;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int MonitorIndex = 0;
    int LayoutCount = 0;
    QImage VideoBackground;
    bool GlassTransparent = false;
    double GlassBevel = 0.02;
    // The external panel's top before the debug view, which may put it under the extra panel.
    int ExternalTopOutsideDebug = 0;
    // The timers were paused by a press on the title bar.
    bool TitleBarPaused = false;
};

}  // namespace frontpanel
