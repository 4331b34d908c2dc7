#pragma once
// Desktop notifications through the freedesktop notification service on the session bus.

#include "lib/bridge_command.hpp"
#include "velmora/result.hpp"

namespace velmora::embed {

// Prepares the notification (title and body cut to their limits, the application's icon, no
// sound, one default action) and hands it to a background worker that sends it. Only a failure
// to prepare it, such as no session bus, is reported; the notification server's own failures
// are not.
Result<void> send_notification(const bridge::Notify& notify);

}  // namespace velmora::embed
