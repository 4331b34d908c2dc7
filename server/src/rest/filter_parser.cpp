// Filter values ("not.in.(1,2)"), logic trees ("(a.eq.1,or(b.is.null))"), order terms and
// column lists.
#include <algorithm>
#include <array>
#include <cctype>

#include "rest/query_parser.hpp"
#include "rest/scanner.hpp"

namespace velmora::server::rest {
namespace {

struct OperatorName {
    std::string_view name;
    FilterOperator op;
};

// Names match exactly and in lower case. The array size must equal the number of entries: with too
// few, the spare slots would have an empty name, and a filter such as ".5" would then find an
// operator.
constexpr std::array<OperatorName, 25> kOperators{{
    {"eq", FilterOperator::Eq},       {"neq", FilterOperator::Neq},     {"gt", FilterOperator::Gt},
    {"gte", FilterOperator::Gte},     {"lt", FilterOperator::Lt},       {"lte", FilterOperator::Lte},
    {"like", FilterOperator::Like},   {"ilike", FilterOperator::Ilike}, {"match", FilterOperator::Match},
    {"imatch", FilterOperator::Imatch}, {"in", FilterOperator::In},     {"is", FilterOperator::Is},
    {"isdistinct", FilterOperator::IsDistinct}, {"fts", FilterOperator::Fts}, {"plfts", FilterOperator::Plfts},
    {"phfts", FilterOperator::Phfts}, {"wfts", FilterOperator::Wfts},   {"cs", FilterOperator::Cs},
    {"cd", FilterOperator::Cd},       {"ov", FilterOperator::Ov},       {"sl", FilterOperator::Sl},
    {"sr", FilterOperator::Sr},       {"nxr", FilterOperator::Nxr},     {"nxl", FilterOperator::Nxl},
    {"adj", FilterOperator::Adj},
}};

// For these operators the parentheses after the name hold a text search configuration, not any or
// all.
bool is_text_search(FilterOperator op) {
    return op == FilterOperator::Fts || op == FilterOperator::Plfts || op == FilterOperator::Phfts ||
           op == FilterOperator::Wfts;
}

// Operators outside this list, such as neq, in and is, are refused when written with (any) or
// (all).
bool allows_quantifier(FilterOperator op) {
    switch (op) {
        case FilterOperator::Eq: case FilterOperator::Gt: case FilterOperator::Gte: case FilterOperator::Lt:
        case FilterOperator::Lte: case FilterOperator::Like: case FilterOperator::Ilike:
        case FilterOperator::Match: case FilterOperator::Imatch:
            return true;
        default:
            return false;
    }
}

RestError filter_error(std::string_view text, std::string details) {
    return parse_error("\"failed to parse filter (" + std::string(text) + ")\"", std::move(details));
}

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace

// Peels the text from the left: optional "not.", operator, optional modifier, operand. For
// "not.eq(any).{1,2}" the rest is "eq(any).{1,2}", the dot splits it into "eq(any)" and "{1,2}",
// and the modifier is "any", so the result is a negated Eq with quantifier Any and its operands in
// list. Error messages quote the full text, not the part left over.
Result<Condition, RestError> parse_condition(const FieldRef& field, std::string_view text) {
    Condition condition;
    condition.field = field;
    std::string_view rest = text;
    // One prefix is removed, so "not.not.eq.1" fails with "not" as an unknown operator.
    if (rest.starts_with("not.")) {
        condition.negated = true;
        rest.remove_prefix(4);
    }
    // Splitting at the first dot lets the operand contain dots: "eq.1.5" gives "eq" and "1.5".
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) return fail(filter_error(text, "an operator and a value separated by '.' were expected"));
    std::string_view op_text = rest.substr(0, dot);
    std::string_view value = rest.substr(dot + 1);

    std::optional<std::string> modifier;
    // In "fts(english)" the parenthesis is at 3 and the length is 12, so the modifier is the 12 -
    // 3 - 2 = 7 characters from position 4. Empty parentheses still set the modifier, to an empty
    // string, and so are refused below.
    if (auto open = op_text.find('('); open != std::string_view::npos) {
        if (op_text.back() != ')') return fail(filter_error(text, "unclosed operator modifier"));
        modifier = std::string(op_text.substr(open + 1, op_text.size() - open - 2));
        op_text = op_text.substr(0, open);
    }
    auto known = std::find_if(kOperators.begin(), kOperators.end(), [&](const auto& o) { return o.name == op_text; });
    if (known == kOperators.end()) return fail(filter_error(text, "unknown operator \"" + std::string(op_text) + "\""));
    condition.op = known->op;

    // What a modifier may be depends on the operator, so this has to wait until the operator is
    // known.
    if (modifier) {
        if (is_text_search(condition.op)) {
            if (modifier->empty() || !std::all_of(modifier->begin(), modifier->end(), is_name_char)) {
                return fail(filter_error(text, "a text search configuration is a plain name"));
            }
            condition.fts_config = *modifier;
        } else if (allows_quantifier(condition.op) && (*modifier == "any" || *modifier == "all")) {
            condition.quantifier = *modifier == "any" ? Quantifier::Any : Quantifier::All;
        } else {
            return fail(filter_error(text, "the operator \"" + std::string(op_text) + "\" takes no modifier \"" + *modifier + "\""));
        }
    }

    // An in list stands in parentheses, an any/all list in braces. The size test comes first
    // because front() and back() must not be called on an empty operand, as in "in.".
    if (condition.op == FilterOperator::In || condition.quantifier != Quantifier::None) {
        char open = condition.op == FilterOperator::In ? '(' : '{';
        char close = condition.op == FilterOperator::In ? ')' : '}';
        if (value.size() < 2 || value.front() != open || value.back() != close) {
            return fail(filter_error(text, std::string("a list in ") + open + close + " was expected"));
        }
        auto items = parse_value_list(value.substr(1, value.size() - 2));
        if (!items) return fail(items.error());
        condition.list = std::move(items).value();
        return condition;
    }
    // The word is compared and stored in lower case, so "is.NULL" yields "null" and later code
    // sees one of five spellings.
    if (condition.op == FilterOperator::Is) {
        std::string word = lower(value);
        if (word != "null" && word != "not_null" && word != "true" && word != "false" && word != "unknown") {
            return fail(filter_error(text, "is takes null, not_null, true, false or unknown"));
        }
        condition.value = word;
        return condition;
    }
    // Other operands are kept exactly as written, quotes included; parse_logic_tree removes quotes
    // itself where they are only syntax.
    condition.value = std::string(value);
    return condition;
}

// Expects the text with its outer parentheses and calls itself for nested groups. For the part
// "not.or(b.gt.2,c.is.null)" the prefix sets child_negated, and dropping the two letters of "or"
// leaves "(b.gt.2,c.is.null)" for the inner call. The first error at any depth ends the whole
// parse.
Result<LogicTree, RestError> parse_logic_tree(bool is_or, bool negated, std::string_view text) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return fail(filter_error(text, "a logic tree is a parenthesised list"));
    }
    LogicTree tree{is_or, negated, {}};
    auto parts = split_top_level(text.substr(1, text.size() - 2));
    if (!parts) return fail(parts.error());
    for (auto part : *parts) {
        // The prefix counts only before a group. A single condition is scanned from the start of
        // the part, so it is negated after its column, as in "a.not.eq.1", and "not.eq.1" refers
        // to a column called not. Requiring the parenthesis in "or(" likewise leaves "or.eq.1" a
        // plain condition.
        bool child_negated = part.starts_with("not.");
        std::string_view body = child_negated ? part.substr(4) : part;
        if (body.starts_with("or(") || body.starts_with("and(")) {
            bool child_or = body.starts_with("or(");
            auto child = parse_logic_tree(child_or, child_negated, body.substr(child_or ? 2 : 3));
            if (!child) return fail(child.error());
            tree.children.emplace_back(std::move(child).value());
            continue;
        }
        // field.operator.value: the field ends at the first '.' outside quotes.
        Scanner scanner(part);
        auto name = scanner.identifier();
        if (!name) return fail(filter_error(part, "a column name was expected"));
        auto path = scanner.json_path();
        if (!path) return fail(path.error());
        if (!scanner.consume(".")) return fail(filter_error(part, "an operator was expected after the column"));
        FieldRef field{std::move(name).value(), {}};
        for (auto& [as_text, key] : *path) field.json_path.push_back({as_text, std::move(key)});
        auto condition = parse_condition(field, scanner.rest());
        if (!condition) return fail(condition.error());
        // Inside a logic tree a value may be double-quoted to hold ',', '(' or ')'.
        auto& value = condition->value;
        // The quotes are dropped only if the list parser finds exactly one item; otherwise the
        // text stays as it was. Conditions for in and any/all leave value empty and skip this,
        // since parse_condition has already sent their operands through parse_value_list.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            auto unquoted = parse_value_list(value);
            if (unquoted && unquoted->size() == 1) value = unquoted->front();
        }
        tree.children.emplace_back(std::move(condition).value());
    }
    return tree;
}

// Each term is a column, an optional JSON path, then at most one direction and one nulls word, in
// that order. "a.desc.nullslast" sets both, while "a.nullsfirst.desc" is refused because a
// direction may not follow a nulls word. With neither, the term is ascending with the default
// nulls order.
Result<std::vector<OrderTerm>, RestError> parse_order(std::string_view text) {
    std::vector<OrderTerm> terms;
    auto parts = split_top_level(text);
    if (!parts) return fail(parts.error());
    for (auto part : *parts) {
        Scanner scanner(part);
        auto name = scanner.identifier();
        if (!name) return fail(parse_error("\"failed to parse order (" + std::string(text) + ")\"", "a column name was expected"));
        auto path = scanner.json_path();
        if (!path) return fail(path.error());
        OrderTerm term;
        term.field.name = std::move(name).value();
        for (auto& [as_text, key] : *path) term.field.json_path.push_back({as_text, std::move(key)});
        bool direction_seen = false;
        bool nulls_seen = false;
        while (scanner.consume(".")) {
            auto word = scanner.identifier();
            if (!word) return fail(word.error());
            if (!direction_seen && !nulls_seen && (*word == "asc" || *word == "desc")) {
                term.descending = *word == "desc";
                direction_seen = true;
            } else if (!nulls_seen && (*word == "nullsfirst" || *word == "nullslast")) {
                term.nulls = *word == "nullsfirst" ? NullsOrder::First : NullsOrder::Last;
                nulls_seen = true;
            } else {
                return fail(parse_error("\"failed to parse order (" + std::string(text) + ")\"",
                                        "unexpected \"" + *word + "\" in an order term"));
            }
        }
        // Text left after the last word is an error, so a mistyped term is not silently cut short.
        if (!scanner.at_end()) return fail(scanner.error("order"));
        terms.push_back(std::move(term));
    }
    return terms;
}

// Every item must be a single identifier with nothing behind it, so a JSON path makes the whole
// list fail. Order and repeated names are kept as given.
Result<std::vector<std::string>, RestError> parse_column_list(std::string_view text) {
    std::vector<std::string> columns;
    auto parts = split_top_level(text);
    if (!parts) return fail(parts.error());
    for (auto part : *parts) {
        Scanner scanner(part);
        auto name = scanner.identifier();
        if (!name || !scanner.at_end()) return fail(parse_error("\"failed to parse columns parameter (" + std::string(text) + ")\""));
        columns.push_back(std::move(name).value());
    }
    return columns;
}

}  // namespace velmora::server::rest
