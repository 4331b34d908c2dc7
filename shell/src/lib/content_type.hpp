#pragma once
// The content type of a bundle file: by the file name's extension, falling back to recognising
// the content for names without a known extension.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::content_type {

std::optional<std::string> from_extension(std::string_view path);
std::string from_content(std::span<const std::uint8_t> bytes);
std::string determine(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace velmora::content_type
