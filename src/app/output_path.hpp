#pragma once
#include <string>
#include <string_view>

#include "runtime/path_rules.hpp"
#include "runtime/result.hpp"

namespace quorvane::app {

/// The proposed output file beside `input_path`: its folder, the input's stem, a hyphen,
/// `suffix` unchanged and ".mp4", the stem shortened where the name would pass the name limit.
/// Touches no file.
Result<std::string> output_path_for(std::string_view input_path, std::string_view suffix,
                                    runtime::PathStyle style = runtime::native_path_style);

} // namespace quorvane::app
