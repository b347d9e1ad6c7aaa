#pragma once
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// How deep JSON read from outside the program may nest. Far above anything the program
/// writes or reads, and far below what recursive writing, copying or comparing of a value
/// could take on a thread's stack.
inline constexpr std::size_t json_depth_limit = 256;

/// Parses the whole text as one JSON value (only white space may follow it) into `nlohmann::json`
/// or `nlohmann::ordered_json`, refusing a value whose arrays and objects nest deeper than
/// `depth_limit`: the parse stops there, before the deep part is built. The error is the
/// parser's own text, or says how deep the text nests.
template <class JsonType>
Result<JsonType> parse_bounded_json(std::string_view text,
                                    std::size_t depth_limit = json_depth_limit);

extern template Result<nlohmann::json> parse_bounded_json(std::string_view, std::size_t);
extern template Result<nlohmann::ordered_json> parse_bounded_json(std::string_view, std::size_t);

} // namespace quorvane::runtime
