#include "http/http_server.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <random>

#include "http/forwarded.hpp"
#include "http/cors.hpp"
#include "http/streamed_file_body.hpp"
#include "storage/storage_error.hpp"

namespace velmora::server {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::string protocol_error_body(const std::string& code, const std::string& message) {
    // Built by hand because it is fixed text without outside input.
    return R"({"code":")" + code + R"(","details":null,"hint":null,"message":")" + message + "\"}";
}

HttpResponse limit_response(unsigned status, const std::string& message) {
    HttpResponse response;
    response.status = status;
    response.set_header("Content-Type", "application/json; charset=utf-8");
    response.body = protocol_error_body("PGRST" + std::to_string(status), message);
    return response;
}

// The storage client reads its own error shape, so an upload over the limit is told so in it.
HttpResponse body_limit_response(std::string_view target) {
    if (target.starts_with("/storage/v1/")) return storage::error_response(storage::too_large());
    return limit_response(413, "Request body too large");
}

// A fresh name for an upload's spool file: the process, a counter and a random part.
std::string spool_name() {
    static std::atomic<unsigned long long> counter{0};
    static const unsigned long long salt = std::random_device{}() * 0x100000000ULL + std::random_device{}();
    char name[64];
    std::snprintf(name, sizeof name, "upload-%d-%llx-%llx", static_cast<int>(::getpid()), salt, ++counter);
    return name;
}

}  // namespace

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(HttpServer& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)) {}

    void start() { read_request(); }

    // Called on stop: an idle connection closes now, a busy one after its answer.
    void close_when_idle() {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            if (!self->busy_) self->close();
        });
    }

private:
    void read_request() {
        if (server_.stopping_) return close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits_.max_header_bytes));
        // The header is read first, under the larger limit, so that the body's own limit can
        // depend on what is asked.
        parser_->body_limit(std::max(server_.limits_.max_body_bytes, server_.limits_.max_upload_bytes));
        stream_.expires_after(std::chrono::seconds(60));
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (ec) return on_read(ec);
        const auto& header = parser_->get();
        std::string_view target(header.target().data(), header.target().size());
        // Requests to sign links share the prefix but carry a small JSON body.
        const bool upload = (header.method() == bhttp::verb::post || header.method() == bhttp::verb::put) &&
                            target.starts_with("/storage/v1/object/") && !target.starts_with("/storage/v1/object/sign/");
        const auto limit = upload && server_.limits_.max_upload_bytes > 0 ? server_.limits_.max_upload_bytes
                                                                          : server_.limits_.max_body_bytes;
        if (auto announced = parser_->content_length(); announced && *announced > limit) {
            return answer_and_close(body_limit_response(target));
        }
        parser_->body_limit(limit);
        // A large upload on a slow line gets the time it needs; other requests keep the short one.
        stream_.expires_after(upload ? std::chrono::seconds(1800) : std::chrono::seconds(60));
        if (upload && !server_.limits_.upload_spool_dir.empty()) return read_upload_to_file(limit);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    // An upload's body goes to a file in the spool folder as it arrives, so memory holds only
    // what one read brings; the body limit is checked on the bytes as they come.
    void read_upload_to_file(std::size_t limit) {
        spool_path_ = server_.limits_.upload_spool_dir / spool_name();
        file_parser_.emplace(std::move(*parser_));
        parser_.reset();
        file_parser_->body_limit(limit);
        beast::error_code ec;
        file_parser_->get().body().open(spool_path_->c_str(), beast::file_mode::write_new, ec);
        if (!ec) ::fchmod(file_parser_->get().body().file().native_handle(), 0600);
        if (ec) {
            std::cerr << "velmora-server: cannot create an upload file: " << ec.message() << "\n";
            spool_path_.reset();
            file_parser_.reset();
            return answer_and_close(limit_response(500, "Internal server error"));
        }
        bhttp::async_read(stream_, buffer_, *file_parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_upload_read(ec); });
    }

    void on_upload_read(beast::error_code ec) {
        auto message = file_parser_->release();
        file_parser_.reset();
        message.body().close();
        auto path = std::move(*spool_path_);
        spool_path_.reset();
        if (ec) {
            std::error_code removed;
            std::filesystem::remove(path, removed);
            if (ec == bhttp::error::body_limit) {
                return answer_and_close(body_limit_response(std::string_view(message.target().data(), message.target().size())));
            }
            return close();
        }
        bhttp::request<bhttp::string_body> header_only(std::move(message.base()));
        dispatch(std::move(header_only), std::move(path));
    }

    void on_read(beast::error_code ec) {
        if (ec == bhttp::error::body_limit) {
            auto target = parser_->get().target();
            return answer_and_close(body_limit_response(std::string_view(target.data(), target.size())));
        }
        if (ec == bhttp::error::header_limit) return answer_and_close(limit_response(431, "Request headers too large"));
        if (ec) return close();
        if (server_.upgrade_handler_ && beast::websocket::is_upgrade(parser_->get())) {
            // The WebSocket owns the connection from here on; this session ends.
            return server_.upgrade_handler_(std::move(stream_), parser_->release());
        }
        dispatch(parser_->release(), std::nullopt);
    }

    // Hands a complete request to the worker pool; a spooled body's file is removed after the
    // handler answered, unless the handler moved it away.
    void dispatch(bhttp::request<bhttp::string_body> message, std::optional<std::filesystem::path> body_file) {
        busy_ = true;
        server_.request_started();
        keep_alive_ = message.keep_alive();
        head_ = message.method() == bhttp::verb::head;

        HttpRequest request;
        request.method = std::string(message.method_string());
        std::string target(message.target());
        auto question = target.find('?');
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        for (const auto& field : message) {
            std::string name(field.name_string());
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            request.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        request.body = std::move(message.body());
        request.body_file = std::move(body_file);
        beast::error_code endpoint_error;
        auto remote = stream_.socket().remote_endpoint(endpoint_error);
        if (!endpoint_error) request.client_address = remote.address().to_string();
        if (!server_.limits_.trusted_proxies.empty()) {
            std::string forwarded;  // every X-Forwarded-For line, in order, as one list
            for (const auto& [name, value] : request.headers) {
                if (name == "x-forwarded-for") forwarded += (forwarded.empty() ? "" : ",") + value;
            }
            request.client_address =
                client_address_behind(request.client_address, forwarded, server_.limits_.trusted_proxies);
        }

        // The handler may block on the database, so it runs on the worker pool.
        asio::post(server_.workers_, [self = shared_from_this(), request = std::move(request)]() mutable {
            HttpResponse response;
            if (request.method == "OPTIONS") {
                response = cors_preflight_response();
            } else {
                try {
                    response = self->server_.handler_(request);
                } catch (const std::exception& error) {
                    std::cerr << "velmora-server: handler failed: " << error.what() << "\n";
                    response = limit_response(500, "Internal server error");
                }
            }
            if (request.body_file) {
                std::error_code ignored;
                std::filesystem::remove(*request.body_file, ignored);
            }
            self->write_from_worker(std::move(response));
        });
    }

    void answer_and_close(HttpResponse response) {
        keep_alive_ = false;
        linger_ = true;
        busy_ = true;
        server_.request_started();
        write(std::move(response));
    }

    // On the connection's strand.
    void write(HttpResponse response) {
        add_cors_headers(response);
        if (response.body_file && !head_) {
            auto out = std::make_shared<bhttp::response<StreamedFileBody>>();
            fill_head(*out, response);
            out->body() = std::move(response.body_file);
            out->prepare_payload();
            // A large download on a slow line gets the time it needs, as a large upload does.
            return send(std::move(out), std::chrono::seconds(1800));
        }
        send(text_message(response), std::chrono::seconds(60));
    }

    // On a worker, while the connection is busy with this request (nothing else reads or writes
    // it). The socket nearly always takes a whole text answer at once, since its client is
    // waiting for it; sending it from here spares the answer a trip through the I/O loop.
    // Whatever the socket does not take at once is written by the I/O loop, so a slow reader never
    // holds a worker; a file's answer is written there from the start.
    void write_from_worker(HttpResponse response) {
        if (response.body_file && !head_) {
            return asio::post(stream_.get_executor(), [self = shared_from_this(), response = std::move(response)]() mutable {
                self->write(std::move(response));
            });
        }
        add_cors_headers(response);
        auto out = text_message(response);
        const bool closing_after = closing();
        auto serializer = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*out);
        auto& socket = stream_.socket();
        beast::error_code ec;
        socket.non_blocking(true, ec);
        while (!ec && !serializer->is_done()) bhttp::write_some(socket, *serializer, ec);
        beast::error_code restored;
        socket.non_blocking(false, restored);
        asio::post(stream_.get_executor(), [self = shared_from_this(), out, serializer, ec, closing_after]() {
            if (ec != asio::error::would_block) return self->written(ec, closing_after);
            self->stream_.expires_after(std::chrono::seconds(60));
            bhttp::async_write(self->stream_, *serializer,
                               [self, out, serializer, closing_after](beast::error_code later, std::size_t) {
                                   self->written(later, closing_after);
                               });
        });
    }

    std::shared_ptr<bhttp::response<bhttp::string_body>> text_message(HttpResponse& response) {
        auto out = std::make_shared<bhttp::response<bhttp::string_body>>();
        fill_head(*out, response);
        if (head_) {
            out->content_length(response.body_file ? response.body_file->size() : response.body.size());
        } else {
            out->body() = std::move(response.body);
            out->prepare_payload();
        }
        return out;
    }

    template <class Body>
    void fill_head(bhttp::response<Body>& out, HttpResponse& response) {
        out.version(11);
        out.result(response.status);
        for (auto& [name, value] : response.headers) out.insert(name, value);
        out.keep_alive(!closing());
    }

    bool closing() const { return !keep_alive_ || server_.stopping_; }

    // Writes the answer; a write that fails (the client went away, the file could not be read)
    // closes the connection, and the answer with its open file goes with the last reference.
    template <class Body>
    void send(std::shared_ptr<bhttp::response<Body>> out, std::chrono::seconds time_allowed) {
        const bool closing_after = closing();
        stream_.expires_after(time_allowed);
        bhttp::async_write(stream_, *out, [self = shared_from_this(), out, closing_after](beast::error_code ec, std::size_t) {
            self->written(ec, closing_after);
        });
    }

    void written(beast::error_code ec, bool closing_after) {
        busy_ = false;
        server_.request_finished();
        if (!ec && linger_) return drain_then_close();
        if (ec || closing_after) return close();
        read_request();
    }

    // After refusing a request whose body is still arriving, the client is still sending; closing
    // at once would reset the connection before it reads the answer. So the sending side is
    // closed and what still arrives is read and dropped, for a few seconds at most.
    void drain_then_close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::chrono::seconds(5));
        drain_buffer_.resize(64 * 1024);
        stream_.async_read_some(asio::buffer(drain_buffer_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drain_then_close();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    HttpServer& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::optional<bhttp::request_parser<bhttp::file_body>> file_parser_;
    std::optional<std::filesystem::path> spool_path_;
    bool keep_alive_ = true;
    bool head_ = false;
    bool busy_ = false;
    bool linger_ = false;
    std::vector<char> drain_buffer_;
};

HttpServer::HttpServer(asio::io_context& io, HttpHandler handler, HttpLimits limits, std::size_t workers)
    : io_(io), acceptor_(io), handler_(std::move(handler)), limits_(limits), workers_(workers) {}

HttpServer::~HttpServer() { workers_.join(); }

Result<unsigned short, std::string> HttpServer::listen(const std::string& address, unsigned short port) {
    beast::error_code ec;
    auto ip = asio::ip::make_address(address, ec);
    if (ec) return fail("bad listen address " + address);
    tcp::endpoint endpoint(ip, port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return fail("cannot listen on " + address + ":" + std::to_string(port) + ": " + ec.message());
    keep_running_.emplace(io_.get_executor());
    accept_next();
    return acceptor_.local_endpoint().port();
}

void HttpServer::accept_next() {
    acceptor_.async_accept(asio::make_strand(io_), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!stopping_ && ec != asio::error::operation_aborted) accept_next();
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(*this, std::move(socket));
        {
            std::lock_guard lock(sessions_mutex_);
            for (auto it = sessions_.begin(); it != sessions_.end();) {
                it = it->expired() ? sessions_.erase(it) : std::next(it);
            }
            sessions_.insert(session);
        }
        session->start();
        if (!stopping_) accept_next();
    });
}

void HttpServer::request_started() { ++in_flight_; }

void HttpServer::request_finished() {
    if (--in_flight_ == 0 && stopping_) keep_running_.reset();
}

void HttpServer::stop() {
    stopping_ = true;
    asio::post(io_, [this] {
        beast::error_code ignored;
        acceptor_.close(ignored);
        if (in_flight_ == 0) keep_running_.reset();
        std::lock_guard lock(sessions_mutex_);
        for (const auto& weak : sessions_) {
            if (auto session = weak.lock()) session->close_when_idle();
        }
    });
}

void HttpServer::join_workers() { workers_.join(); }

}  // namespace velmora::server
