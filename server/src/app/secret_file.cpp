/*
 * Returns the secret kept in a file, making it from random bytes on the first call and reading it
 * back on later ones. The exclusive open decides between the two, so of two processes starting
 * together only one creates the file.
 */
#include "app/secret_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace velmora::server::app {

Result<std::string, std::string> load_or_create_secret(const std::filesystem::path& file) {
    if (sodium_init() < 0) return fail(std::string("libsodium could not start"));
    // Created exclusively with mode 0600 so the secret is never readable by others, not even
    // for a moment.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        unsigned char bytes[48];
        randombytes_buf(bytes, sizeof bytes);
        // 48 bytes become 96 hex digits, and sodium_bin2hex adds a terminating zero, hence 97.
        char hex[sizeof bytes * 2 + 1];
        sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
        std::string secret(hex);
        bool written = write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
        close(fd);
        if (!written) return fail("cannot write " + file.string());
        return secret;
    }
    // EEXIST is the normal case after the first start; other errors, such as a missing folder,
    // stop here.
    if (errno != EEXIST) return fail("cannot create " + file.string());
    struct stat info {};
    // Mode 0640 & 077 leaves 040 and is refused; 0600 leaves 0.
    if (stat(file.c_str(), &info) == 0 && (info.st_mode & 077) != 0) {
        return fail(file.string() + " is readable by others; make it mode 0600");
    }
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == ' ')) secret.pop_back();
    if (secret.size() < 32) return fail(file.string() + " holds no usable secret");
    return secret;
}

}  // namespace velmora::server::app
