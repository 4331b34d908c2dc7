#pragma once
// Reads every committed change of the exposed schema from the database's write-ahead log by
// logical decoding: a streaming replication connection on the slot `velmora_realtime`, with the
// wal2json plugin. Transactions arrive whole and in commit order; the slot's confirmed position
// moves only after a transaction was handed on, so a dropped connection resumes where it
// stopped, and a transaction seen twice after a reconnect is skipped by its commit position.
//
// The slot is recreated when the server starts: clients reconnect after a restart and refetch,
// and an old slot would only replay changes nobody is listening for (and hold back the log).

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "realtime/row_change.hpp"
#include "velmora/result.hpp"

namespace velmora::server::realtime {

// Called on the capture thread with the changes of one committed transaction, in order.
using TransactionSink = std::function<void(const std::vector<RowChange>&)>;

class ChangeCapture {
public:
    // `conninfo` must name a role allowed to replicate (the cluster's owner).
    ChangeCapture(std::string conninfo, TransactionSink sink, std::string slot = "velmora_realtime");
    ~ChangeCapture();
    ChangeCapture(const ChangeCapture&) = delete;
    ChangeCapture& operator=(const ChangeCapture&) = delete;

    // Drops any old slot, creates it anew and starts the capture thread.
    Result<void, std::string> start();
    void stop();

private:
    void run();
    Result<void, std::string> stream_once();  // one connection's life; returns when it breaks

    std::string conninfo_;
    TransactionSink sink_;
    std::string slot_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    unsigned long long delivered_lsn_ = 0;  // commit position of the last transaction handed on
};

}  // namespace velmora::server::realtime
