/*
 * Runs one update attempt from start to end on a detached thread. check_for_update() calls check()
 * to fetch and compare the release manifest, blocks on the user's answer, then has
 * download_and_install() fetch, verify and install the file. Failures travel up as Result errors,
 * and check_for_update() logs them. Only the last step, restart_into(), is handed to the GUI
 * thread, because it runs the shell's restart hook and replaces the whole process.
 */
#include "app/updater.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "app/update_prompt.hpp"
#include "app/updater_http.hpp"
#include "app/updater_settings.hpp"
#include "lib/app_config.hpp"
#include "lib/logger.hpp"
#include "lib/minisign.hpp"
#include "lib/release_manifest.hpp"
#include "lib/update_install.hpp"
#include "lib/url.hpp"

namespace velmora::app {
namespace {

constexpr auto kTarget = config::kLogTarget;

struct AvailableUpdate {
    std::string version;
    std::string current_version;
    update::ReleaseDownload download;
};

// The update, nothing (no update), or the error that ends the check.
Result<std::optional<AvailableUpdate>> check(const UpdaterSettings& settings,
                                             const UpdateHttpClient& http) {
    if (settings.endpoint.empty()) {
        return fail(std::string("no update endpoint is configured in this build"));
    }
    auto current = semver::parse(settings.current_version);
    if (!current) return fail("the running version is invalid: " + current.error());
    // The same target fills the endpoint template and later picks the download from the manifest,
    // so the request and the choice agree.
    const auto target = update::running_target(settings.bundle_type);
    const std::string url =
        update::fill_endpoint_template(settings.endpoint, target, settings.current_version);

    // Per-endpoint failures stay below the Warn threshold; the check reports the summary below.
    auto response = http.get(url, "application/json");
    // Transport errors, bad status codes and unreadable manifests only log here and fall through
    // to the common error at the end; the branches that return have a definite result.
    if (!response) {
        log::debug(kTarget, "update endpoint " + url + " failed: " + response.error());
    } else if (response->status == 204) {
        return std::optional<AvailableUpdate>{};
    } else if (response->status < 200 || response->status > 299) {
        log::debug(kTarget, "update endpoint did not respond with a successful status code");
    } else {
        const std::string body(response->body.begin(), response->body.end());
        auto manifest = update::parse_manifest(body);
        if (!manifest) {
            log::debug(kTarget, "failed to deserialize update response: " + manifest.error());
        } else {
            // Equal or older versions count as no update: when 1.4.0 is running, a manifest with
            // 1.4.0 or 1.3.9 stops here and 1.4.1 goes on.
            if (!(manifest->version > *current)) return std::optional<AvailableUpdate>{};
            auto download = update::select_download(*manifest, target);
            if (!download) return fail(download.error());
            return std::optional<AvailableUpdate>{AvailableUpdate{
                manifest->version.to_string(), settings.current_version, *download}};
        }
    }
    return fail(std::string("Could not fetch a valid release JSON from the remote"));
}

std::string current_executable() {
    // Resolves the running program's path; an unreadable link gives an empty string.
    g_autofree char* path = g_file_read_link("/proc/self/exe", nullptr);
    return path ? path : "";
}

// Downloads, verifies and installs; gives the program to start afterwards.
Result<std::string> download_and_install(const UpdaterSettings& settings,
                                         const UpdateHttpClient& http,
                                         const AvailableUpdate& available) {
    const std::string& url = available.download.url;
    auto parsed = url::parse_absolute(url);
    // Checked before the download is requested. The URL comes from the manifest, and one that
    // cannot be parsed fails with the same message.
    if (!parsed || parsed->scheme != "https") {
        return fail("the update download URL " + url + " does not use the `https` protocol");
    }
    auto response = http.get(url, "application/octet-stream");
    if (!response) return fail(response.error());
    if (response->status < 200 || response->status > 299) {
        return fail("Download request failed with status: " + response->status_text);
    }
    // Verifies the very bytes in memory that install() later receives. This must stay ahead of the
    // install step, since nothing after it in this function looks at the signature.
    auto verified =
        minisign::verify_release(settings.public_key, available.download.signature, response->body);
    if (!verified) return fail(verified.error());

    // The AppImage runtime sets APPIMAGE to the path of the image file, while /proc/self/exe
    // points into its mounted contents; the plan gets both.
    const char* appimage = g_getenv("APPIMAGE");
    auto plan = update::plan_install(settings.bundle_type,
                                     appimage ? std::optional<std::string>(appimage) : std::nullopt,
                                     current_executable());
    if (!plan) return fail(plan.error());
    auto installed = update::install(*plan, response->body, available.version);
    if (!installed) return fail(installed.error());
    return plan->executable;
}

struct RestartRequest {
    ProcessControl control;
    std::string executable;
};

// On the GUI thread: the window state is saved and the bus name released, then the process image
// is replaced by the new version. The process id stays the same, so there is never a moment with
// both versions running.
gboolean restart_into(gpointer data) {
    // Takes ownership, so the request is freed if execv() fails; on success the process image is
    // gone and no destructor runs.
    std::unique_ptr<RestartRequest> request(static_cast<RestartRequest*>(data));
    if (request->control.prepare_restart) request->control.prepare_restart();
    // The array must end with a null pointer. The new program gets its own path as its only
    // argument, so the old command line is not passed on.
    char* argv[] = {request->executable.data(), nullptr};
    ::execv(argv[0], argv);
    // Reached only when execv() failed, as it does not return on success; this process then keeps
    // running.
    log::warn(kTarget, std::string("update install failed: cannot start the new version: ") +
                           std::strerror(errno));
    log::flush();
    return G_SOURCE_REMOVE;
}

void check_for_update(ProcessControl control) {
    log::info(kTarget, "checking for updates");
    const UpdaterSettings settings = updater_settings();
    auto http = UpdateHttpClient::create(settings.extra_ca_file);
    if (!http) {
        log::warn(kTarget, "updater unavailable: " + http.error());
        return log::flush();
    }

    auto checked = check(settings, *http);
    if (!checked) {
        log::warn(kTarget, "update check failed: " + checked.error());
        return log::flush();
    }
    if (!*checked) return log::info(kTarget, "no update available");
    const AvailableUpdate& available = **checked;
    log::info(kTarget, "update " + available.version + " available");

    // get() blocks this thread until the dialog is answered or destroyed, so this must not run on
    // the GUI thread, which has to show the dialog.
    const bool accepted =
        ask_to_update(available.version, available.current_version, settings.scripted_answer).get();
    log::debug(kTarget,
               std::string("update prompt answered: ") + (accepted ? "update now" : "later"));
    if (!accepted) return;

    auto installed = download_and_install(settings, *http, available);
    if (!installed) {
        log::warn(kTarget, "update install failed: " + installed.error());
        return log::flush();
    }
    g_main_context_invoke(nullptr, restart_into,
                          new RestartRequest{std::move(control), *installed});
}

}  // namespace

void start_update_check(ProcessControl control) {
    // The task owns its thread; exiting the application while it checks, prompts or downloads
    // simply abandons it.
    std::thread(check_for_update, std::move(control)).detach();
}

}  // namespace velmora::app
