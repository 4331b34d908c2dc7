#include "storage/blob_store.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace velmora::server::storage {
namespace fs = std::filesystem;

namespace {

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

BlobStore::BlobStore(fs::path root) : objects_(root / "objects"), incoming_(root / "incoming") {}

Result<void, std::string> BlobStore::prepare() {
    if (sodium_init() < 0) return fail(std::string("libsodium could not start"));
    std::error_code ec;
    fs::create_directories(objects_, ec);
    if (!ec) fs::create_directories(incoming_, ec);
    if (ec) return fail("cannot create the storage folders: " + ec.message());
    // Leftovers of uploads interrupted by a crash were never visible; they can go.
    for (const auto& entry : fs::directory_iterator(incoming_, ec)) fs::remove(entry.path(), ec);
    return {};
}

bool BlobStore::valid_key(const std::string& key) {
    return key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
           });
}

Result<std::string, std::string> BlobStore::put(const std::string& bytes) {
    const std::string key = random_key();
    const fs::path temporary = incoming_ / key;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(std::string("cannot create a storage file"));
    std::size_t written = 0;
    while (written < bytes.size()) {
        auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    bool complete = written == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    if (complete) fs::rename(temporary, objects_ / key, ec);
    if (!complete || ec) {
        fs::remove(temporary, ec);
        return fail(std::string("cannot write a storage file"));
    }
    return key;
}

Result<std::string, std::string> BlobStore::get(const std::string& key) const {
    if (!valid_key(key)) return fail(std::string("not a storage key"));
    std::ifstream file(objects_ / key, std::ios::binary);
    if (!file) return fail(std::string("the stored file is missing"));
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes;
}

void BlobStore::remove(const std::string& key) const {
    if (!valid_key(key)) return;
    std::error_code ec;
    fs::remove(objects_ / key, ec);
}

}  // namespace velmora::server::storage
