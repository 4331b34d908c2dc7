#pragma once
// The update check and installation: once per start, on its own thread, the shell asks the
// release endpoint for a newer version, asks the user, then downloads, verifies, installs and
// restarts into it. Every failure ends the task with one Warn line; the shell runs on as before.

#include <functional>

namespace velmora::app {

// What the rest of the shell does before the process is replaced by the new version: save the
// window state, release the single-instance name (so the new process does not find the old one
// on the bus and forward to it), and flush the log. Runs on the GUI thread.
struct ProcessControl {
    std::function<void()> prepare_restart;
};

// Starts `check_for_update` on a background thread and returns at once.
void start_update_check(ProcessControl control);

}  // namespace velmora::app
