#pragma once
#include <string>
#include <string_view>

namespace quorvane::media {

/// The poster frame's path: beside the output, named from its stem and "-poster.png", the stem
/// shortened where the name would pass the name limit.
std::string poster_path_for(std::string_view output_path);

/// Where a job writes the poster of `output_path`. The user confirmed replacing the video when
/// it was there before the job (`output_replaced`), and with it its poster, which keeps its
/// name; otherwise a poster already there is never replaced: the first of "-poster.png",
/// "-poster-2.png", "-poster-3.png" … that no file (nor link) holds.
std::string poster_path_to_write(std::string_view output_path, bool output_replaced);

} // namespace quorvane::media
