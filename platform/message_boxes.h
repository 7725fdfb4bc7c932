#pragma once
// Modal message boxes, behind one interface so tests can record the texts instead of blocking.

#include <QString>
#include <QStringList>

namespace platform {

enum class BoxKind { Information, Error };

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows the box with an OK button and returns once it is closed.
    virtual void show(BoxKind kind, const QString& text) = 0;
};

class RecordingMessageBoxes final : public MessageBoxes {
  public:
    void show(BoxKind kind, const QString& text) override {
        kinds.push_back(kind);
        texts.push_back(text);
    }
    QList<BoxKind> kinds;
    QStringList texts;
};

}  // namespace platform
