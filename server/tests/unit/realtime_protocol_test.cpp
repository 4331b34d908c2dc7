// The change feed's pure parts: frames of both protocol versions, binding filters and their
// matching against decoded changes, and the reading of wal2json's output lines.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "realtime/binding.hpp"
#include "realtime/frame.hpp"
#include "realtime/row_change.hpp"

namespace velmora::server::realtime {
namespace {

TEST(RealtimeFrame, ReadsBothVersionsAndWritesWhatItRead) {
    auto v2 = parse_frame(R"(["6",6,"realtime:messages","phx_join",{"config":{}}])", ProtocolVersion::V2);
    ASSERT_TRUE(v2) << v2.error();
    EXPECT_EQ(v2->join_ref, "6");
    EXPECT_EQ(v2->ref, "6");  // numeric refs are kept as text, the way they are echoed
    EXPECT_EQ(v2->topic, "realtime:messages");
    EXPECT_EQ(encode_frame(reply_to(*v2, true, {{"a", 1}}), ProtocolVersion::V2),
              R"(["6","6","realtime:messages","phx_reply",{"response":{"a":1},"status":"ok"}])");

    auto v1 = parse_frame(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})", ProtocolVersion::V1);
    ASSERT_TRUE(v1) << v1.error();
    EXPECT_FALSE(v1->join_ref);
    auto echoed = nlohmann::json::parse(encode_frame(reply_to(*v1, true, nlohmann::json::object()), ProtocolVersion::V1));
    EXPECT_EQ(echoed["ref"], "7");
    EXPECT_TRUE(echoed["join_ref"].is_null());
    EXPECT_EQ(echoed["payload"]["status"], "ok");
}

TEST(RealtimeFrame, RefusesMalformedFrames) {
    const struct {
        const char* text;
        ProtocolVersion version;
    } cases[] = {
        {"not json", ProtocolVersion::V2},
        {R"(["1","1","t","e"])", ProtocolVersion::V2},            // four items
        {R"(["1","1","t","e",[]])", ProtocolVersion::V2},         // payload not an object
        {R"(["1","1","","e",{}])", ProtocolVersion::V2},          // empty topic
        {R"([{},"1","t","e",{}])", ProtocolVersion::V2},          // join_ref an object
        {R"(["1","1","t","e",{}])", ProtocolVersion::V1},         // array on a 1.0.0 socket
        {R"({"topic":"t","payload":{}})", ProtocolVersion::V1},   // no event
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_frame(c.text, c.version)) << c.text;
    EXPECT_FALSE(version_from_query("3.0.0"));
    EXPECT_EQ(*version_from_query(""), ProtocolVersion::V1);
}

TEST(RealtimeBinding, ParsesTheJoinListAndEchoesIt) {
    auto list = nlohmann::json::parse(R"([{"event":"*","schema":"public","table":"messages","filter":"conversation_id=eq.42"},
                                         {"event":"INSERT","schema":"public","table":"posts"}])");
    auto bindings = parse_bindings(list);
    ASSERT_TRUE(bindings) << bindings.error();
    ASSERT_EQ(bindings->size(), 2u);
    (*bindings)[0].id = 1000;
    EXPECT_EQ((*bindings)[0].reply_entry(),
              nlohmann::json::parse(R"({"id":1000,"event":"*","schema":"public","table":"messages","filter":"conversation_id=eq.42"})"));
    EXPECT_FALSE((*bindings)[1].reply_entry().contains("filter"));

    for (const char* bad : {R"([{"event":"TRUNCATE","table":"t"}])", R"([{"event":"*"}])", R"([{"event":"*","table":"t","filter":"x=like.a"}])",
                            R"([{"event":"*","table":"t","filter":"x=not.eq.1"}])", R"([{"event":"*","table":"t","filter":"noequals"}])",
                            R"({"event":"*"})"}) {
        EXPECT_FALSE(parse_bindings(nlohmann::json::parse(bad))) << bad;
    }
}

RowChange change_of(ChangeKind kind, nlohmann::json value) {
    RowChange change;
    change.kind = kind;
    change.schema = "public";
    change.table = "messages";
    change.primary_key = {"id"};
    ColumnValue id{"id", "bigint", 7};
    ColumnValue column{"n", "integer", std::move(value)};
    if (kind == ChangeKind::Delete) {
        change.identity = {id, column};
    } else {
        change.columns = {id, column};
    }
    return change;
}

TEST(RealtimeBinding, FiltersCompareNumbersAsNumbersAndTextAsText) {
    const struct {
        const char* filter;
        nlohmann::json value;
        bool passes;
    } cases[] = {
        {"n=eq.42", 42, true},     {"n=eq.42", "42", true},  {"n=eq.42", 420, false},
        {"n=neq.42", 41, true},    {"n=neq.42", nullptr, false},  // NULL never compares
        {"n=lt.10", 9, true},      {"n=lt.10", 10, false},   {"n=lte.10", 10, true},
        {"n=gt.9", 10, true},      {"n=gt.9", 9.5, true},    {"n=gte.10", 9, false},
        {"n=in.(1,2,3)", 2, true}, {"n=in.(1,2,3)", 4, false},
        {"n=in.(\"a,b\",c)", "a,b", true},
        {"n=eq.abc", "abc", true}, {"n=lt.b", "a", true},   {"n=eq.ABC", "abc", false},
    };
    for (const auto& c : cases) {
        auto filter = parse_binding_filter(c.filter);
        ASSERT_TRUE(filter) << c.filter;
        EXPECT_EQ(filter_accepts(*filter, c.value), c.passes) << c.filter << " with " << c.value.dump();
    }
}

TEST(RealtimeBinding, MatchesTableEventAndFilterAgainstTheRightRow) {
    auto bindings = parse_bindings(nlohmann::json::parse(
        R"([{"event":"UPDATE","schema":"public","table":"messages"},
            {"event":"*","schema":"public","table":"messages","filter":"n=eq.5"},
            {"event":"*","schema":"public","table":"other"}])"));
    ASSERT_TRUE(bindings);
    const auto& update_only = (*bindings)[0];
    const auto& filtered = (*bindings)[1];
    const auto& other_table = (*bindings)[2];
    EXPECT_TRUE(binding_matches(update_only, change_of(ChangeKind::Update, 1)));
    EXPECT_FALSE(binding_matches(update_only, change_of(ChangeKind::Insert, 1)));
    EXPECT_TRUE(binding_matches(filtered, change_of(ChangeKind::Insert, 5)));
    EXPECT_FALSE(binding_matches(filtered, change_of(ChangeKind::Insert, 6)));
    // Deletes are tested against the old row's identity.
    EXPECT_TRUE(binding_matches(filtered, change_of(ChangeKind::Delete, 5)));
    RowChange key_only = change_of(ChangeKind::Delete, 5);
    key_only.identity.pop_back();  // the default replica identity keeps only the key
    EXPECT_FALSE(binding_matches(filtered, key_only));
    EXPECT_FALSE(binding_matches(other_table, change_of(ChangeKind::Insert, 5)));
}

TEST(RealtimeWal, ReadsTransactionsAndChangesOfFormatVersionTwo) {
    auto begin = parse_wal_line(R"({"action":"B","xid":4021,"timestamp":"2026-01-31 08:05:09.123456+00"})");
    ASSERT_TRUE(begin && *begin);
    EXPECT_EQ(std::get<TransactionBegin>(**begin).timestamp, "2026-01-31T08:05:09.123Z");
    // The row checks wait for this transaction to become visible before reading its rows.
    EXPECT_EQ(std::get<TransactionBegin>(**begin).transaction_id, 4021u);

    auto insert = parse_wal_line(
        R"({"action":"I","schema":"public","table":"t","columns":[{"name":"id","type":"integer","value":1},)"
        R"({"name":"tags","type":"text[]","value":"{a,b}"}],"pk":[{"name":"id","type":"integer"}]})");
    ASSERT_TRUE(insert && *insert);
    const auto& row = std::get<RowChange>(**insert);
    EXPECT_EQ(row.kind, ChangeKind::Insert);
    ASSERT_EQ(row.key_values().size(), 1u);
    EXPECT_EQ(row.key_values()[0].value, 1);

    auto removal = parse_wal_line(
        R"({"action":"D","schema":"public","table":"t","identity":[{"name":"id","type":"integer","value":3}],"pk":[{"name":"id","type":"integer"}]})");
    ASSERT_TRUE(removal && *removal);
    EXPECT_EQ(std::get<RowChange>(**removal).key_values()[0].value, 3);

    auto truncate = parse_wal_line(R"({"action":"T","schema":"public","table":"t"})");
    ASSERT_TRUE(truncate);
    EXPECT_FALSE(*truncate);
    EXPECT_FALSE(parse_wal_line("{}"));
    EXPECT_FALSE(parse_wal_line(R"({"action":"I","table":"t"})"));

    // A row announced through a transactional message reads as that insert; other messages are
    // skipped, and a message that is not an insert is refused.
    const std::string row_text =
        R"({"action":"I","schema":"public","table":"posts","columns":[{"name":"id","type":"integer","value":7}],"pk":[{"name":"id","type":"integer"}]})";
    auto announced = parse_wal_line(nlohmann::json{{"action", "M"}, {"transactional", true},
                                                   {"prefix", "velmora.realtime.insert"}, {"content", row_text}}.dump());
    ASSERT_TRUE(announced && *announced);
    EXPECT_EQ(std::get<RowChange>(**announced).kind, ChangeKind::Insert);
    EXPECT_EQ(std::get<RowChange>(**announced).table, "posts");
    auto other = parse_wal_line(R"({"action":"M","transactional":true,"prefix":"someone.else","content":"x"})");
    ASSERT_TRUE(other);
    EXPECT_FALSE(*other);
    auto untransactional = parse_wal_line(nlohmann::json{{"action", "M"}, {"transactional", false},
                                                         {"prefix", "velmora.realtime.insert"}, {"content", row_text}}.dump());
    ASSERT_TRUE(untransactional);
    EXPECT_FALSE(*untransactional);
    EXPECT_FALSE(parse_wal_line(R"({"action":"M","transactional":true,"prefix":"velmora.realtime.insert","content":"{\"action\":\"D\",\"schema\":\"public\",\"table\":\"t\",\"pk\":[]}"})"));
}

TEST(RealtimeWal, NamesTypesTheWayTheClientConvertsThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"integer", "int4"}, {"bigint", "int8"}, {"boolean", "bool"}, {"text[]", "_text"},
        {"timestamp with time zone", "timestamptz"}, {"character varying(30)", "varchar"},
        {"integer[]", "_int4"}, {"jsonb", "jsonb"}, {"uuid", "uuid"},
    };
    for (const auto& [catalogue, client] : cases) EXPECT_EQ(client_type_name(catalogue), client) << catalogue;
}

}  // namespace
}  // namespace velmora::server::realtime
