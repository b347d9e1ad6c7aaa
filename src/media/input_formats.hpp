#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::media {

/// The options that go before a video's "-i" (FFmpeg) or its path (FFprobe): the file is read
/// only from the disk and only by the demuxers of single video files, so that a playlist or a
/// list of other files named like a video can never make FFmpeg open what it names.
std::vector<std::string> video_input_options();

/// The same for the watermark: the demuxers of single image files.
std::vector<std::string> image_input_options();

/// When FFmpeg or FFprobe refused an input for those options (its standard error `err` says
/// so), why, as one sentence for the user; nothing otherwise.
std::optional<std::string> refused_input(std::string_view err);

} // namespace quorvane::media
