/*
 * Shows the boxes with Qt, or writes them to standard error when offscreen.
 */
#pragma once

#include "platform/message_boxes.h"

namespace platform {

class QtMessageBoxes final : public MessageBoxes {
  public:
    void show(BoxKind kind, const QString& text) override;
};

}  // namespace platform
