// Query strings as the client library sends them, parsed into the request model.
#include <gtest/gtest.h>

#include "rest/query_parser.hpp"

namespace velmora::server::rest {
namespace {

// Declared ahead because an embed holds a list of items and a list describes each of its items, so
// the two overloads call each other.
std::string describe(const std::vector<SelectItem>& items);

// Writes the path back in request syntax, keeping the difference between ->> (as text) and -> (as
// JSON).
std::string describe_field(const FieldRef& field) {
    std::string out = field.name;
    for (const auto& step : field.json_path) out += (step.as_text ? "->>" : "->") + step.key;
    return out;
}

// Turns a parsed item back into the grammar's own notation, so a whole tree can be compared as one
// string. Quotes around names are not restored: a quoted name is shown as its bare content.
std::string describe(const SelectItem& item) {
    if (std::holds_alternative<SelectStar>(item.value)) return "*";
    if (const auto* field = std::get_if<SelectField>(&item.value)) {
        return (field->alias ? *field->alias + ":" : "") + describe_field(field->field) +
               (field->cast ? "::" + *field->cast : "");
    }
    // The last alternative is taken without a test. If the variant gains another kind of item,
    // this get throws until a branch for it is added above.
    const auto& embed = std::get<SelectEmbed>(item.value);
    // The default join is written as nothing, so a test can tell an embed with no join given from
    // one that asks for !left.
    std::string join = embed.join == EmbedJoin::Inner ? "!inner" : embed.join == EmbedJoin::Left ? "!left" : "";
    return std::string(embed.spread ? "..." : "") + (embed.alias ? *embed.alias + ":" : "") + embed.relation +
           (embed.hint ? "!" + *embed.hint : "") + join + "(" + describe(embed.items) + ")";
}

// An empty list gives an empty string, which is what lets rel!inner() come back unchanged.
std::string describe(const std::vector<SelectItem>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + describe(item);
    return out;
}

TEST(SelectGrammar, ParsesEveryItemForm) {
    // In most rows the text comes back as it went in. The exceptions are the empty list, which
    // means every column, and the quoted names, where the comma belongs to the name and a doubled
    // quote stands for one.
    const std::pair<const char*, const char*> cases[] = {
        {"id,title", "id,title"},
        {"*", "*"},
        {"", "*"},
        {"name:full_name", "name:full_name"},
        {"created_at::text", "created_at::text"},
        {"n:score::double precision", "n:score::double precision"},
        {"meta->room,meta->>room,meta->list->0", "meta->room,meta->>room,meta->list->0"},
        {"\"odd, name\",\"with \"\"quote\"\"\"", "odd, name,with \"quote\""},
        {"id,author:profiles!posts_author_id_fkey(full_name),classes!inner(name,org_id)",
         "id,author:profiles!posts_author_id_fkey(full_name),classes!inner(name,org_id)"},
        {"class_enrollments(count)", "class_enrollments(count)"},
        {"a(b(c(d)))", "a(b(c(d)))"},
        {"...profiles(full_name)", "...profiles(full_name)"},
        {"x:rel!hint!left(*)", "x:rel!hint!left(*)"},
        {"rel!inner()", "rel!inner()"},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parse_select(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().details.value_or("");
        EXPECT_EQ(describe(*parsed), expected) << text;
    }
}

TEST(SelectGrammar, RefusesMalformedLists) {
    // Among these are names missing on one side of a colon, an empty hint, unbalanced parentheses,
    // an unclosed quote, a spread without a column list and a path that ends in its arrow. A
    // semicolon or a space is refused in an unquoted name.
    for (const char* text : {"id,(title", "id,title)", "author:", ":title", "rel!(a)", "id,,title", "\"open",
                             "title::", "title::text;drop", "a b", "...plain", "rel(a", "meta->", "id;drop table x"}) {
        auto parsed = parse_select(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().code, "PGRST100") << text;
        EXPECT_EQ(parsed.error().status, 400u);
    }
}

TEST(FilterGrammar, ParsesEveryOperator) {
    struct Case {
        const char* text;
        FilterOperator op;
        bool negated;
        const char* value;
    };
    // The operator ends at the first dot, so neq.x.y compares with x.y. Values are kept as sent,
    // including the asterisks of ilike.*foo*, except that the word after is. is lowercased:
    // is.NULL gives null. An empty value is valid, as in not.eq. with nothing after the dot.
    const Case cases[] = {
        {"eq.open", FilterOperator::Eq, false, "open"},
        {"neq.x.y", FilterOperator::Neq, false, "x.y"},
        {"gt.1", FilterOperator::Gt, false, "1"},
        {"gte.1", FilterOperator::Gte, false, "1"},
        {"lt.1", FilterOperator::Lt, false, "1"},
        {"lte.5", FilterOperator::Lte, false, "5"},
        {"like.%foo bar%", FilterOperator::Like, false, "%foo bar%"},
        {"ilike.*foo*", FilterOperator::Ilike, false, "*foo*"},
        {"match.^a", FilterOperator::Match, false, "^a"},
        {"imatch.^a", FilterOperator::Imatch, false, "^a"},
        {"is.NULL", FilterOperator::Is, false, "null"},
        {"not.is.null", FilterOperator::Is, true, "null"},
        {"is.true", FilterOperator::Is, false, "true"},
        {"isdistinct.3", FilterOperator::IsDistinct, false, "3"},
        {"fts.cat & dog", FilterOperator::Fts, false, "cat & dog"},
        {"plfts.cat dog", FilterOperator::Plfts, false, "cat dog"},
        {"phfts.cat dog", FilterOperator::Phfts, false, "cat dog"},
        {"wfts.\"cat dog\" -bird", FilterOperator::Wfts, false, "\"cat dog\" -bird"},
        {"cs.{a,b}", FilterOperator::Cs, false, "{a,b}"},
        {"cd.{a}", FilterOperator::Cd, false, "{a}"},
        {"ov.[1,5)", FilterOperator::Ov, false, "[1,5)"},
        {"sl.(1,2)", FilterOperator::Sl, false, "(1,2)"},
        {"sr.(1,2)", FilterOperator::Sr, false, "(1,2)"},
        {"nxr.(1,2)", FilterOperator::Nxr, false, "(1,2)"},
        {"nxl.(1,2)", FilterOperator::Nxl, false, "(1,2)"},
        {"adj.(1,2)", FilterOperator::Adj, false, "(1,2)"},
        {"not.eq.", FilterOperator::Eq, true, ""},
    };
    for (const auto& c : cases) {
        auto parsed = parse_condition(FieldRef{"col", {}}, c.text);
        ASSERT_TRUE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed->op, c.op) << c.text;
        EXPECT_EQ(parsed->negated, c.negated) << c.text;
        EXPECT_EQ(parsed->value, c.value) << c.text;
    }
}

TEST(FilterGrammar, ParsesListsConfigsAndQuantifiers) {
    // The comma inside quotes does not split, a backslash escapes a quote, and the trailing comma
    // adds a fifth, empty element.
    auto in = parse_condition(FieldRef{"id", {}}, R"(in.(1,2,"a,b","say \"hi\"",))");
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(in->list, (std::vector<std::string>{"1", "2", "a,b", "say \"hi\"", ""}));

    // Empty parentheses give a list of no elements, not a list holding one empty string; the two
    // would match different rows.
    auto empty = parse_condition(FieldRef{"id", {}}, "in.()");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->list.empty());

    auto fts = parse_condition(FieldRef{"search", {}}, "wfts(english).cats");
    ASSERT_TRUE(fts.ok());
    EXPECT_EQ(fts->fts_config, "english");

    // With a quantifier the value is read as a braced array and lands in list, so
    // like(any).{a*,*b} holds two patterns.
    auto any = parse_condition(FieldRef{"title", {}}, "like(any).{a*,*b}");
    ASSERT_TRUE(any.ok());
    EXPECT_EQ(any->quantifier, Quantifier::Any);
    EXPECT_EQ(any->list, (std::vector<std::string>{"a*", "*b"}));
}

TEST(FilterGrammar, RefusesMalformedFilters) {
    // A list without parentheses, an unknown word after is. and a configuration name with a space
    // or semicolon all fail. So does eq(any).1, whose value is not a braced array, and a
    // quantifier on in or cs, which do not take one.
    for (const char* text : {"eq", "", "equals.1", "in.1,2", "in.(1,2", "is.maybe", "fts(a b).x", "fts(x;y).z",
                             "eq(any).1", "in(any).(1)", "cs(all).{a}", "not.nothing.1", "like(some).{a}"}) {
        auto parsed = parse_condition(FieldRef{"col", {}}, text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().code, "PGRST100") << text;
    }
}

TEST(LogicTrees, NestAndUnquoteValues) {
    // The raw string needs its own delimiter: the text contains a parenthesis followed by a quote,
    // which would end a plain raw literal in the middle of the tree.
    auto tree = parse_logic_tree(true, false, R"q((status.eq.open,due_at.is.null,and(n.gt.1,title.eq."a,(b)"),not.or(x.in.(1,2))))q");
    ASSERT_TRUE(tree.ok());
    // Commas inside the nested groups do not separate the outer ones, so there are four children:
    // two conditions, the and group and the not.or group.
    ASSERT_EQ(tree->children.size(), 4u);
    const auto& nested = std::get<LogicTree>(tree->children[2]);
    EXPECT_FALSE(nested.is_or);
    EXPECT_EQ(std::get<Condition>(nested.children[1]).value, "a,(b)");
    // The not belongs to the group itself and is stored on the tree, not spread over the
    // conditions within it.
    const auto& negated = std::get<LogicTree>(tree->children[3]);
    EXPECT_TRUE(negated.negated);
    EXPECT_EQ(std::get<Condition>(negated.children[0]).list, (std::vector<std::string>{"1", "2"}));

    // In order: no parentheses, a condition without an operator, an unclosed group, an inner group
    // closed but the outer one left open, and text after the closing parenthesis.
    for (const char* bad : {"status.eq.open", "(status)", "(status.eq.open", "(a.eq.1,or(b.eq.2)", "()x"}) {
        EXPECT_FALSE(parse_logic_tree(true, false, bad).ok()) << bad;
    }
}

TEST(OrderGrammar, ParsesDirectionAndNulls) {
    // Direction and null placement are both optional: title has neither, and the last term gives
    // nullsfirst without a direction. The path in that term is split off from the suffix that
    // follows the dot.
    auto terms = parse_order("due_at.asc.nullslast,created_at.desc,title,meta->>room.nullsfirst");
    ASSERT_TRUE(terms.ok());
    ASSERT_EQ(terms->size(), 4u);
    EXPECT_EQ((*terms)[0].nulls, NullsOrder::Last);
    EXPECT_TRUE((*terms)[1].descending);
    EXPECT_EQ((*terms)[2].nulls, NullsOrder::Default);
    EXPECT_EQ((*terms)[3].field.json_path.at(0).key, "room");
    EXPECT_EQ((*terms)[3].nulls, NullsOrder::First);
    // The direction must come before the null placement and appear once at most. An empty order is
    // an error, unlike an empty select.
    for (const char* bad : {"id.sideways", "id.desc.asc", "id;drop", "id.nullslast.desc", ""}) {
        EXPECT_FALSE(parse_order(bad).ok()) << bad;
    }
}

TEST(QueryStrings, DecodeFormEncodingAndScopeKeysToEmbeds) {
    // Form encoding applies to values: Room+1 becomes "Room 1", while %2B is a real plus, so
    // %25a%2Bb%25 becomes %a+b%. The prefix classes. moves a filter, order or limit into that
    // embed's scope.
    auto query = parse_query(
        "select=id%2Ctitle%2Cclasses%21inner%28name%29&classes.name=eq.Room+1&title=ilike.%25a%2Bb%25"
        "&classes.order=name.desc&classes.limit=2&limit=10&offset=5&or=%28a.eq.1%2Cb.eq.2%29&not.and=(c.eq.1)"
        "&columns=%22title%22,%22body%22&on_conflict=id");
    ASSERT_TRUE(query.ok()) << query.error().message;
    ASSERT_EQ(query->select.size(), 3u);
    // Four filters, in the order of the query string: classes.name, title, the or tree and the
    // negated and tree. The reserved keys such as select, columns and on_conflict are not counted
    // among them.
    ASSERT_EQ(query->filters.size(), 4u);
    EXPECT_EQ(query->filters[0].embed_path, (std::vector<std::string>{"classes"}));
    EXPECT_EQ(std::get<Condition>(query->filters[0].node).value, "Room 1");
    EXPECT_EQ(std::get<Condition>(query->filters[1].node).value, "%a+b%");
    EXPECT_TRUE(std::get<LogicTree>(query->filters[3].node).negated);
    EXPECT_EQ(query->orderings.at(0).embed_path, (std::vector<std::string>{"classes"}));
    // Paging is gathered per scope: classes has one entry with limit 2, and the top level has one
    // entry that holds both limit 10 and offset 5.
    ASSERT_EQ(query->pagings.size(), 2u);
    EXPECT_EQ(query->pagings[0].limit, 2);
    EXPECT_EQ(query->pagings[1].limit, 10);
    EXPECT_EQ(query->pagings[1].offset, 5);
    EXPECT_EQ(*query->columns, (std::vector<std::string>{"title", "body"}));
    EXPECT_EQ(*query->on_conflict, (std::vector<std::string>{"id"}));

    // Names passed as the second argument are taken as function arguments. Without that, p_a=4
    // would be read as a filter and refused for lack of an operator; x=gt.1 is not listed and
    // stays a filter.
    auto rpc = parse_query("p_a=4&select=x&x=gt.1", {"p_a"});
    ASSERT_TRUE(rpc.ok());
    EXPECT_EQ(rpc->rpc_arguments.at("p_a"), "4");
    EXPECT_EQ(rpc->filters.size(), 1u);

    // Limits and offsets must be whole numbers that are not negative. A percent sign must be
    // followed by two hex digits, so %zz, a cut-off %2 and a lone % fail the whole query.
    for (const char* bad : {"limit=-1", "limit=1.5", "offset=x", "title=eq.%zz", "title=eq.%2", "x=%"}) {
        auto parsed = parse_query(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_EQ(parsed.error().code, "PGRST100") << bad;
    }
}

}  // namespace
}  // namespace velmora::server::rest
