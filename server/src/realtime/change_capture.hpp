#pragma once
// Reads every committed change of the exposed schema from the database's write-ahead log by
// logical decoding: a streaming replication connection on a slot of this server's own (each
// server on one database has its own, see realtime_slot_name), with the wal2json plugin.
// Transactions arrive whole and in commit order; the slot's confirmed position moves only after
// a transaction was handed on, so a dropped connection resumes where it stopped, and a
// transaction seen twice after a reconnect is skipped by its commit position.
//
// The slot is recreated when the server starts: clients reconnect after a restart and refetch,
// and an old slot would only replay changes nobody is listening for (and hold back the log). It
// is dropped when the server stops, and made again when it vanished while the server ran.
// When the slot cannot be made (the database refuses replication, a wrong address, …) the
// capture says why and keeps trying, and its state is there for the health endpoint to show.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/pg_connection.hpp"
#include "realtime/row_change.hpp"
#include "velmora/result.hpp"

namespace velmora::server::realtime {

// Called on the capture thread with the changes of one committed transaction, in order.
using TransactionSink = std::function<void(const std::vector<RowChange>&)>;

// The replication connection's parameters: those of `conninfo` (a URL or keyword=value pairs,
// read by libpq) with logical replication and UTC timestamps added.
Result<ConnParams, std::string> replication_params(const std::string& conninfo);

// The slot of a server: the fixed name on a cluster the server manages alone; on a database
// given by address, a name of this machine and data folder, so that several servers on one
// database never take each other's slot while one server keeps its name across restarts.
std::string realtime_slot_name(bool shared_database, const std::string& host_name, const std::string& data_dir);

enum class FeedState { Starting, On, Retrying };
const char* feed_state_name(FeedState state);  // "starting", "on", "retrying"

class ChangeCapture {
public:
    // `conninfo` must name a role allowed to replicate (the cluster's owner).
    ChangeCapture(std::string conninfo, TransactionSink sink, std::string slot = "velmora_realtime");
    ~ChangeCapture();
    ChangeCapture(const ChangeCapture&) = delete;
    ChangeCapture& operator=(const ChangeCapture&) = delete;

    // Drops any old slot, creates it anew and starts the capture thread. When the slot cannot be
    // made now, answers why and goes on trying in the thread.
    Result<void, std::string> start();
    // Ends the capture thread and drops the slot.
    void stop();
    FeedState state() const { return state_.load(); }

private:
    void run();
    Result<void, std::string> prepare_slot();
    void drop_slot();
    Result<void, std::string> stream_once();  // one connection's life; returns when it breaks
    bool pause(std::chrono::milliseconds duration);  // false when stopping

    std::string conninfo_;
    ConnParams replication_params_;
    TransactionSink sink_;
    std::string slot_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool slot_missing_ = false;  // the last start found no slot (capture thread only)
    std::atomic<FeedState> state_{FeedState::Starting};
    unsigned long long delivered_lsn_ = 0;  // commit position of the last transaction handed on
};

}  // namespace velmora::server::realtime
