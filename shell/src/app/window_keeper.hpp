#pragma once
// The window-state keeper: restores a window's geometry from the window-state file when the
// window is created, follows its state while it lives, and writes every record at exit.

#include <gtk/gtk.h>

#include <filesystem>
#include <string_view>

#include "lib/window_state.hpp"

namespace velmora::app {

class WindowKeeper {
public:
    // Reads the file into memory; a missing or unreadable file gives an empty set.
    explicit WindowKeeper(std::filesystem::path file);

    // Applies the window's record, if there is one (size, position, maximized, decorations,
    // full-screen; never visibility), then follows the window so its record is up to date even
    // if the window is destroyed from outside before the application exits.
    void manage(GtkWindow* window, std::string_view label);

    // Takes the state of the windows still open and writes all records; failures are ignored.
    void save();

private:
    struct Managed {
        WindowKeeper* keeper;
        std::string label;
    };
    static void capture(GtkWindow* window, const std::string& label, WindowKeeper& keeper);

    std::filesystem::path file_;
    window_state::Records records_;
};

}  // namespace velmora::app
