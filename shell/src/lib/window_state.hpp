#pragma once
// The window-state keeper's records and file: one record per window label, kept in
// ".window-state.json" as a pretty-printed JSON object with the fields in a fixed order.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/result.hpp"

namespace velmora::window_state {

struct Record {
    std::uint32_t width = 0;  // inner size, physical pixels
    std::uint32_t height = 0;
    std::int32_t x = 0;  // outer position
    std::int32_t y = 0;
    std::int32_t prev_x = 0;  // the position recorded before the current one
    std::int32_t prev_y = 0;
    bool maximized = false;
    bool visible = false;  // stored for completeness; the shell decides visibility itself
    bool decorated = true;
    bool fullscreen = false;
};

using Records = std::map<std::string, Record, std::less<>>;

Result<Records> parse(std::string_view json);
std::string serialise(const Records& records);

// A missing, unreadable or malformed file gives an empty set.
Records read_file(const std::filesystem::path& path);
// Creates the directory if needed.
Result<void> write_file(const std::filesystem::path& path, const Records& records);

// What the window looks like now, in physical pixels.
struct Observed {
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool decorated = true;
    bool visible = false;
};

// Takes a window's state into its record: maximized, full-screen and decorations as they are;
// size and position only while the window is in its normal state (neither maximized, full-screen
// nor minimized), so the record keeps the normal geometry; never a zero size. When the position
// changes, the old one moves to prev_x/prev_y.
void capture(Record& record, const Observed& now);

// What to apply to a new window from its record.
struct Restore {
    std::optional<std::pair<int, int>> size;  // absent when the record has a zero size
    std::pair<int, int> position;
    bool maximized = false;
    bool decorated = true;
    bool fullscreen = false;
};
Restore plan_restore(const Record& record);

}  // namespace velmora::window_state
