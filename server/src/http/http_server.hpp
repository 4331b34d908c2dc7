#pragma once
// HTTP/1.1 on Boost.Beast. The I/O loop reads requests; every request is handed to a worker
// pool, where the (blocking) service handler runs. The worker sends the answer itself as far as
// the socket takes it without waiting; the rest, if any, is written by the I/O loop on the
// connection's own strand. Stopping closes the listener, lets requests in flight finish and
// closes idle keep-alive connections.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "http/exchange.hpp"
#include "velmora/result.hpp"

namespace velmora::server {

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Takes over a connection whose request asked to upgrade to WebSocket (the change feed).
using UpgradeHandler = std::function<void(boost::beast::tcp_stream, boost::beast::http::request<boost::beast::http::string_body>)>;

struct HttpLimits {
    std::size_t max_header_bytes = 16 * 1024;
    std::size_t max_body_bytes = 8 * 1024 * 1024;
    // Storage uploads (POST or PUT under /storage/v1/object/, signing apart) may be larger; 0 means the same
    // as max_body_bytes. A larger announced body is refused before any of it is read.
    std::size_t max_upload_bytes = 0;
    // Where storage upload bodies are written while they arrive, so a large one never sits in
    // memory; empty keeps them in memory like every other body.
    std::filesystem::path upload_spool_dir;
    // Reverse proxies whose X-Forwarded-For names the client (for the auth rate limits).
    std::vector<std::string> trusted_proxies;
};

class HttpSession;

class HttpServer {
public:
    HttpServer(boost::asio::io_context& io, HttpHandler handler, HttpLimits limits, std::size_t workers);
    ~HttpServer();

    // Without an upgrade handler, upgrade requests are answered as ordinary requests.
    void set_upgrade_handler(UpgradeHandler handler) { upgrade_handler_ = std::move(handler); }
    // Binds and starts accepting; returns the bound port (useful when asked for port 0).
    Result<unsigned short, std::string> listen(const std::string& address, unsigned short port);
    // Stops accepting and closes idle connections; busy ones close after their answer.
    void stop();
    // Waits for the worker pool to finish its queue (call after the I/O loop returned).
    void join_workers();

private:
    friend class HttpSession;
    void accept_next();
    void request_started();
    void request_finished();  // on the I/O loop

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    HttpHandler handler_;
    UpgradeHandler upgrade_handler_;
    HttpLimits limits_;
    boost::asio::thread_pool workers_;
    std::mutex sessions_mutex_;
    std::set<std::weak_ptr<HttpSession>, std::owner_less<std::weak_ptr<HttpSession>>> sessions_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> in_flight_{0};
    // Keeps the I/O loop alive while handlers run on workers; released once stopped and drained.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_running_;
};

}  // namespace velmora::server
