// libFuzzer target: any byte string as a REST query string must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rest/query_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto query = velmora::server::rest::parse_query(text, {"p_arg"});
    (void)query;
    // The inner grammars also see raw text, without the form decoding in front.
    auto select = velmora::server::rest::parse_select(text);
    (void)select;
    auto tree = velmora::server::rest::parse_logic_tree(true, false, text);
    (void)tree;
    return 0;
}
