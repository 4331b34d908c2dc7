#pragma once
// The moments of start-up's steps (wall clock), kept in test builds for the start-up benchmark's
// ready file and ignored in release builds.

#include <string>

namespace velmora::app {

void note_startup_phase(const char* name);

// One "<name> <ns>" line per noted phase, in the order they were noted.
std::string startup_phase_lines();

}  // namespace velmora::app
