/*
 * Puts an update's bytes in place by one of two routes: swapping an AppImage file through a
 * rename, or handing a package file to rpm or dpkg through pkexec. plan_install picks the route
 * from the bundle type, and install follows it with the plan's stored path or type. On both routes
 * the first failure skips the remaining steps and becomes the returned error, while the clean-up
 * of temporary files still runs. The calls block until the disk work or the child process is done.
 */
#include "lib/update_install.hpp"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::update {
namespace {

// Reads errno when called, so use it straight after the failed system call, before another call
// can overwrite the value.
std::string errno_text(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// write may take fewer bytes than it was given, so the loop goes on from the offset reached: if 6
// of 10 bytes are taken, the next call gets the last 4. A call interrupted by a signal is
// repeated, and an empty span succeeds without writing.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno_text("cannot write the update"));
        }
        written += static_cast<std::size_t>(n);
    }
    return {};
}

// Closes a file descriptor when it leaves scope.
struct FileDescriptor {
    // A negative value means there is nothing to close, so the result of a failed open can be
    // stored here as it is.
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Result<InstallPlan> plan_install(std::string_view bundle_type,
                                 std::optional<std::string> appimage_env,
                                 std::string current_executable) {
    if (bundle_type == "appimage") {
        if (!appimage_env || appimage_env->empty()) {
            return fail(std::string("the AppImage file is unknown: $APPIMAGE is not set"));
        }
        // A relative path would be resolved against the current working directory, which need not
        // be the one it was meant for.
        if (!g_path_is_absolute(appimage_env->c_str())) {
            return fail("the AppImage path `" + *appimage_env + "` is not absolute");
        }
        return InstallPlan{InstallPlan::Kind::ReplaceAppImage, "appimage",
                           std::move(*appimage_env)};
    }
    // The type is kept in the plan because it later chooses both the package tool and the file's
    // extension.
    if (bundle_type == "deb" || bundle_type == "rpm") {
        return InstallPlan{InstallPlan::Kind::SystemPackage, std::string(bundle_type),
                           std::move(current_executable)};
    }
    return fail("an update cannot be installed for the bundle type `" + std::string(bundle_type) +
                "`");
}

Result<void> replace_file_atomically(const std::string& target,
                                     std::span<const std::uint8_t> bytes) {
    // The target must already exist: its mode is needed below, and a failure here returns before
    // anything has been created.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) != 0) return fail(errno_text("cannot read " + target));

    g_autofree char* folder = g_path_get_dirname(target.c_str());
    g_autofree char* name = g_path_get_basename(target.c_str());
    // For /opt/App.AppImage the template is /opt/.App.AppImage.update-XXXXXX. g_mkstemp_full
    // writes the chosen letters over the X's in this same string, so afterwards it names the real
    // file. The file has to be in the target's folder because rename cannot cross file systems.
    std::string temporary = std::string(folder) + "/." + name + ".update-XXXXXX";
    FileDescriptor file{g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600)};
    if (file.fd < 0) return fail(errno_text("cannot create a file beside " + target));

    auto outcome = write_all(file.fd, bytes);
    // The temporary file starts as 0600, which could not be executed. The mask drops the file-type
    // bits and keeps the permissions: 0100755 becomes 0755.
    if (outcome && ::fchmod(file.fd, existing.st_mode & 07777) != 0) {
        outcome = fail(errno_text("cannot set the mode of the update"));
    }
    // The data must reach the disk before the rename; otherwise a power loss could leave the
    // target's name on an incomplete file.
    if (outcome && ::fsync(file.fd) != 0) outcome = fail(errno_text("cannot flush the update"));
    if (outcome && ::rename(temporary.c_str(), target.c_str()) != 0) {
        outcome = fail(errno_text("cannot replace " + target));
    }
    // After a successful rename the temporary name no longer exists, so only a failure leaves
    // something to remove. The error text is already built, so unlink changing errno does no harm.
    if (!outcome) ::unlink(temporary.c_str());
    return outcome;
}

// Any type other than "rpm" gets the dpkg command. The arguments are passed as a list without a
// shell, so the path needs no quoting.
std::vector<std::string> package_install_command(std::string_view bundle_type,
                                                 const std::string& package_path) {
    // An update never installs an older release than the one installed: a replayed old package
    // carries a valid signature too. rpm -U refuses older versions by itself; dpkg is told to.
    if (bundle_type == "rpm") return {"pkexec", "rpm", "-U", package_path};
    return {"pkexec", "dpkg", "--refuse-downgrade", "-i", package_path};
}

// The rpm query gives the version without the release part, while dpkg-deb prints the whole
// Version field. A deb whose field is 1.4.0-1 therefore does not match an offered 1.4.0.
std::vector<std::string> package_version_command(std::string_view bundle_type,
                                                 const std::string& package_path) {
    if (bundle_type == "rpm") return {"rpm", "-qp", "--queryformat", "%{VERSION}", package_path};
    return {"dpkg-deb", "--field", package_path, "Version"};
}

namespace {

// Runs a command found on PATH; gives what it wrote to standard output.
Result<std::string> run(std::vector<std::string> command, const std::string& what) {
    // These pointers refer to the strings in command, which is taken by value so that they stay
    // valid and writable during the call. The list must end with a null pointer.
    std::vector<char*> argv;
    for (auto& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    g_autoptr(GError) error = nullptr;
    int wait_status = 0;
    g_autofree char* output = nullptr;
    g_autofree char* error_output = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
                      &error_output, &wait_status, &error)) {
        return fail("cannot run " + command.front() + ": " + error->message);
    }
    // g_spawn_sync succeeds once the command has run, whatever its exit status, so a non-zero exit
    // or a death by signal is turned into an error here.
    if (!g_spawn_check_wait_status(wait_status, &error)) {
        return fail(what + " failed: " + error->message);
    }
    return std::string(output ? output : "");
}

// The package must be the release the manifest offered: an older package carries a valid
// signature too, and the installer might accept it or skip it without an error.
Result<void> check_package_version(std::string_view bundle_type, const std::string& package,
                                   const std::string& offered_version) {
    auto version = run(package_version_command(bundle_type, package), "reading the package");
    if (!version) return fail(version.error());
    std::string found = *version;
    while (!found.empty() && (found.back() == '\n' || found.back() == ' ')) found.pop_back();
    // Compares text, not version order: "1.4.0\n" is trimmed to "1.4.0" and matches, but 1.4 and
    // 1.4.0 count as different.
    if (found != offered_version) {
        return fail("the downloaded package is version " + found + ", not the offered " +
                    offered_version);
    }
    return {};
}

}  // namespace

Result<void> install_package(std::string_view bundle_type, std::span<const std::uint8_t> bytes,
                             const std::string& offered_version) {
    g_autoptr(GError) error = nullptr;
    // g_dir_make_tmp creates the folder with mode 0700.
    g_autofree char* folder = g_dir_make_tmp("velmora-update-XXXXXX", &error);
    if (!folder) return fail(std::string("cannot create a private folder: ") + error->message);

    const std::string package = std::string(folder) + "/velmora-update." + std::string(bundle_type);
    // The inner block closes the file before the package tools open it by name.
    Result<void> outcome;
    {
        // O_EXCL makes the open fail if the name already exists, instead of writing into a file
        // somebody else made.
        FileDescriptor file{::open(package.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (file.fd < 0) {
            outcome = fail(errno_text("cannot write " + package));
        } else {
            outcome = write_all(file.fd, bytes);
        }
    }
    if (outcome) outcome = check_package_version(bundle_type, package, offered_version);
    if (outcome) {
        auto installed =
            run(package_install_command(bundle_type, package), "the package installer");
        if (!installed) outcome = fail(installed.error());
    }
    // Reached after success and failure alike, once the installer has ended. The file goes first
    // because rmdir removes only an empty folder.
    g_unlink(package.c_str());
    g_rmdir(folder);
    return outcome;
}

Result<void> install(const InstallPlan& plan, std::span<const std::uint8_t> bytes,
                     const std::string& offered_version) {
    if (plan.kind == InstallPlan::Kind::ReplaceAppImage) {
        return replace_file_atomically(plan.executable, bytes);
    }
    return install_package(plan.bundle_type, bytes, offered_version);
}

}  // namespace velmora::update
