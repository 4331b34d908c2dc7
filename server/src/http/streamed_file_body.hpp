#pragma once
// A Beast body that sends a BodyFile in 64 KiB pieces read with pread, so writing an answer
// holds one piece in memory whatever the file's size. A file that yields fewer bytes than its
// announced size (cut short on disk) ends the write with an error, and the connection closes
// rather than carry a short body.

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include <cerrno>
#include <memory>
#include <vector>

#include "http/body_file.hpp"

namespace velmora::server {

struct StreamedFileBody {
    using value_type = std::shared_ptr<const BodyFile>;

    static std::uint64_t size(const value_type& file) { return file ? file->size() : 0; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& file) : file_(file) {}

        void init(boost::beast::error_code& ec) {
            ec = {};
            piece_.resize(kPiece);
        }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
            ec = {};
            if (!file_ || offset_ >= file_->size()) return boost::none;
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, file_->size() - offset_));
            ssize_t got;
            do {
                got = ::pread(file_->fd(), piece_.data(), wanted, static_cast<off_t>(offset_));
            } while (got < 0 && errno == EINTR);
            if (got < 0) {
                ec = boost::beast::error_code(errno, boost::system::generic_category());
                return boost::none;
            }
            if (got == 0) {
                ec = boost::beast::error_code(EIO, boost::system::generic_category());
                return boost::none;
            }
            offset_ += static_cast<std::uint64_t>(got);
            return {{boost::asio::const_buffer(piece_.data(), static_cast<std::size_t>(got)), offset_ < file_->size()}};
        }

    private:
        static constexpr std::size_t kPiece = 64 * 1024;
        const value_type& file_;
        std::uint64_t offset_ = 0;
        std::vector<char> piece_;
    };
};

}  // namespace velmora::server
