#pragma once
// A test-build hook that lets integration tests act as the page: after the first finished load
// it runs the script in the file named by $VELMORA_TEST_PAGE_SCRIPT as an async function body in
// the page's main world and writes the text it returns to $VELMORA_TEST_PAGE_RESULT. With
// $VELMORA_TEST_PAGE_SCRIPT_EVERY_LOAD set it runs again after every later load (the script can
// tell the loads apart by the page's address). Release builds contain none of it.

#include <webkit2/webkit2.h>

namespace velmora::embed {

void attach_page_test_hook(WebKitWebView* view);

}  // namespace velmora::embed
