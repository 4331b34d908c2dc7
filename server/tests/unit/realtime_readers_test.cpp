// row_readers splits a change matched by many subscribers into two calls run side by side; the
// answer must read as one call's would: every subscriber in order, problems at their position.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "realtime/row_access.hpp"

namespace velmora::server::realtime {
namespace {

// Answers realtime_readers as the database would: a subscriber whose `sub` is even may read the
// row, one whose `sub` is 7 or 301 fails its look-up; positions count from 1 within the call.
class FakeDatabase : public Database {
public:
    // Atomic because the two calls for a large change may run on different threads, and a plain
    // int could lose an increment and fail the count check.
    std::atomic<int> calls{0};
    // Guards sizes, which both calls may insert into at the same moment. The lock is held for the
    // insert alone, so the parsing and the answers still overlap.
    std::mutex mutex;
    std::multiset<std::size_t> sizes;
    // When set, a call fails as soon as it meets a subscriber whose sub is 100 or more. A call
    // holding nothing but lower numbers still answers normally.
    bool fail_second_half = false;

    Result<QueryResult, DbError> run_statements(const std::vector<DbStatement>& statements, const KeepResult&) override {
        ++calls;
        // The subscribers travel as JSON text in the fourth parameter of the first statement. If
        // the statement's parameters are reordered, this index must follow.
        auto subscribers = nlohmann::json::parse(*statements.front().params.at(3));
        {
            std::lock_guard lock(mutex);
            sizes.insert(subscribers.size());
        }
        nlohmann::json readers = nlohmann::json::array(), problems = nlohmann::json::array();
        for (std::size_t i = 0; i < subscribers.size(); ++i) {
            int sub = subscribers[i]["claims"]["sub"].get<int>();
            // Returning from inside the loop drops the readers gathered so far, so a failed call
            // hands back an error and no partial row.
            if (fail_second_half && sub >= 100) return fail(DbError{"57014", "canceling statement", {}, {}});
            // The position is relative to this call's array, so it restarts at 1 in a second call.
            // If that call began at sub 250, sub 301 would be reported here as 52, and row_readers
            // has to turn it back into 302.
            if (sub == 7 || sub == 301) problems.push_back(std::to_string(i + 1) + ": no such role");
            else if (sub % 2 == 0) readers.push_back(i + 1);
        }
        QueryResult result;
        // One row with two text columns, both JSON arrays: the positions that may read, then the
        // problem messages.
        result.rows.push_back({readers.dump(), problems.dump()});
        return result;
    }
    Result<void, DbError> transaction(const std::function<Result<void, DbError>(Transaction&)>&) override {
        return fail(DbError{"0A000", "not used", {}, {}});
    }
};

RowChange a_message() {
    RowChange change;
    change.schema = "public";
    change.table = "messages";
    change.primary_key = {"id"};
    change.columns = {{"id", "uuid", "7d8c6a1e-0000-0000-0000-000000000001"}};
    return change;
}

std::vector<Subscriber> subscribers(int count) {
    std::vector<Subscriber> people(count);
    // Each sub equals the subscriber's index, so a test can work out the expected answer from the
    // position alone.
    for (int i = 0; i < count; ++i) people[i].claims = {{"role", "authenticated"}, {"sub", i}};
    return people;
}

// The readers hold pointers into people, so that vector must outlive them and must not be resized
// while they are in use.
std::vector<RowReader> readers_of(const std::vector<Subscriber>& people) {
    std::vector<RowReader> readers;
    for (const auto& person : people) readers.push_back({&person, "realtime:desktop"});
    return readers;
}

TEST(RealtimeReaders, ManySubscribersAreAskedInTwoCallsAndAnsweredInOrder) {
    // 100 and 101 sit on either side of the point where one call becomes two. 500 is large enough
    // to include sub 301, the second failing look-up.
    for (int count : {3, 100, 101, 500}) {
        FakeDatabase database;
        auto people = subscribers(count);
        auto answer = row_readers(database, a_message(), readers_of(people));
        ASSERT_TRUE(answer) << count;
        EXPECT_EQ(database.calls.load(), count > 100 ? 2 : 1) << count;
        ASSERT_EQ(answer->readable.size(), static_cast<std::size_t>(count));
        // A subscriber whose look-up failed counts as unable to read, and it still takes up its
        // place in the answer.
        for (int i = 0; i < count; ++i) EXPECT_EQ(answer->readable[i], i % 2 == 0 && i != 7 && i != 301) << count << "/" << i;
        std::vector<std::string> expected;
        // Index 7 is position 8 and index 301 is position 302, counted over the whole question.
        // With 500 subscribers both messages are expected, the lower position first; with 3 there
        // are none.
        if (count > 7) expected.push_back("8: no such role");
        if (count > 301) expected.push_back("302: no such role");
        EXPECT_EQ(answer->problems, expected) << count;
    }
}

TEST(RealtimeReaders, AFailedHalfFailsTheWholeQuestion) {
    FakeDatabase database;
    database.fail_second_half = true;
    auto people = subscribers(300);
    auto answer = row_readers(database, a_message(), readers_of(people));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().sqlstate, "57014");
}

// Subscribers on crowded channels are asked about apart from those on channels few share; every
// subscriber is in one of the two, in order.
TEST(RealtimeReaders, CrowdedChannelsApartFromTheFew) {
    // More people than the largest case uses (500), because the helper below takes them by index
    // without a bounds check.
    auto people = subscribers(600);
    // Builds one reader per subscription, channel after channel. Since next runs on across the
    // channels, a reader's position in the list is also its person's index.
    auto on = [&](std::vector<std::pair<std::string, int>> channels) {
        std::vector<RowReader> readers;
        int next = 0;
        for (const auto& [topic, count] : channels) {
            for (int i = 0; i < count; ++i) readers.push_back({&people[next++], topic});
        }
        return readers;
    };
    // The range is half open: positions(48, 64) gives 48 to 63.
    auto positions = [](std::size_t from, std::size_t to) {
        std::vector<std::size_t> out;
        for (auto i = from; i < to; ++i) out.push_back(i);
        return out;
    };
    struct Case {
        std::vector<std::pair<std::string, int>> channels;
        std::vector<std::size_t> few, crowded;
    };
    // Positions in the last case: 0 to 29 are on desktop, 30 is alone on messages:a, 31 to 47 are
    // the 17 on desktop-b and 48 to 63 are the 16 on messages:b. The few are therefore 30 and 48
    // to 63.
    std::vector<std::size_t> mixed_few{30};
    for (auto i : positions(48, 64)) mixed_few.push_back(i);
    std::vector<std::size_t> mixed_crowded = positions(0, 30);
    for (auto i : positions(31, 48)) mixed_crowded.push_back(i);
    // A channel with 16 subscribers still counts as few and one with 17 as crowded. The second
    // case has 17 readers in total but none are crowded, so the count is taken per channel.
    const std::vector<Case> cases{
        {{}, {}, {}},
        {{{"realtime:messages:a", 1}, {"realtime:desktop", 16}}, positions(0, 17), {}},
        {{{"realtime:desktop", 500}}, {}, positions(0, 500)},
        {{{"realtime:desktop", 30}, {"realtime:messages:a", 1}, {"realtime:desktop-b", 17}, {"realtime:messages:b", 16}},
         mixed_few, mixed_crowded},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto waves = reader_waves(on(cases[i].channels));
        EXPECT_EQ(waves.few, cases[i].few) << i;
        EXPECT_EQ(waves.crowded, cases[i].crowded) << i;
    }
}
}  // namespace
}  // namespace velmora::server::realtime
