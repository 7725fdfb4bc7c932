#pragma once
// A picture button: a push button drawn with one of two pictures, pressed ("In") or released
// ("Out"). Its Tag holds the state; the front panel decides when to change it, a click only
// reports the click.

#include <QString>
#include <QWidget>

namespace controls {

class PictureButton : public QWidget {
    Q_OBJECT

  public:
    // Orange: BoutonOrangeIn / BoutonOrangeOut; OrangeCyan: BoutonOrangeInCyan / ...OutCyan.
    enum class Pictures { Orange, OrangeCyan };

    PictureButton(const QString& objectName, Pictures pictures, const QString& caption,
                  QWidget* parent);

    int Tag = 0;
    // Tag 1 with the pressed picture, or Tag 0 with the released one.
    void setPressed(bool pressed);
    bool isPressed() const { return Tag != 0; }
    // Runs the click as if the user had pressed the button.
    void click() { emit clicked(); }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    Pictures m_pictures;
    QString m_caption;
};

}  // namespace controls
