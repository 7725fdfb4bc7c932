// Stands in for the libVLC snapshot until the libVLC player is here: libVLC never plays.

#include "tfrmmain.h"

namespace frontpanel {

bool TfrmMain::VLC_TakeSnapshot(const QString& /*file*/) {
    return false;
}

}  // namespace frontpanel
