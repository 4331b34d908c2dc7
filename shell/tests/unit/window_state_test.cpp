/*
 * Checks how window geometry is saved, updated and restored. A record is written as JSON under a
 * window label and read back, with unusable files giving an empty set so that a damaged file
 * cannot stop a start. Between those steps, capture folds an observed window state into the
 * existing record, and plan_restore turns a record into what should be applied to a new window.
 * The file tests work in temporary directories that they remove at the end.
 */
#include "lib/window_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ws = velmora::window_state;

namespace {

// The process id keeps parallel runs apart, and leftovers under the same name are deleted. The
// returned directory does not exist yet: a caller that writes to it directly must create it first.
std::filesystem::path fresh_directory(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("velmora-ws-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

}  // namespace

TEST(WindowStateFile, WritesFieldsInOrderPrettyPrinted) {
    ws::Record r;
    r.width = 1240;
    r.height = 820;
    r.x = 180;
    r.y = -20;
    r.prev_x = 10;
    r.prev_y = 12;
    r.maximized = false;
    r.visible = true;
    r.decorated = true;
    r.fullscreen = false;
    // The text is compared exactly, so field order, two-space indentation and the missing final
    // newline are all part of the format.
    EXPECT_EQ(ws::serialise({{"main", r}}),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 1240,\n"
              "    \"height\": 820,\n"
              "    \"x\": 180,\n"
              "    \"y\": -20,\n"
              "    \"prev_x\": 10,\n"
              "    \"prev_y\": 12,\n"
              "    \"maximized\": false,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": true,\n"
              "    \"fullscreen\": false\n"
              "  }\n"
              "}");

    auto back = ws::parse(ws::serialise({{"main", r}}));
    ASSERT_TRUE(back.ok()) << back.error();
    // Comparing the serialised forms covers every field of the record in one check.
    EXPECT_EQ(ws::serialise(*back), ws::serialise({{"main", r}}));
}

TEST(WindowStateFile, UnreadableFilesGiveAnEmptySet) {
    const auto dir = fresh_directory("read");
    std::filesystem::create_directories(dir);
    // Holds every field but width, without braces, so each row below can supply its own width and
    // close both objects with "}}".
    const std::string good_fields =
        R"("height":820,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":true,"fullscreen":false)";
    // One unusable entry is enough to give an empty set. The widths cover a missing field, a
    // negative number, a string and 4294967296, which is one more than 32 unsigned bits can hold.
    const std::vector<std::string> bad = {
        "",
        "not json",
        "[]",
        R"({"main": 5})",
        R"({"main": {"width":1240}})",
        R"({"main": {"width":-1,)" + good_fields + "}}",
        R"({"main": {"width":4294967296,)" + good_fields + "}}",
        R"({"main": {"width":"1240",)" + good_fields + "}}",
    };
    for (const auto& text : bad) {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read; opening it also truncates the previous row's text.
        std::ofstream(dir / "state.json") << text;
        EXPECT_TRUE(ws::read_file(dir / "state.json").empty()) << text;
    }
    std::ofstream(dir / "state.json") << R"({"main": {"width":4294967295,)" + good_fields + "}}";
    // 4294967295 is the largest 32-bit unsigned value and must still be accepted, which fixes the
    // limit exactly.
    EXPECT_EQ(ws::read_file(dir / "state.json").at("main").width, 4294967295u);
    EXPECT_TRUE(ws::read_file(dir / "missing.json").empty());
    std::filesystem::remove_all(dir);
}

TEST(WindowStateFile, WritingCreatesTheDirectory) {
    const auto dir = fresh_directory("write");
    // Neither directory level exists at this point, so write_file has to create both.
    const auto file = dir / "com.velmora.desktop" / ".window-state.json";
    ws::Record r;
    r.width = 800;
    r.height = 600;
    ASSERT_TRUE(ws::write_file(file, {{"main", r}}).ok());
    EXPECT_EQ(ws::read_file(file).at("main").width, 800u);
    std::filesystem::remove_all(dir);
}

// Size and position change only while the window is in its normal state; maximized, minimized and
// full-screen windows update flags but keep the old geometry. A move from (50, 60) to (70, 80)
// pushes (50, 60) into the previous position, whereas a resize without a move leaves (5, 6) there.
TEST(WindowStateCapture, KeepsNormalGeometryAndNeverAZeroSize) {
    struct Case {
        const char* name;
        ws::Observed now;
        std::uint32_t width, height;
        std::int32_t x, y, prev_x, prev_y;
        bool maximized, fullscreen;
    };
    // Every case starts from a window last seen at 1000×700 at (50, 60), earlier at (5, 6).
    const std::vector<Case> cases = {
        {"moved and resized",
         {1200, 800, 70, 80, false, false, false, true, true},
         1200,
         800,
         70,
         80,
         50,
         60,
         false,
         false},
        {"resized in place",
         {1100, 750, 50, 60, false, false, false, true, true},
         1100,
         750,
         50,
         60,
         5,
         6,
         false,
         false},
        {"maximized",
         {1920, 1080, 0, 0, true, false, false, true, true},
         1000,
         700,
         50,
         60,
         5,
         6,
         true,
         false},
        {"minimized",
         {1000, 700, -32000, -32000, false, true, false, true, false},
         1000,
         700,
         50,
         60,
         5,
         6,
         false,
         false},
        {"full-screen",
         {1920, 1080, 0, 0, false, false, true, true, true},
         1000,
         700,
         50,
         60,
         5,
         6,
         false,
         true},
        {"zero size",
         {0, 0, 50, 60, false, false, false, true, true},
         1000,
         700,
         50,
         60,
         5,
         6,
         false,
         false},
    };
    for (const auto& c : cases) {
        // capture edits the record in place, so each case needs a fresh one with the same starting
        // values.
        ws::Record r;
        r.width = 1000;
        r.height = 700;
        r.x = 50;
        r.y = 60;
        r.prev_x = 5;
        r.prev_y = 6;
        ws::capture(r, c.now);
        EXPECT_EQ(r.width, c.width) << c.name;
        EXPECT_EQ(r.height, c.height) << c.name;
        EXPECT_EQ(r.x, c.x) << c.name;
        EXPECT_EQ(r.y, c.y) << c.name;
        EXPECT_EQ(r.prev_x, c.prev_x) << c.name;
        EXPECT_EQ(r.prev_y, c.prev_y) << c.name;
        EXPECT_EQ(r.maximized, c.maximized) << c.name;
        EXPECT_EQ(r.fullscreen, c.fullscreen) << c.name;
    }
}

TEST(WindowStateRestore, SkipsAZeroSizeButRestoresTheFlags) {
    ws::Record first_run_maximized;  // captured while maximized before any normal geometry was seen
    first_run_maximized.maximized = true;
    first_run_maximized.decorated = false;
    // Width and height were never set, so the plan must carry no size; applying zero would give an
    // unusable window. The flags are still passed on.
    auto plan = ws::plan_restore(first_run_maximized);
    EXPECT_FALSE(plan.size);
    EXPECT_TRUE(plan.maximized);
    EXPECT_FALSE(plan.decorated);

    ws::Record normal;
    normal.width = 900;
    normal.height = 640;
    normal.x = 30;
    normal.y = 40;
    plan = ws::plan_restore(normal);
    // The assertion stops the test here if the size is absent, before the next line dereferences
    // it.
    ASSERT_TRUE(plan.size);
    EXPECT_EQ(*plan.size, std::make_pair(900, 640));
    EXPECT_EQ(plan.position, std::make_pair(30, 40));
}
