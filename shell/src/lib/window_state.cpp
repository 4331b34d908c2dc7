/*
 * Converts window records to and from JSON, stores them on disk, and moves state between a live
 * window and its record. Reading is all or nothing: one bad field rejects the whole set, and
 * read_file then returns an empty one. capture updates an existing record in place, because the
 * geometry it already holds must survive while the window is maximized, full-screen or minimized.
 * plan_restore turns the record back into values for a new window.
 */
#include "lib/window_state.hpp"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

namespace velmora::window_state {
namespace {

using ordered = nlohmann::ordered_json;

// The JSON parser stores non-negative integers as unsigned and negative ones as signed, so each
// kind is compared in its own 64-bit type before narrowing. For a 32-bit unsigned width,
// 4294967296 fails the first check and -1 the second; 3.0 is a floating-point number and is
// refused earlier. The limits of T must fit in int64_t.
template <typename T>
Result<T> read_integer(const nlohmann::json& object, const char* field) {
    auto it = object.find(field);
    if (it == object.end() || !it->is_number_integer())
        return fail(std::string("field ") + field + " is missing or not an integer");
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return fail(std::string("field ") + field + " is out of range");
        return static_cast<T>(value);
    }
    auto value = it->get<std::int64_t>();
    if (value < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        value > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return fail(std::string("field ") + field + " is out of range");
    return static_cast<T>(value);
}

Result<bool> read_bool(const nlohmann::json& object, const char* field) {
    auto it = object.find(field);
    if (it == object.end() || !it->is_boolean())
        return fail(std::string("field ") + field + " is missing or not a boolean");
    return it->get<bool>();
}

Result<Record> parse_record(const nlohmann::json& object) {
    if (!object.is_object()) return fail(std::string("record is not an object"));
    Record r;
    std::string error;
    // Reads each field in turn; the first failure is kept and the remaining reads are skipped.
    auto take = [&]<typename T>(const char* field, T& out) {
        // An empty string means no failure so far, so error messages must not be empty.
        if (!error.empty()) return;
        Result<T> value = [&] {
            if constexpr (std::is_same_v<T, bool>)
                return read_bool(object, field);
            else
                return read_integer<T>(object, field);
        }();
        if (value)
            out = *value;
        else
            error = value.error();
    };
    // The type of each member selects the reader and the range. Each of these fields must be
    // present; other fields in the object are ignored.
    take("width", r.width);
    take("height", r.height);
    take("x", r.x);
    take("y", r.y);
    take("prev_x", r.prev_x);
    take("prev_y", r.prev_y);
    take("maximized", r.maximized);
    take("visible", r.visible);
    take("decorated", r.decorated);
    take("fullscreen", r.fullscreen);
    if (!error.empty()) return fail(error);
    return r;
}

}  // namespace

Result<Records> parse(std::string_view json) {
    // The false argument turns off exceptions: bad input gives a discarded value, which has to be
    // tested before any other use.
    nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded()) return fail(std::string("not valid JSON"));
    if (!document.is_object()) return fail(std::string("not a JSON object"));
    Records records;
    for (const auto& [label, value] : document.items()) {
        auto record = parse_record(value);
        if (!record) return fail("window \"" + label + "\": " + record.error());
        records.emplace(label, std::move(record.value()));
    }
    return records;
}

// Members are written in the order they are assigned here, because ordered_json keeps insertion
// order. The labels come sorted from the map, so equal records give identical text.
std::string serialise(const Records& records) {
    ordered document = ordered::object();
    for (const auto& [label, r] : records) {
        ordered fields = ordered::object();
        fields["width"] = r.width;
        fields["height"] = r.height;
        fields["x"] = r.x;
        fields["y"] = r.y;
        fields["prev_x"] = r.prev_x;
        fields["prev_y"] = r.prev_y;
        fields["maximized"] = r.maximized;
        fields["visible"] = r.visible;
        fields["decorated"] = r.decorated;
        fields["fullscreen"] = r.fullscreen;
        document[label] = std::move(fields);
    }
    return document.dump(2);
}

// The caller cannot tell a missing file from a malformed one, since the parse error is dropped.
Records read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    auto records = parse(text.str());
    return records ? std::move(records.value()) : Records{};
}

Result<void> write_file(const std::filesystem::path& path, const Records& records) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    // Write a sibling file and rename it over the old one, so a crash mid-write never leaves a
    // truncated file that would lose the geometry at the next start.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        // The stream is flushed so that a write error shows up here, and the block closes it
        // before the rename. On any earlier failure the old file is left as it was.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return fail("cannot open " + temporary.string());
        out << serialise(records);
        if (!out.flush()) return fail("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) return fail("cannot replace " + path.string() + ": " + ec.message());
    return {};
}

void capture(Record& record, const Observed& now) {
    record.maximized = now.maximized;
    record.fullscreen = now.fullscreen;
    record.decorated = now.decorated;
    record.visible = now.visible;
    // The flags above are taken in every state, but a maximized window's size would overwrite the
    // normal size that is wanted when it is restored.
    if (now.maximized || now.fullscreen || now.minimized) return;
    if (now.width > 0 && now.height > 0) {
        record.width = static_cast<std::uint32_t>(now.width);
        record.height = static_cast<std::uint32_t>(now.height);
    }
    // Moving from (100, 50) to (300, 80) stores (100, 50) as the previous position. Without the
    // comparison, a second capture at the same place would overwrite it with the current one.
    if (now.x != record.x || now.y != record.y) {
        record.prev_x = record.x;
        record.prev_y = record.y;
        record.x = now.x;
        record.y = now.y;
    }
}

Restore plan_restore(const Record& record) {
    Restore restore;
    // Both sides must be non-zero, otherwise the size stays absent. The position is always given,
    // so a default record asks for (0, 0).
    if (record.width > 0 && record.height > 0)
        restore.size = {static_cast<int>(record.width), static_cast<int>(record.height)};
    restore.position = {record.x, record.y};
    restore.maximized = record.maximized;
    restore.decorated = record.decorated;
    restore.fullscreen = record.fullscreen;
    return restore;
}

}  // namespace velmora::window_state
