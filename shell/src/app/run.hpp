#pragma once

namespace velmora::app {

// The shell's single entry operation: installs the services in order, creates the main window
// and runs the GUI event loop. Returns the process's exit status: 0 when the main window was
// closed or when a second launch handed over to the running instance; non-zero (after printing
// "error while running Velmora: {cause}" on standard error) when start-up failed.
int run(int argc, char** argv);

}  // namespace velmora::app
