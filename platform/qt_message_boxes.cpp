#include "qt_message_boxes.h"

#include <QMessageBox>

namespace platform {

void QtMessageBoxes::show(BoxKind kind, const QString& text) {
    if (kind == BoxKind::Error) {
        QMessageBox::critical(nullptr, QString(), text, QMessageBox::Ok);
    } else {
        QMessageBox::information(nullptr, QString(), text, QMessageBox::Ok);
    }
}

}  // namespace platform
