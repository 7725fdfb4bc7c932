// The window's side of the carrier search: the derotator start the offset bar asks for, and the
// short search restart of the tick and the watchdog.

#include <utility>

#include "frontpanel/tfrmmain.h"
#include "receiver/receiver_core.h"
#include "receiver/search/search_commands.h"
#include "receiver/search/search_logic.h"
#include "receiver/search/search_steps.h"
#include "receiver/tuning/tuning_logic.h"

namespace frontpanel {

using namespace ::receiver;

void TfrmMain::oneSearch(bool queued) {
    m_search->shortSearch(queued, false);
}

}  // namespace frontpanel
