#pragma once
// The update prompt: a modal message dialog over the main window, created on the GUI thread on
// behalf of the update task, whose answer travels back through a one-shot channel.

#include <future>
#include <optional>
#include <string>

namespace velmora::app {

// Posts the prompt to the GUI thread and returns at once; the future becomes true for "Update
// now" and false for "Later" or any other way of closing the dialog. In test builds a scripted
// answer ("update now" or "later") answers the shown dialog by itself.
std::future<bool> ask_to_update(const std::string& version, const std::string& current_version,
                                std::optional<std::string> scripted_answer);

}  // namespace velmora::app
