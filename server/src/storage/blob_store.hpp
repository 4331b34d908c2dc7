#pragma once
// The bytes of stored objects, one file each under <data dir>/storage/objects, named by a
// random key the server chose (32 hexadecimal digits). Names from requests never reach a path.
// A file is written under a temporary name, flushed, then renamed into place, so a reader only
// ever finds complete files, and the database row that makes the object visible is written
// after that.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http/body_file.hpp"
#include "storage/upload_body.hpp"
#include "velmora/result.hpp"

namespace velmora::server::storage {

// A file in the store: its key and when its bytes were last written.
struct StoredFile {
    std::string key;
    std::filesystem::file_time_type written_at;
};

class BlobStore {
public:
    explicit BlobStore(std::filesystem::path root);

    Result<void, std::string> prepare();
    // Stores `size` bytes of the body from `offset` and returns their new key. A spooled body
    // that is the file itself is moved into place instead of copied.
    Result<std::string, std::string> put(const BodySource& body, std::size_t offset, std::size_t size);
    // Where the HTTP layer spools upload bodies: beside the objects, so one can be renamed in.
    const std::filesystem::path& spool_dir() const { return incoming_; }
    // The stored file, open for reading, to be sent in pieces.
    Result<std::shared_ptr<const BodyFile>, std::string> open(const std::string& key) const;
    void remove(const std::string& key) const;
    // Every stored file, for the job that compares them with the object rows. Names that are not
    // keys (nothing the server wrote) are left out.
    Result<std::vector<StoredFile>, std::string> list() const;

    static bool valid_key(const std::string& key);

private:
    std::filesystem::path objects_;
    std::filesystem::path incoming_;
};

}  // namespace velmora::server::storage
