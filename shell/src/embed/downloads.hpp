#pragma once
// Downloads the page offers (a contact log, a data export) land in the user's download folder
// under a name that is free there; a failure is logged.

#include <webkit2/webkit2.h>

namespace velmora::embed {

void attach_downloads(WebKitWebContext* context);

}  // namespace velmora::embed
