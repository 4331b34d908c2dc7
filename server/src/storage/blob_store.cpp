/*
 * Writes blobs as files that move from an incoming folder to an objects folder, and opens, deletes
 * and lists them there by key. `prepare` has to run before the first `put`, since it starts
 * libsodium, which supplies the keys, and creates both folders. The store keeps no index in
 * memory: the two paths are its whole state and the directory itself is the list of blobs. Keys
 * handed in by callers pass `valid_key` before they are joined to a path.
 */
#include "storage/blob_store.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace velmora::server::storage {
namespace fs = std::filesystem;

namespace {

// Sixteen random bytes become 32 lowercase digits, the form `valid_key` accepts; the byte 0x3f
// gives "3f". No lookup for an existing key is made, as 128 random bits make a repeat practically
// impossible.
std::string random_key() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += kHex[b >> 4];
        key += kHex[b & 0xf];
    }
    return key;
}

}  // namespace

// Both folders share one root because a rename works only within a single filesystem.
BlobStore::BlobStore(fs::path root) : objects_(root / "objects"), incoming_(root / "incoming") {}

Result<void, std::string> BlobStore::prepare() {
    // A return of 1 means that the library was already running, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return fail(std::string("libsodium could not start"));
    std::error_code ec;
    fs::create_directories(objects_, ec);
    if (!ec) fs::create_directories(incoming_, ec);
    if (ec) return fail("cannot create the storage folders: " + ec.message());
    // Leftovers of uploads interrupted by a crash were never visible; they can go.
    for (const auto& entry : fs::directory_iterator(incoming_, ec)) fs::remove(entry.path(), ec);
    return {};
}

// Uppercase digits are refused, and with no slash or dot possible a valid key always names an
// entry directly inside the folder.
bool BlobStore::valid_key(const std::string& key) {
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

Result<std::string, std::string> BlobStore::put(const BodySource& body, std::size_t offset, std::size_t size) {
    const std::string key = random_key();
    std::error_code ec;
    // Moving is right only if the requested range is the whole file and the file lies in our own
    // folder. A part that starts at offset 120 of a larger body has to be copied.
    if (body.file() && offset == 0 && size == body.size() && body.file()->parent_path() == incoming_) {
        int fd = ::open(body.file()->c_str(), O_RDONLY | O_CLOEXEC);
        // The bytes must reach the disk before the rename, or a crash could leave a final name on
        // incomplete content.
        bool flushed = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (flushed) fs::rename(*body.file(), objects_ / key, ec);
        if (!flushed || ec) return fail(std::string("cannot move an uploaded file into place"));
        return key;
    }
    const fs::path temporary = incoming_ / key;
    // O_EXCL makes an existing file of that name an error instead of overwriting it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::string("cannot create a storage file"));
    // Bounds the memory per upload: 2.5 MiB takes three full reads, of 1, 1 and 0.5 MiB. A size of
    // zero skips the loop and stores an empty file.
    constexpr std::size_t kPiece = 1024 * 1024;
    bool complete = true;
    for (std::size_t done = 0; complete && done < size;) {
        auto piece = body.read(offset + done, std::min(kPiece, size - done));
        // An empty piece before the end counts as failure; otherwise `done` would stop growing and
        // the loop would never finish.
        complete = piece && !piece->empty();
        // One write may take fewer bytes than asked, so it resumes behind those already written.
        for (std::size_t written = 0; complete && written < piece->size();) {
            auto n = ::write(fd, piece->data() + written, piece->size() - written);
            complete = n > 0;
            if (complete) written += static_cast<std::size_t>(n);
        }
        if (complete) done += piece->size();
    }
    complete = complete && ::fsync(fd) == 0;
    ::close(fd);
    if (complete) fs::rename(temporary, objects_ / key, ec);
    if (!complete || ec) {
        fs::remove(temporary, ec);
        return fail(std::string("cannot write a storage file"));
    }
    return key;
}

Result<std::shared_ptr<const BodyFile>, std::string> BlobStore::open(const std::string& key) const {
    if (!valid_key(key)) return fail(std::string("not a storage key"));
    int fd = ::open((objects_ / key).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::string("the stored file is missing"));
    struct stat info {};
    // Asking the open descriptor, not the path, ties type and size to the very file that will be
    // sent. Directories and other special entries are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(std::string("the stored file cannot be read"));
    }
    return std::make_shared<const BodyFile>(fd, static_cast<std::uint64_t>(info.st_size));
}

// Reports nothing: a bad key, a missing file and a failed delete all pass silently.
void BlobStore::remove(const std::string& key) const {
    if (!valid_key(key)) return;
    std::error_code ec;
    fs::remove(objects_ / key, ec);
}

Result<std::vector<StoredFile>, std::string> BlobStore::list() const {
    std::vector<StoredFile> files;
    std::error_code ec;
    fs::directory_iterator entries(objects_, ec);
    // A failing step ends the loop and turns the whole listing into an error, so the caller never
    // takes a partial list for a full one.
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        std::string key = entries->path().filename().string();
        if (!valid_key(key)) continue;
        // Kept apart from `ec`, so that one vanished file does not end the listing.
        std::error_code stat_ec;
        auto written_at = entries->last_write_time(stat_ec);
        if (stat_ec) continue;  // removed since it was listed
        files.push_back({std::move(key), written_at});
    }
    if (ec) return fail("cannot list the stored files: " + ec.message());
    return files;
}

}  // namespace velmora::server::storage
