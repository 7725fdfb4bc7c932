/*
 * Keeps two fixed-length integer histories, one per beam, along with the range, grid, colour,
 * channel and Ajust settings that its painting reads. Samples arrive one at a time through Push,
 * which first lets the OnBeforePush handler cancel it, or all at once through SetAllChannel1 and
 * SetAllChannel2. Both histories can be read back by reference. buildPicture draws the face,
 * calling drawBeam for each beam with that beam's Ajust value and colour, into a FacePicture that
 * repaints its buffer on every request.
 */
#pragma once
// A scrolling two-beam strip chart with a grid: the newest sample is at the right edge, and
// each push moves the older ones one pixel to the left.

#include <QWidget>
#include <array>
#include <functional>
#include <span>

#include "controls/toolkit.h"

namespace controls {

class TzScope : public QWidget {
    Q_OBJECT

  public:
    // Each beam is a std::array stored inside the widget object itself. With a 4-byte int, the two
    // histories add about 8 KB to every instance and need no separate allocation.
    static constexpr int kHistory = 1001;
    using BeamArray = std::array<int, kHistory>;

    explicit TzScope(QWidget* parent = nullptr);
    TzScope(const QString& objectName, QWidget* parent);

    bool AutoPush() const { return fAutoPush; }
    // Defined inline, it only stores the flag; it calls neither changed() nor update().
    void setAutoPush(bool autoPush) { fAutoPush = autoPush; }
    int Min() const { return fMin; }
    void setMin(int value);
    int Max() const { return fMax; }
    void setMax(int value);
    int GridXstep() const { return fGridX; }
    void setGridXstep(int step);
    int GridYstep() const { return fGridY; }
    void setGridYstep(int step);
    bool ShowGrid() const { return fGrid; }
    void setShowGrid(bool show);
    QColor GridColor() const { return fGridColor; }
    void setGridColor(const QColor& colour);
    QColor Beam1Color() const { return fBeamColor1; }
    void setBeam1Color(const QColor& colour);
    QColor Beam2Color() const { return fBeamColor2; }
    void setBeam2Color(const QColor& colour);
    bool ShowBeam1() const { return fUseBeam1; }
    void setShowBeam1(bool show);
    bool ShowBeam2() const { return fUseBeam2; }
    void setShowBeam2(bool show);
    int Channel1() const { return fIn1; }
    void setChannel1(int value);
    int Channel2() const { return fIn2; }
    void setChannel2(int value);
    int Ajust1() const { return fAjust1; }
    void setAjust1(int value);
    int Ajust2() const { return fAjust2; }
    void setAjust2(int value);
    QColor FaceColor() const { return fFaceColor; }
    void setFaceColor(const QColor& colour);

    // Before a push: the handler may set DoPush to false to skip it.
    std::function<void(TzScope* sender, bool& DoPush)> OnBeforePush;

    void Push();
    // Samples for elements 0 (newest) to 999 of a beam; extra values are ignored.
    void SetAllChannel1(std::span<const int> values);
    void SetAllChannel2(std::span<const int> values);
    // Returns a reference into the widget. It stays valid for the widget's lifetime and shows
    // later pushes without calling again.
    const BeamArray& beam1() const { return fBeam1; }
    const BeamArray& beam2() const { return fBeam2; }

    const QImage& picture();

  signals:
    void OnPaint();
    void OnMouseEnter();
    void OnMouseLeave();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void changed();
    void buildPicture(QPainter& painter);
    void drawBeam(QPainter& painter, const BeamArray& beam, int ajust, const QColor& colour);

    QColor fFaceColor = Qt::black;
    bool fGrid = true;
    QColor fGridColor = kClGreen;
    QColor fBeamColor1 = kClLime;
    QColor fBeamColor2 = kClYellow;
    int fGridX = 10;
    int fGridY = 10;
    int fMin = 0;
    int fMax = 100;
    // Value-initialised, so every sample of both beams is 0 until the first push or SetAll call.
    BeamArray fBeam1{};
    BeamArray fBeam2{};
    bool fUseBeam1 = true;
    bool fUseBeam2 = false;
    int fIn1 = 0;
    int fIn2 = 0;
    bool fAutoPush = false;
    int fAjust1 = 0;
    int fAjust2 = 0;
    // Its buffer is reused while the widget's size stays the same, but its content is painted
    // again on each request.
    FacePicture m_face;
};

}  // namespace controls
