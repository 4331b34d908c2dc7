#pragma once
// Backups of a server's data: the database (PostgreSQL's own pg_dump, directory format), the
// database roles, the stored files and the token signing secret, taken at one consistent point:
// the dump reads a snapshot taken while changes to storage.objects are held back, and the files
// are copied before they are let go, so every object row has its file.
//
// A backup folder holds: database/ (pg_dump), roles.sql (pg_dumpall --roles-only, without
// passwords), storage/ (the stored files), jwt-secret (mode 0600: the backup is as secret as
// the server's data directory) and backup.json (what was saved, and when).

#include <filesystem>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server::app {

struct BackupPlaces {
    std::string conninfo;                  // the database, as its owner
    std::filesystem::path storage_dir;     // the stored files
    std::filesystem::path secret_file;     // the token signing secret
};

// Writes a backup into `folder`, which must not exist yet or be empty.
Result<void, std::string> write_backup(const BackupPlaces& from, const std::filesystem::path& folder);

// Restores a backup into an empty database and an empty storage folder; the secret file is
// written unless one exists already with the same content (a different one is an error).
Result<void, std::string> restore_backup(const std::filesystem::path& folder, const BackupPlaces& into);

}  // namespace velmora::server::app
