/*
 * Draws up to two scrolling traces over an optional grid. Each beam is a history array with the
 * newest sample at index 0. Push, which the channel setters run when auto-push is on, shifts both
 * arrays one place and stores the current inputs, unless OnBeforePush clears its flag. Painting
 * maps each sample plus its adjustment linearly between Min and Max onto the height and draws the
 * newest at the right edge, one column per sample. buildPicture draws the face for both paintEvent
 * and picture.
 */
#include "controls/scope.h"

#include <QPaintEvent>
#include <algorithm>
#include <cmath>

namespace controls {

TzScope::TzScope(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One history sample per pixel column.
    setMinimumSize(20, 35);
    setMaximumWidth(1000);
    resize(122, 100);
}

TzScope::TzScope(const QString& objectName, QWidget* parent) : TzScope(parent) {
    setObjectName(objectName);
}

void TzScope::changed() {
    update();
}

void TzScope::setMin(int value) {
    // Min is kept no higher than Max: with Max 100, a Min of 150 becomes 99, while a value equal
    // to Max is kept.
    fMin = value > fMax ? fMax - 1 : value;
    changed();
}

void TzScope::setMax(int value) {
    fMax = value < fMin ? fMin + 1 : value;
    changed();
}

void TzScope::setGridXstep(int step) {
    // The step is pinned between 0 and the current width; 0 turns the vertical lines off.
    step = std::clamp(step, 0, width());
    if (step != fGridX) {
        fGridX = step;
        changed();
    }
}

void TzScope::setGridYstep(int step) {
    fGridY = step;
    changed();
}

void TzScope::setShowGrid(bool show) {
    if (show != fGrid) {
        fGrid = show;
        changed();
    }
}

void TzScope::setGridColor(const QColor& colour) {
    if (colour != fGridColor) {
        fGridColor = colour;
        changed();
    }
}

void TzScope::setBeam1Color(const QColor& colour) {
    if (colour != fBeamColor1) {
        fBeamColor1 = colour;
        changed();
    }
}

void TzScope::setBeam2Color(const QColor& colour) {
    if (colour != fBeamColor2) {
        fBeamColor2 = colour;
        changed();
    }
}

void TzScope::setShowBeam1(bool show) {
    if (show != fUseBeam1) {
        fUseBeam1 = show;
        changed();
    }
}

void TzScope::setShowBeam2(bool show) {
    if (show != fUseBeam2) {
        fUseBeam2 = show;
        changed();
    }
}

void TzScope::setChannel1(int value) {
    fIn1 = value;
    // Without auto-push the value waits in fIn1 until Push is called.
    if (fAutoPush) {
        Push();
    }
}

void TzScope::setChannel2(int value) {
    fIn2 = value;
    if (fAutoPush) {
        Push();
    }
}

void TzScope::setAjust1(int value) {
    if (value != fAjust1) {
        fAjust1 = value;
        changed();
    }
}

void TzScope::setAjust2(int value) {
    if (value != fAjust2) {
        fAjust2 = value;
        changed();
    }
}

void TzScope::setFaceColor(const QColor& colour) {
    fFaceColor = colour;
    changed();
}

void TzScope::Push() {
    bool doPush = true;
    if (OnBeforePush) {
        // The handler can set doPush to false to skip this sample.
        OnBeforePush(this, doPush);
    }
    if (!doPush) {
        return;
    }
    // Moves every sample one place toward the end, dropping the oldest, before the new ones go
    // into index 0.
    std::copy_backward(fBeam1.begin(), fBeam1.end() - 1, fBeam1.end());
    std::copy_backward(fBeam2.begin(), fBeam2.end() - 1, fBeam2.end());
    fBeam1[0] = fIn1;
    fBeam2[0] = fIn2;
    changed();
}

void TzScope::SetAllChannel1(std::span<const int> values) {
    // Fills from index 0, newest first, and copies at most kHistory - 1 values; the rest of the
    // history stays as it was.
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), kHistory - 1), fBeam1.begin());
    changed();
}

void TzScope::SetAllChannel2(std::span<const int> values) {
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), kHistory - 1), fBeam2.begin());
    changed();
}

const QImage& TzScope::picture() {
    return m_face.get(this, [this](QPainter& painter) { buildPicture(painter); });
}

void TzScope::drawBeam(QPainter& painter, const BeamArray& beam, int ajust, const QColor& colour) {
    const int right = width();
    const int bottom = height();
    const double range = static_cast<double>(fMax) - fMin;
    const auto y = [&](int v) {
        const long long scaled = (static_cast<long long>(v) + ajust - fMin) * 100;
        // With Min 0, Max 100, height 100 and a sample of 50 with no adjustment, 5000 / 100 * 100
        // / 100 gives 50 pixels, so y = 100 - 1 - 50 = 49.
        const double pixels = std::trunc(scaled / range * bottom / 100.0);
        // Far-off samples are clipped anyway; keep the painter's numbers sane.
        return static_cast<int>(std::clamp(bottom - 1 - pixels, -1.0e6, 1.0e6));
    };
    painter.setPen(QPen(colour, 1));
    // Starts at the right edge and steps one column left per older sample.
    QPoint from(right, y(beam[0]));
    // Stops at the widget width or the end of the history, whichever comes first.
    const int last = std::min(right, kHistory - 1);
    for (int i = 0; i <= last; ++i) {
        const QPoint to(right - i - 1, y(beam[static_cast<std::size_t>(i)]));
        painter.drawLine(from, to);
        from = to;
    }
}

void TzScope::buildPicture(QPainter& painter) {
    const int right = width();
    const int bottom = height();
    painter.fillRect(rect(), fFaceColor);
    const long long range = static_cast<long long>(fMax) - fMin;
    if (fGrid) {
        painter.setPen(QPen(fGridColor, 1));
        if (fGridX > 0) {
            // Columns are counted from the right edge, so the lines keep their place relative to
            // the newest sample.
            for (int c = 1; c < right; ++c) {
                if (c % fGridX == 0) {
                    painter.drawLine(right - c, 0, right - c, bottom - 1);
                }
            }
        }
        if (fGridY > 0 && range > 0) {
            // Multiples of the step strictly between Min and Max. Lines that land on the same
            // percent land on the same row, so the walk jumps to the next percent.
            const auto firstMultipleFrom = [this](long long v) {
                long long m = (v / fGridY) * fGridY;
                return m < v ? m + fGridY : m;
            };
            long long e = firstMultipleFrom(static_cast<long long>(fMin) + 1);
            while (e < fMax) {
                // With Min 0, Max 10, step 3 and height 100, values 3, 6 and 9 draw rows 70, 40
                // and 10, and 12 ends the walk.
                const long long pct = (e - fMin) * 100 / range;
                const int y = bottom - static_cast<int>(std::nearbyint(pct * bottom / 100.0));
                painter.drawLine(0, y, right - 1, y);
                // The smallest value whose percent is at least pct + 1; with Min 0, Max 1000 and
                // step 1, after value 1 (0 percent) the walk jumps straight to 10.
                const long long nextPct = fMin + ((pct + 1) * range + 99) / 100;
                e = std::max(e + fGridY, firstMultipleFrom(nextPct));
            }
        }
    }
    // With Min = Max there is no scale to draw the beams on.
    if (range > 0) {
        if (fUseBeam1) {
            drawBeam(painter, fBeam1, fAjust1, fBeamColor1);
        }
        if (fUseBeam2) {
            drawBeam(painter, fBeam2, fAjust2, fBeamColor2);
        }
    }
}

void TzScope::paintEvent(QPaintEvent* /*event*/) {
    m_face.copyTo(this, [this](QPainter& painter) { buildPicture(painter); });
    // OnPaint is raised on every paint, after the face.
    emit OnPaint();
}

void TzScope::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    emit OnMouseEnter();
}

void TzScope::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit OnMouseLeave();
}

}  // namespace controls
