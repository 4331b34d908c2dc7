// The `select` grammar: fields with aliases, JSON paths and casts, `*`, embeds with aliases,
// hints, join kinds and spreads, nested to any depth.
#include <cctype>

#include "rest/query_parser.hpp"
#include "rest/scanner.hpp"

namespace velmora::server::rest {
namespace {

// Takes the name already read by the caller and adds the JSON steps that follow it, leaving the
// scanner at the first character that belongs to neither.
Result<FieldRef, RestError> field_at(Scanner& scanner, std::string name) {
    FieldRef field{std::move(name), {}};
    auto path = scanner.json_path();
    if (!path) return fail(path.error());
    for (auto& [as_text, key] : *path) field.json_path.push_back({as_text, std::move(key)});
    return field;
}

// Collects letters, digits, underscores, spaces and square brackets, enough for "timestamp with
// time zone" or "integer[]". In price::numeric(10,2) it stops at the parenthesis, and parse_item
// then refuses the item because text is left over.
Result<std::string, RestError> cast_at(Scanner& scanner) {
    std::string cast;
    while (!scanner.at_end()) {
        char c = scanner.peek();
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ' ' && c != '[' && c != ']') break;
        cast += c;
        scanner.advance();
    }
    if (cast.empty()) return fail(scanner.error("cast"));
    return cast;
}

// Declared ahead because the grammar is recursive: parse_items calls parse_item, which calls
// parse_embed, which calls parse_items on the text between its parentheses.
Result<SelectItem, RestError> parse_item(std::string_view text);

Result<std::vector<SelectItem>, RestError> parse_items(std::string_view text) {
    std::vector<SelectItem> items;
    auto parts = split_top_level(text);
    if (!parts) return fail(parts.error());
    for (auto part : *parts) {
        if (part.empty()) return fail(parse_error("\"failed to parse select parameter (" + std::string(text) + ")\"",
                                                  "empty item in the select list"));
        auto item = parse_item(part);
        if (!item) return fail(item.error());
        items.push_back(std::move(item).value());
    }
    return items;
}

Result<SelectItem, RestError> parse_embed(Scanner& scanner, std::optional<std::string> alias, std::string relation,
                                          bool spread) {
    SelectEmbed embed;
    embed.alias = std::move(alias);
    embed.relation = std::move(relation);
    embed.spread = spread;
    // The words may come in any order, and inner and left are taken as join kinds before a word is
    // tried as a hint. So posts!fk!inner(id) has the hint fk and an inner join, while a second
    // hint is an error.
    while (scanner.consume("!")) {
        auto word = scanner.identifier();
        if (!word) return fail(word.error());
        if (*word == "inner") embed.join = EmbedJoin::Inner;
        else if (*word == "left") embed.join = EmbedJoin::Left;
        else if (!embed.hint) embed.hint = *word;
        else return fail(scanner.error("embed hint"));
    }
    if (!scanner.consume("(")) return fail(scanner.error("embed"));
    std::string_view rest = scanner.rest();
    // The item was cut out whole, so its last character must close the embed. In a(b)(c) the inner
    // text becomes b)(c, which split_top_level refuses as unbalanced.
    if (rest.empty() || rest.back() != ')') return fail(scanner.error("embed"));
    std::string_view inner = rest.substr(0, rest.size() - 1);
    if (inner.empty()) {
        // `relation()` selects nothing from the relation, which only makes sense with !inner.
        return SelectItem{std::move(embed)};
    }
    auto items = parse_items(inner);
    if (!items) return fail(items.error());
    embed.items = std::move(items).value();
    return SelectItem{std::move(embed)};
}

Result<SelectItem, RestError> parse_item(std::string_view text) {
    if (text == "*") return SelectItem{SelectStar{}};
    Scanner scanner(text);
    bool spread = scanner.consume("...");
    auto first = scanner.identifier();
    if (!first) return fail(first.error());
    std::optional<std::string> alias;
    std::string name = std::move(first).value();
    // One colon ends an alias and two start a cast: d:created::date has the alias d, the column
    // created and the cast date, while created::date has no alias.
    if (scanner.peek() == ':' && scanner.peek(1) != ':') {
        scanner.consume(":");
        alias = std::move(name);
        auto second = scanner.identifier();
        if (!second) return fail(second.error());
        name = std::move(second).value();
    }
    if (scanner.peek() == '!' || scanner.peek() == '(') return parse_embed(scanner, std::move(alias), std::move(name), spread);
    // Spreading lifts columns out of a related row, so it is refused on a plain field.
    if (spread) return fail(scanner.error("spread embed"));
    auto field = field_at(scanner, std::move(name));
    if (!field) return fail(field.error());
    SelectField selected{std::move(field).value(), std::move(alias), std::nullopt};
    if (scanner.consume("::")) {
        auto cast = cast_at(scanner);
        if (!cast) return fail(cast.error());
        selected.cast = std::move(cast).value();
    }
    if (!scanner.at_end()) return fail(scanner.error("select item"));
    return SelectItem{std::move(selected)};
}

}  // namespace

Result<std::vector<SelectItem>, RestError> parse_select(std::string_view text) {
    // An empty select means all columns, unlike an empty embed such as posts(), which keeps an
    // empty item list.
    if (text.empty()) return std::vector<SelectItem>{SelectItem{SelectStar{}}};
    return parse_items(text);
}

// Reads a bare column with an optional JSON path; an alias, a cast or any other trailing text is
// an error.
Result<FieldRef, RestError> parse_field(std::string_view text) {
    Scanner scanner(text);
    auto name = scanner.identifier();
    if (!name) return fail(name.error());
    auto field = field_at(scanner, std::move(name).value());
    if (!field) return fail(field.error());
    if (!scanner.at_end()) return fail(scanner.error("column name"));
    return field;
}

}  // namespace velmora::server::rest
