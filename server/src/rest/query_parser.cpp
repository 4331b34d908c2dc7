/*
 * Turns the text of a query string into an ApiQuery in two passes: the raw string is cut at `&`
 * and `=` and decoded piece by piece, then each pair is sorted by its key. Fixed keys fill select,
 * columns and on_conflict; other keys are split at dots, the leading parts kept as the path of an
 * embed and the last part choosing between logic, order, paging and a column filter. The first
 * error ends the parse and is passed up unchanged, so no half-filled query is returned.
 */
#include "rest/query_parser.hpp"

#include <charconv>

namespace velmora::server::rest {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::string> split_dots(std::string_view key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        // The index runs one past the end so that the last part is closed like the others. The
        // result therefore has at least one element, which parse_query needs for back(): "" gives
        // {""} and "a.b" gives {"a", "b"}.
        if (i == key.size() || key[i] == '.') {
            parts.emplace_back(key.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

Result<long long, RestError> parse_count(std::string_view key, std::string_view text) {
    long long value = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading space or plus and reports overflow through ec, while the end
    // check refuses trailing text. So "10" passes, and "", "10x" and "-1" fail.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        return fail(parse_error("\"failed to parse " + std::string(key) + " parameter (" + std::string(text) + ")\"",
                                "a non-negative whole number was expected"));
    }
    return value;
}

// Finds or creates the entry of one embed, so that `classes.limit` and `classes.offset` meet in
// the same Paging in either order. The reference points into query.pagings and holds only until
// the next push_back there.
Paging& paging_for(ApiQuery& query, const std::vector<std::string>& path) {
    for (auto& paging : query.pagings) {
        if (paging.embed_path == path) return paging;
    }
    query.pagings.push_back(Paging{path, std::nullopt, std::nullopt});
    return query.pagings.back();
}

}  // namespace

Result<std::string, RestError> percent_decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%4" the index i + 2 is 2, not below the
            // size 2, so nothing is read past the end. "%41" gives 4 * 16 + 1 = 65, the byte 'A'.
            int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
            if (high < 0 || low < 0) return fail(parse_error("\"malformed percent-encoding in the query string\""));
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

Result<std::vector<std::pair<std::string, std::string>>, RestError> decode_form(std::string_view raw) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= raw.size()) {
        std::size_t end = raw.find('&', start);
        if (end == std::string_view::npos) end = raw.size();
        std::string_view piece = raw.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Cutting before decoding keeps an encoded `%26` or `%3D` as data. Only the first `=`
        // separates, so "a=b=c" has the value "b=c", and a piece without `=` is a key with an
        // empty value.
        auto equals = piece.find('=');
        auto key = percent_decode(piece.substr(0, equals), true);
        if (!key) return fail(key.error());
        std::string value;
        if (equals != std::string_view::npos) {
            auto decoded = percent_decode(piece.substr(equals + 1), true);
            if (!decoded) return fail(decoded.error());
            value = std::move(decoded).value();
        }
        pairs.emplace_back(std::move(key).value(), std::move(value));
    }
    return pairs;
}

Result<ApiQuery, RestError> parse_query(std::string_view raw, const std::set<std::string>& rpc_argument_names) {
    auto pairs = decode_form(raw);
    if (!pairs) return fail(pairs.error());
    ApiQuery query;
    bool select_seen = false;
    for (auto& [key, value] : *pairs) {
        // Argument names are tested first, so a function argument called `select` or `limit` takes
        // precedence over the built-in meaning. A repeated argument keeps its last value.
        if (rpc_argument_names.count(key)) {
            query.rpc_arguments[key] = value;
            continue;
        }
        if (key == "select") {
            auto items = parse_select(value);
            if (!items) return fail(items.error());
            query.select = std::move(items).value();
            select_seen = true;
            continue;
        }
        if (key == "columns") {
            auto columns = parse_column_list(value);
            if (!columns) return fail(columns.error());
            query.columns = std::move(columns).value();
            continue;
        }
        if (key == "on_conflict") {
            auto columns = parse_column_list(value);
            if (!columns) return fail(columns.error());
            query.on_conflict = std::move(columns).value();
            continue;
        }
        // Everything else may be scoped to an embed: "classes.order", "classes.org_id", …
        auto parts = split_dots(key);
        std::string last = parts.back();
        parts.pop_back();
        bool negated_logic = false;
        // "classes.not.or" leaves the path {"classes"} and a negated or. The emptiness test comes
        // first because back() on an empty path is undefined.
        if ((last == "or" || last == "and") && !parts.empty() && parts.back() == "not") {
            negated_logic = true;
            parts.pop_back();
        }
        if (last == "or" || last == "and") {
            auto tree = parse_logic_tree(last == "or", negated_logic, value);
            if (!tree) return fail(tree.error());
            query.filters.push_back(Filter{parts, FilterNode{std::move(tree).value()}});
        } else if (last == "order") {
            auto terms = parse_order(value);
            if (!terms) return fail(terms.error());
            query.orderings.push_back(Ordering{parts, std::move(terms).value()});
        } else if (last == "limit" || last == "offset") {
            auto count = parse_count(key, value);
            if (!count) return fail(count.error());
            auto& paging = paging_for(query, parts);
            (last == "limit" ? paging.limit : paging.offset) = *count;
        } else {
            auto field = parse_field(last);
            if (!field) return fail(field.error());
            auto condition = parse_condition(*field, value);
            if (!condition) return fail(condition.error());
            query.filters.push_back(Filter{parts, FilterNode{std::move(condition).value()}});
        }
    }
    // The flag records that the key was present, not that the list has items, so only a query
    // without `select` gets the star.
    if (!select_seen) query.select.push_back(SelectItem{SelectStar{}});
    return query;
}

}  // namespace velmora::server::rest
