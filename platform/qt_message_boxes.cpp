#include "platform/qt_message_boxes.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>

namespace platform {

void QtMessageBoxes::show(BoxKind kind, const QString& text) {
    // Offscreen nobody can press OK: say it on standard error and go on.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        std::fprintf(stderr, "message box: %s\n", text.toLocal8Bit().constData());
        return;
    }
    if (kind == BoxKind::Error) {
        QMessageBox::critical(nullptr, QString(), text, QMessageBox::Ok);
    } else {
        QMessageBox::information(nullptr, QString(), text, QMessageBox::Ok);
    }
}

}  // namespace platform
