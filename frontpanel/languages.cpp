// The captions in French (the design) and English (laid over by every settings load), the
// caption labels beside the controls they name, and the window title naming the NIM's range.

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QSlider>
#include <algorithm>
#include <optional>
#include <vector>

#include "frontpanel/captions.h"
#include "frontpanel/debug_panel.h"
#include "frontpanel/tfrmmain.h"

namespace frontpanel {

namespace {

// Each caption label and the control it names; it goes beside that control, on its panel.
struct CaptionPlace {
    const char* label;
    const char* control;
    // A long caption beside a narrow column may take two lines, broken at its last space.
    int lines = 1;
};

constexpr CaptionPlace kCaptionPlaces[] = {
    {"StaticText37", "TbarBaseBandGain"},
    {"StaticText40", "TBarBandWidth"},
    {"StaticText3", "mskFrequency"},
    // The codecs' captions first: they take the row left free above the codecs.
    {"StaticText48", "V_CodecTxt"},
    {"StaticText49", "A_CodecTxt"},
    {"StaticText82", "FreqMiseTxt"},
    {"Label15", kDeviationTrouvee},
    {"StaticText83", "FreqWithLNBAsked"},
    {"StaticText101", "CarrierWidthTxt"},
    {"StaticText89", "stSRlu"},
    {"StaticText7", "stDeviationSymbolrate"},
    {"StaticText91", "SRtrouveTxt"},
    {"StaticText9", "DemodStateTxt"},
    {"StaticText15", "AGC1betaBar"},
    {"Seuil", "AGC1RefBar"},
    {"StaticText61", "StGainAGC1"},
    {"StaticText13", "AGC2coefBar"},
    {"StaticText14", "AGC2RefBar"},
    {"StaticText62", "StGainAGC2"},
    {"StaticText29", "NbErr1Txt", 2},
    {"StaticText78", "SizeMemStream"},
    {"StaticText21", "LedCar_lock"},
    {"StaticText17", "StIQComp"},
    {"StaticText64", "mskVideoPid"},
    {"StaticText51", "largeurTxt"},
    {"StaticText52", "hauteurTxt"},
    {"Label4", "ProgramRcvTxt"},
    {"Label5", "ProviderTxt"},
    {"Label6", "SizeString"},
    {"Label9", "VitesseCaptureTxt"},
    {"StaticText45", "tbAppVolume"},
    {"Label14", "DeviationCibleTxt"},
    {"REcordOnOffTxt", "RecordOnOffBtn"},
    {"DirAntenneTxt", "DirAntenne"},
    {"StaticText76", "GainAntenne"},
    {"StaticText77", "GainPreampli"},
    {"StaticText42", "Station_IDTxt"},
};

// Panels and video windows laid over others on demand: a caption may lie beneath them.
const QStringList kOverlays = {"OscarPanel2",  "PanelMemo1", "ExtraPanel",        "ExternalPanel",
                               "LicensePanel", "PanelDebug", "DebugCarrierPanel", "VideoGlassPanel",
                               "pnlVideo",     "Panel_video"};

const Caption* captionOf(const char* control) {
    for (const Caption& c : captionTable()) {
        if (qstrcmp(c.control, control) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// A caption label shows and hides with the control it names.
class FollowVisibility : public QObject {
  public:
    FollowVisibility(QWidget* control, QWidget* label) : QObject(label), m_label(label) {
        control->installEventFilter(this);
        label->setVisible(!control->isHidden());
    }

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent) {
            m_label->show();
        } else if (event->type() == QEvent::HideToParent) {
            m_label->hide();
        }
        return false;
    }

  private:
    QWidget* m_label;
};

// The widest gap between a caption and the control it names (pixels, across plus down).
constexpr int kNearEnough = 40;

bool isFree(const QRect& spot, const QRect& inside, const std::vector<QRect>& taken) {
    if (!inside.contains(spot)) {
        return false;
    }
    const QRect withGap = spot.adjusted(-1, -1, 1, 1);
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& r) { return r.intersects(withGap); });
}

// Left of the control, above it, right of it, below it; else the free spot nearest to it, if one
// lies close enough to be read as its caption.
std::optional<QRect> spotBeside(const QRect& control, QSize size, const QRect& inside,
                                const std::vector<QRect>& taken) {
    const int midY = control.center().y() - size.height() / 2;
    const QRect beside[] = {
        QRect(QPoint(control.left() - 2 - size.width(), midY), size),
        QRect(QPoint(control.left(), control.top() - 1 - size.height()), size),
        QRect(QPoint(control.right() + 3, midY), size),
        QRect(QPoint(control.left(), control.bottom() + 2), size),
    };
    for (const QRect& spot : beside) {
        if (isFree(spot, inside, taken)) {
            return spot;
        }
    }
    // Only the spots within reach of the control; the grid stays the panel's even pixels.
    const auto even = [](int v) { return std::max(0, v) & ~1; };
    const int firstX = even(control.left() - kNearEnough - size.width());
    const int lastX = std::min(inside.width() - size.width(), control.right() + kNearEnough);
    const int firstY = even(control.top() - kNearEnough - size.height());
    const int lastY = std::min(inside.height() - size.height(), control.bottom() + kNearEnough);
    std::vector<std::pair<int, QPoint>> spots;
    for (int y = firstY; y <= lastY; y += 2) {
        for (int x = firstX; x <= lastX; x += 2) {
            // The gap between the spot and the control, across plus down.
            const int dx = std::max({0, control.left() - (x + size.width()), x - control.right()});
            const int dy = std::max({0, control.top() - (y + size.height()), y - control.bottom()});
            spots.emplace_back(dx + dy, QPoint(x, y));
        }
    }
    std::stable_sort(spots.begin(), spots.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, at] : spots) {
        if (distance > kNearEnough) {
            break;
        }
        if (isFree(QRect(at, size), inside, taken)) {
            return QRect(at, size);
        }
    }
    return std::nullopt;
}

// What a read-out or a bar keeps of its width when its caption moves in on its left.
constexpr int kKeptWidth = 60;

std::optional<QRect> roomInside(const QWidget* control, QSize caption) {
    const bool narrows = qobject_cast<const QLabel*>(control) != nullptr ||
                         qobject_cast<const QSlider*>(control) != nullptr;
    if (!narrows || control->width() - caption.width() - 2 < kKeptWidth ||
        caption.height() > control->height() + 2) {
        return std::nullopt;
    }
    const QRect r = control->geometry();
    return QRect(QPoint(r.left(), r.center().y() - caption.height() / 2 + 1), caption);
}

}  // namespace

void TfrmMain::LangueChangeGB() {
    applyCaptions(CaptionLanguage::English);
}

void TfrmMain::applyCaptions(CaptionLanguage language) {
    for (const Caption& caption : captionTable()) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(caption.control));
        const QString text = QString::fromUtf8(caption.text(language));
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            group->setTitle(text);
        }
    }
    // A caption that found no room beside its control is that control's tooltip.
    for (const CaptionPlace& place : kCaptionPlaces) {
        auto* control = findChild<QWidget*>(QString::fromUtf8(place.control));
        const Caption* caption = captionOf(place.label);
        if (control != nullptr && caption != nullptr &&
            findChild<QLabel*>(QString::fromLatin1(place.label)) == nullptr) {
            control->setToolTip(QString::fromUtf8(caption->text(language)));
        }
    }
    if (language == CaptionLanguage::French) {
        setWindowTitle(designWindowTitle());
    } else if (const auto title = windowTitleFor(m_link.receiverState().NimType)) {
        setWindowTitle(*title);
    }
}

void TfrmMain::buildCaptionControls() {
    for (const CaptionPlace& place : kCaptionPlaces) {
        auto* control = findChild<QWidget*>(QString::fromUtf8(place.control));
        const Caption* caption = captionOf(place.label);
        if (control == nullptr || caption == nullptr || control->parentWidget() == nullptr) {
            continue;
        }
        QWidget* panel = control->parentWidget();
        const QFontMetrics metrics(panel->font());
        int width = 0;
        for (const char* text : {caption->english, caption->french}) {
            const QString t = QString::fromUtf8(text);
            const qsizetype cut = place.lines > 1 ? t.lastIndexOf(' ') : -1;
            width = std::max(width, cut < 0 ? metrics.horizontalAdvance(t)
                                            : std::max(metrics.horizontalAdvance(t.left(cut)),
                                                       metrics.horizontalAdvance(t.mid(cut + 1))));
        }
        width += 2;
        const QSize size(width, metrics.height() * place.lines);
        std::vector<QRect> taken;
        for (QObject* o : panel->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && !w->isWindow() && !kOverlays.contains(w->objectName())) {
                taken.push_back(w->geometry());
            }
        }
        // In the expert view the video's glass frame lies on the settings panel.
        if (panel == frames.PanelReglages) {
            taken.emplace_back(
                frames.VideoGlassPanel->geometry().translated(-frames.PanelReglages->pos()));
        }
        const auto spot = spotBeside(control->geometry(), size, panel->rect(), taken);
        QRect where;
        if (spot) {
            where = *spot;
        } else if (const auto room = roomInside(control, size)) {
            // No free spot near it: the caption takes the left of a read-out or bar wider
            // than it needs.
            where = *room;
            control->setGeometry(control->geometry().adjusted(where.width() + 2, 0, 0, 0));
        } else {
            // Where its panel has no room near the control, the caption becomes its tooltip.
            continue;
        }
        auto* label = new QLabel(panel);
        label->setObjectName(QString::fromLatin1(place.label));
        label->setGeometry(where);
        label->setWordWrap(place.lines > 1);
        label->setText(QString::fromUtf8(caption->french));
        new FollowVisibility(control, label);
        CaptionLabels.push_back(label);
    }
    applyCaptions(CaptionLanguage::French);
}

}  // namespace frontpanel
