#pragma once

#include <QString>

namespace platform {

// Running processes whose executable has this file name, or this whole name, compared
// without regard to case; the calling process included.
int CountProcessesByName(const QString& fileName);

}  // namespace platform
