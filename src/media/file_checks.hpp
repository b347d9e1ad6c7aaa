#pragma once
#include <string>

#include "media/compress_settings.hpp"
#include "runtime/result.hpp"

namespace quorvane::media {

/// Refuses, with a sentence, a video that is there but is no regular file (a named pipe, a
/// device, a folder; also behind a link): FFmpeg would wait on a pipe for ever and read a
/// device without end. A missing file passes, for the tool to say so.
Result<void> check_video_file(const std::string& path);

/// The same for the watermark image.
Result<void> check_image_file(const std::string& path);

/// Refuses an output whose name is taken by something that is no regular file, or whose
/// folder is something other than a folder.
Result<void> check_output_file(const std::string& path);

/// The checks of every file a compression reads or writes.
Result<void> check_job_files(const CompressSettings& settings);

} // namespace quorvane::media
