/*
 * Builds the output path beside the input: "/v/clip.mov" with suffix "small" gives
 * "/v/clip-small.mp4". An input with no parent folder is joined onto an empty one.
 */
#include "app/output_path.hpp"

namespace quorvane::app {

Result<std::string> output_path_for(std::string_view input_path, std::string_view suffix,
                                    runtime::PathStyle style) {
  const auto name = runtime::path_file_name(input_path, style);
  if (!name)
    return fail("Could not extract file stem from input path");
  const std::string new_name =
      runtime::fit_name(runtime::name_stem(*name), "-" + std::string(suffix) + ".mp4");
  const std::string parent = runtime::path_parent(input_path, style).value_or("");
  return runtime::path_join(parent, new_name, style);
}

} // namespace quorvane::app
