#pragma once
// The database questions realtime asks under a subscriber's own role and claims, so that
// row-level security and table rights decide exactly as they do for REST reads.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.hpp"
#include "realtime/binding.hpp"
#include "realtime/row_change.hpp"
#include "velmora/result.hpp"

namespace velmora::server::realtime {

struct Subscriber {
    std::string role = "anon";
    nlohmann::json claims = nlohmann::json{{"role", "anon"}};
    long long expires_at = 0;  // the token's `exp`; 0 for the anonymous key, which does not expire

    // Subscribers with the same key see the same rows.
    std::string key() const { return role + "\n" + claims.dump(); }
};

// Checks that every binding names a table of the exposed schema that the subscriber may read,
// and that a filter's column exists. The error is a reason fit for the join reply.
Result<void, std::string> check_bindings_readable(Database& database, const Subscriber& subscriber,
                                                  const std::vector<Binding>& bindings);

// True when the changed row (found by its primary key) is visible to the subscriber now, on the
// channel with the given topic (policies read it as the setting `realtime.topic`).
// A table without a primary key cannot be checked, so its rows count as not readable.
Result<bool, DbError> row_readable(Database& database, const Subscriber& subscriber, const RowChange& change,
                                   const std::string& topic);

}  // namespace velmora::server::realtime
