#pragma once
// The PostgreSQL cluster the server manages under its data directory: created with initdb on the
// first start, started on a free loopback port with its socket in its own folder (so it never
// meets a system cluster), stopped with the server. As root the cluster runs as `postgres`.

#include <filesystem>
#include <optional>
#include <string>

#include "velmora/result.hpp"

namespace velmora::server {

class ManagedCluster {
public:
    explicit ManagedCluster(std::filesystem::path data_dir);
    ~ManagedCluster();
    ManagedCluster(const ManagedCluster&) = delete;
    ManagedCluster& operator=(const ManagedCluster&) = delete;

    Result<void, std::string> start();
    void stop();

    // libpq connection strings over the private socket.
    std::string superuser_conninfo() const;
    std::string api_conninfo() const;  // as `authenticator`
    int port() const { return port_; }
    std::filesystem::path socket_dir() const { return socket_dir_; }

private:
    Result<void, std::string> initialise();
    Result<void, std::string> prepare_folders();
    bool attach_if_running();
    std::string conninfo(const std::string& user) const;

    std::filesystem::path pgdata_;
    std::filesystem::path socket_dir_;
    std::filesystem::path log_file_;
    std::optional<std::string> run_as_;
    int port_ = 0;
    bool running_ = false;
};

// The folder holding the PostgreSQL programs of version 15.
std::filesystem::path postgres_bin_dir();

}  // namespace velmora::server
