#pragma once
// The single-instance guard: the first process of a session owns the identifier's name on the
// session bus; a later process forwards its arguments and working directory to it and leaves.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "velmora/result.hpp"

namespace velmora::app {

enum class InstanceRole { First, Unguarded, Forwarded };

class SingleInstance {
public:
    SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Connects to the session bus and requests the name. First: this process serves the object
    // and continues. Forwarded: another instance owns the name and has received the arguments;
    // this process should exit with status 0. Unguarded: no usable bus; a warning was logged.
    // Fails only when the running instance cannot be reached.
    Result<InstanceRole> install(const std::vector<std::string>& args,
                                 const std::string& working_directory);

    // Gives the name up and stops serving the object, so a process started to replace this one
    // (an installed update) becomes the first instance instead of forwarding to this one.
    void release();

private:
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
};

}  // namespace velmora::app
