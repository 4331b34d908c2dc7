#pragma once
// Options that exist only in test builds (VELMORA_TEST_BUILD), for the integration tests,
// end-to-end tests and benchmarks. A release build accepts none of them.

#include <optional>
#include <string>
#include <vector>

namespace velmora::app {

struct TestOptions {
    // Load this URL instead of the entry page (e.g. a server that never answers).
    std::optional<std::string> start_url;
    // After the first finished load, write as JSON to this file what the web view received for
    // its main resource (status, content type, SHA-256 of the body), the policy header the scheme
    // sends for the page, whether that policy blocks an inline script and whether the client
    // rendered; then close the window.
    std::optional<std::string> probe_file;
    // When the window is mapped and the first load has finished, write the wall-clock moments
    // (nanoseconds) of the start-up steps to this file, the last line being "ready <ns>".
    std::optional<std::string> ready_file;
    // Allow WebKit automation (WebDriver) of the main window.
    bool automation = false;
};

// Returns the options found in args; unknown arguments are left alone, as the shell ignores its
// command line. Always empty in release builds.
TestOptions parse_test_options(const std::vector<std::string>& args);

}  // namespace velmora::app
