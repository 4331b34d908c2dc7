// Requests resolved against a small schema: relationships, scopes, functions, writes, and the
// SQL they become.
#include <gtest/gtest.h>

#include "rest/planner.hpp"
#include "rest/query_parser.hpp"
#include "rest/sql_builder.hpp"

namespace velmora::server::rest {
namespace {

// Columns named id become bigint and the others text. The key is also recorded as a unique key,
// which lets the planner see when a foreign key can match one row at most.
Relation table(std::string name, std::vector<std::string> columns, std::vector<std::string> key = {"id"}) {
    Relation relation;
    relation.name = std::move(name);
    for (auto& column : columns) relation.columns.push_back({column, column == "id" ? "bigint" : "text", std::nullopt});
    relation.primary_key = key;
    relation.unique_keys.push_back(key);
    return relation;
}

// The tables are shaped for the relationship tests: posts points at people twice, so the bare name
// is ambiguous; the key of settings is also its foreign key, so a person has one settings row at
// most; enrollments links classes and students.
SchemaCache fixture() {
    SchemaCache cache;
    for (auto relation : {table("posts", {"id", "title", "author_id", "reviewer_id", "class_id", "search"}),
                          table("people", {"id", "full_name"}),
                          table("settings", {"person_id", "theme"}, {"person_id"}),
                          table("classes", {"id", "name"}),
                          table("students", {"id", "name"}),
                          table("enrollments", {"class_id", "student_id"}, {"class_id", "student_id"})}) {
        cache.relations[relation.name] = relation;
    }
    cache.foreign_keys = {
        {"posts_author_id_fkey", "posts", {"author_id"}, "people", {"id"}},
        {"posts_reviewer_id_fkey", "posts", {"reviewer_id"}, "people", {"id"}},
        {"posts_class_id_fkey", "posts", {"class_id"}, "classes", {"id"}},
        {"settings_person_id_fkey", "settings", {"person_id"}, "people", {"id"}},
        {"enrollments_class_id_fkey", "enrollments", {"class_id"}, "classes", {"id"}},
        {"enrollments_student_id_fkey", "enrollments", {"student_id"}, "students", {"id"}},
    };
    // The flag on p_b marks an argument that may be left out, which is why a call naming p_a alone
    // finds this overload.
    Function add{"add", {{"p_a", "integer", false}, {"p_b", "integer", true}}, ReturnShape::Scalar, false, "integer", {}, {}, false};
    Function add_text{"add", {{"p_text", "text", false}}, ReturnShape::Scalar, false, "text", {}, {}, false};
    cache.functions.emplace("add", add);
    // Both overloads are stored under the same name, so the container must keep duplicate keys.
    // With a plain map the second emplace would do nothing and the text overload would be lost.
    cache.functions.emplace("add", add_text);
    return cache;
}

// Runs the parser and then the planner, as a request would. A parse error comes back through the
// same result, so a test can expect codes from either stage.
Result<ReadPlan, RestError> plan(const SchemaCache& cache, const std::string& relation, const std::string& query_text) {
    auto query = parse_query(query_text);
    if (!query) return fail(query.error());
    // The pointer is dereferenced below without a check, so the tests may pass names of fixture
    // tables and nothing else.
    const Relation* target = cache.relation(relation);
    return plan_read(cache, SourcePlan{SourcePlan::Kind::Relation, relation, nullptr, {}, false}, target->columns,
                     relation, *query);
}

TEST(Embedding, ResolvesEachRelationshipKind) {
    const auto cache = fixture();
    struct Case {
        const char* relation;
        const char* query;
        bool to_one;
        bool through_junction;
    };
    // A relationship can be named by its target table, by a constraint or column hint, or by the
    // foreign key column itself. Classes to posts is to-many because the key lies on the posts
    // side, while classes to students goes through enrollments whether or not the hint names it.
    const Case cases[] = {
        {"posts", "select=author:people!posts_author_id_fkey(full_name)", true, false},
        {"posts", "select=people!reviewer_id(full_name)", true, false},
        {"posts", "select=classes(name)", true, false},
        {"posts", "select=author_id(full_name)", true, false},
        {"classes", "select=posts(title)", false, false},
        {"people", "select=settings(theme)", true, false},
        {"classes", "select=students(name)", false, true},
        {"students", "select=classes!enrollments(name)", false, true},
    };
    for (const auto& c : cases) {
        auto planned = plan(cache, c.relation, c.query);
        // The message after the assertion is evaluated on failure alone, so reading error() here
        // does not touch a successful result.
        ASSERT_TRUE(planned.ok()) << c.query << ": " << planned.error().message;
        ASSERT_EQ(planned->embeds.size(), 1u) << c.query;
        EXPECT_EQ(planned->embeds[0].to_one, c.to_one) << c.query;
        EXPECT_EQ(planned->embeds[0].join.junction.has_value(), c.through_junction) << c.query;
    }
}

TEST(Embedding, ReportsAmbiguousAndUnknownRelationships) {
    const auto cache = fixture();
    // Two foreign keys from posts to people give 300, a choice left to the client, while a missing
    // relationship or an unmatched hint gives 400. Filtering or ordering by an embed that is not
    // selected is refused, as is spreading a to-many embed, since several posts cannot be merged
    // into one class row.
    const std::tuple<const char*, const char*, unsigned, const char*> cases[] = {
        {"posts", "select=people(full_name)", 300, "PGRST201"},
        {"posts", "select=students(name)", 400, "PGRST200"},
        {"posts", "select=people!nothing(full_name)", 400, "PGRST200"},
        {"posts", "select=classes(nope)", 400, "42703"},
        {"posts", "select=nope", 400, "42703"},
        {"posts", "select=id&people.full_name=eq.x", 400, "PGRST108"},
        {"posts", "select=id&classes.order=name", 400, "PGRST108"},
        {"classes", "select=...posts(title)", 400, "PGRST119"},
        {"posts", "select=title::regclass", 400, "PGRST100"},
        {"posts", "order=nope.desc", 400, "42703"},
    };
    for (const auto& [relation, query, status, code] : cases) {
        auto planned = plan(cache, relation, query);
        ASSERT_FALSE(planned.ok()) << query;
        EXPECT_EQ(planned.error().status, status) << query;
        EXPECT_EQ(planned.error().code, code) << query;
    }
}

TEST(Embedding, CountsAndScopesFiltersToTheirEmbed) {
    const auto cache = fixture();
    // The prefix decides the scope: students.name=eq.Eve goes to the child plan of the second
    // embed, while id=gt.1 stays with the classes rows. Each of the two places must end up with
    // exactly one filter.
    auto planned = plan(cache, "classes", "select=name,posts(count),students!inner(name)&students.name=eq.Eve&id=gt.1");
    ASSERT_TRUE(planned.ok());
    EXPECT_TRUE(planned->embeds[0].count_only);
    EXPECT_TRUE(planned->embeds[1].inner);
    EXPECT_EQ(planned->embeds[1].child.filters.size(), 1u);
    EXPECT_EQ(planned->filters.size(), 1u);
}

TEST(Functions, ChooseTheOverloadByArgumentNames) {
    const auto cache = fixture();
    auto by_number = find_function(cache, "add", {"p_a"});
    ASSERT_TRUE(by_number.ok());
    EXPECT_EQ((*by_number)->return_type, "integer");
    auto by_text = find_function(cache, "add", {"p_text"});
    ASSERT_TRUE(by_text.ok());
    EXPECT_EQ((*by_text)->return_type, "text");
    // No overload fits these sets: the empty one and p_b alone lack the required p_a or p_text,
    // and p_x is an argument neither function has.
    for (std::vector<std::string> names : {std::vector<std::string>{}, {"p_b"}, {"p_a", "p_x"}}) {
        auto missing = find_function(cache, "add", names);
        ASSERT_FALSE(missing.ok());
        EXPECT_EQ(missing.error().code, "PGRST202");
        EXPECT_EQ(missing.error().status, 404u);
    }
}

TEST(Writes, CheckColumnsAndBodies) {
    const auto cache = fixture();
    const Relation& posts = cache.relations.at("posts");
    // The rows have different keys. The planned columns are their union in order of first
    // appearance: title from the first row, then author_id from the second. Sorting by name would
    // put author_id first and fail the check.
    auto rows = nlohmann::json::parse(R"([{"title":"a"},{"author_id":"x","title":"b"}])");
    // The request holds a pointer to the body, so the parsed JSON has to stay alive while the plan
    // is made.
    WriteRequest insert{WriteRequest::Kind::Insert, &rows, false, false, false};
    auto planned = plan_write(cache, posts, insert, *parse_query("select=id"));
    ASSERT_TRUE(planned.ok());
    EXPECT_EQ(planned->columns, (std::vector<std::string>{"title", "author_id"}));

    // A single object is a valid insert body too, so the refusal here comes from the column the
    // table does not have.
    auto unknown = nlohmann::json::parse(R"({"title":"a","nope":1})");
    WriteRequest bad{WriteRequest::Kind::Insert, &unknown, false, false, false};
    auto refused = plan_write(cache, posts, bad, *parse_query(""));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, "PGRST204");

    // An array is acceptable for an insert, but its elements must be objects; numbers have no
    // column names to plan from.
    auto scalar = nlohmann::json::parse("[1,2]");
    WriteRequest not_objects{WriteRequest::Kind::Insert, &scalar, false, false, false};
    EXPECT_EQ(plan_write(cache, posts, not_objects, *parse_query("")).error().code, "PGRST102");
    // The same array that was accepted as an insert is refused as an update, with the code used
    // for a malformed body.
    WriteRequest array_update{WriteRequest::Kind::Update, &rows, false, false, false};
    EXPECT_EQ(plan_write(cache, posts, array_update, *parse_query("")).error().code, "PGRST102");
}

// Whatever the request holds, its values travel as parameters and its names only as quoted
// identifiers known to the schema.
TEST(SqlText, NeverContainsRequestValues) {
    const auto cache = fixture();
    // Holds a quote, a parenthesis and a semicolon that would end a literal and start a new
    // statement if pasted into SQL. It has no percent sign, plus or ampersand, so the query string
    // decoder leaves it whole.
    const std::string hostile = "x'); drop table posts; --";
    // The text goes in at three places: the title filter, the pattern inside the or tree and the
    // text search. Inside the tree it must be quoted, because its closing parenthesis would
    // otherwise end the group early.
    auto planned = plan(cache, "posts",
                        "select=id,author:people!posts_author_id_fkey(full_name)&title=eq." + hostile +
                            "&or=(title.ilike.\"*" + hostile + "*\",id.in.(1,2))&search=fts(english)." + hostile +
                            "&order=title.desc.nullslast&limit=5&offset=2");
    ASSERT_TRUE(planned.ok()) << planned.error().message;
    auto statement = read_statement("public", *planned, true);
    EXPECT_EQ(statement.sql.find("drop table"), std::string::npos) << statement.sql;
    // The text search configuration comes from the request as well, so it has to travel as a
    // parameter and not appear in the SQL.
    EXPECT_EQ(statement.sql.find("english"), std::string::npos);
    int hostile_params = 0;
    for (const auto& param : statement.params) {
        // A parameter can be absent, standing for SQL null, so it is tested before it is searched.
        if (param && param->find("drop table") != std::string::npos) ++hostile_params;
    }
    // One parameter for each place the text was used. A lower count would mean that a filter was
    // dropped, which the searches of the SQL above could not show.
    EXPECT_EQ(hostile_params, 3);
    EXPECT_NE(statement.sql.find("\"author\""), std::string::npos);
    EXPECT_NE(statement.sql.find("NULLS LAST"), std::string::npos);

    // Identifiers and array elements escape differently: an identifier doubles its inner quote,
    // while an array element puts a backslash before quotes and backslashes. Quoting also keeps
    // a,b as one element instead of two.
    EXPECT_EQ(quote_identifier("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(array_literal({"a,b", "say \"hi\"", "back\\slash"}), R"({"a,b","say \"hi\"","back\\slash"})");
}

}  // namespace
}  // namespace velmora::server::rest
