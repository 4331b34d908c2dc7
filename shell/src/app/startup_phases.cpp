/*
 * Collects named wall-clock moments in a process-wide list and prints them as text in test builds;
 * in other builds both functions do nothing.
 */
#include "app/startup_phases.hpp"

#include <time.h>

#include <utility>
#include <vector>

namespace velmora::app {

#ifdef VELMORA_TEST_BUILD
namespace {

std::vector<std::pair<const char*, long long>>& phases() {
    static std::vector<std::pair<const char*, long long>> noted;
    return noted;
}

}  // namespace

void note_startup_phase(const char* name) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Only the pointer is stored, so name must stay valid until the lines are built, as a string
    // literal does.
    phases().emplace_back(name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

std::string startup_phase_lines() {
    std::string lines;
    for (const auto& [name, ns] : phases()) lines += std::string(name) + " " + std::to_string(ns) + "\n";
    return lines;
}

#else

void note_startup_phase(const char*) {}
std::string startup_phase_lines() { return {}; }

#endif

}  // namespace velmora::app
