#pragma once
// Runs an external program with an argument vector (never through a shell), optionally as
// another system user, and waits for it. Used for the PostgreSQL tools of the managed cluster.

#include <optional>
#include <string>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::server {

struct ProcessOutcome {
    int exit_code = -1;
    std::string output;  // stdout and stderr together
};

// When `as_user` is set and we are root, the program runs through runuser as that user.
Result<ProcessOutcome, std::string> run_process(const std::vector<std::string>& argv,
                                                const std::optional<std::string>& as_user = std::nullopt);

}  // namespace velmora::server
