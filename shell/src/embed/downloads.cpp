/*
 * Chooses where each download of the web context is stored. Handlers are attached to a download as
 * it starts; when WebKit asks for a destination, a plain, unused name in the download folder is
 * picked, or the download is cancelled.
 */
#include "embed/downloads.hpp"

#include <filesystem>
#include <string>

#include "lib/app_config.hpp"
#include "lib/download_name.hpp"
#include "lib/logger.hpp"

namespace velmora::embed {
namespace {

std::filesystem::path download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // Without a configured download folder, files go to the home folder.
    return folder ? std::filesystem::path(folder) : std::filesystem::path(g_get_home_dir());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::filesystem::path folder = download_folder();
    // The callback answers whether a name is taken. A failed lookup also counts as taken, so a
    // file that could not be checked is never chosen.
    const std::string name = downloads::free_file_name(
        downloads::plain_file_name(suggested ? suggested : ""), [&](const std::string& candidate) {
            std::error_code error;
            return std::filesystem::exists(folder / candidate, error) || error;
        });
    if (name.empty()) {
        log::warn(config::kLogTarget, "no free name for the download " + std::string(suggested ? suggested : ""));
        webkit_download_cancel(download);
        return TRUE;
    }
    // WebKit takes the destination as a URI, so the path is converted, which also escapes special
    // characters.
    g_autofree gchar* uri = g_filename_to_uri((folder / name).c_str(), nullptr, nullptr);
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, uri);
    // TRUE tells WebKit that the destination has been decided here.
    return TRUE;
}

void on_failed(WebKitDownload*, GError* error, gpointer) {
    log::warn(config::kLogTarget, std::string("a download failed: ") + (error ? error->message : "unknown error"));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void attach_downloads(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace velmora::embed
