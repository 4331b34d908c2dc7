#pragma once
// Applies the SQL folders in order: the bootstrap files, then the numbered migrations
// (NNNN_name.sql), each file once, in its own transaction, recorded in velmora_meta.applied_sql.

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::server {

struct SqlFolder {
    std::string label;  // recorded with each file name: "bootstrap", "migrations", …
    std::filesystem::path path;
    bool numbered = true;  // names must look like 0001_name.sql
};

// The .sql files of a folder in apply order, or an error naming a file that breaks the convention.
Result<std::vector<std::filesystem::path>, std::string> sql_files_in_order(const SqlFolder& folder);

// Returns the names applied now (already-applied files are skipped).
Result<std::vector<std::string>, std::string> apply_sql_folders(const std::string& superuser_conninfo,
                                                                const std::vector<SqlFolder>& folders);

}  // namespace velmora::server
