#pragma once
// The LNB supply of the chosen output: its voltage and its 22 kHz tone. The choices are
// written to the board through the core; the window keeps the board facts they change.

#include <QObject>
#include <QString>
#include <optional>

class QWidget;

namespace controls {
class RadioGroup;
}

namespace frontpanel {

class PanelHost;

class LnbPanel : public QObject {
    Q_OBJECT

  public:
    // Builds the two choices on the tuner column.
    LnbPanel(PanelHost& host, QWidget* tunerColumn, QObject* parent);

    int voltageItem() const;
    bool voltageChoiceEnabled() const;
    int toneItem() const;
    // The tone is that of output B, as the RF input choice titled it.
    bool toneOnOutputB() const;

    // Setting an item runs its handler when the item changes.
    void setVoltageItem(int item);
    void setToneItem(int item);
    void setVoltageChoiceEnabled(bool enabled);
    void setToneChoiceEnabled(bool enabled);
    // The titles of the output chosen, each followed by its item.
    void showOutput(const QString& voltageTitle, std::optional<int> voltageItem,
                    const QString& toneTitle, int toneItem);
    void setBandChoicesVisible(bool visible);
    // Both choices at `top`, `height` high, in the tuner column; returns their bottom edge.
    int placeInTunerColumn(int top, int height);

  public slots:
    void setVoltageLNBClick();
    void Switch22kHzOnOffClick();

  private:
    PanelHost& m_host;
    controls::RadioGroup* RgLNB;
    controls::RadioGroup* Rg22kHz;
};

}  // namespace frontpanel
