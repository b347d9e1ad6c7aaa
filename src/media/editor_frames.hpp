#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media/editor_work.hpp"
#include "media/source_picture.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "setup/engine_state.hpp"

namespace quorvane::media {

/// The scratch folder of the editor's frame files: "quorvane-thumbs-" and the process id,
/// under this user's own temporary folder (see runtime::user_temp_dir); not made here.
Result<std::filesystem::path> editor_temp_dir();

/// "frame_" + the time with three decimals + ".png".
std::string frame_file_name(double timestamp);
/// "thumb_" + the 1-based index with four digits + ".png".
std::string thumb_file_name(std::uint32_t index);

/// The number of strip frames for a requested count: 2 to 30.
std::uint32_t thumbnail_count(std::uint32_t requested);
/// The time arguments of a strip's frames, in order: i/(n+1) of the duration for i = 1..n.
std::vector<std::string> thumbnail_times(std::int64_t duration_us, std::uint32_t requested);

/// FFmpeg's arguments for taking one frame at `time` (already three decimals), scaled to
/// `width`, into the PNG file `frame_path`: the picture as the output shows it, progressive,
/// SDR and at its shape on screen.
std::vector<std::string> frame_run_args(std::string_view time, const std::string& video_path,
                                        std::uint32_t width, const std::string& frame_path,
                                        const SourcePicture& picture = {});

/// The whole file as "data:image/png;base64," + its Base64 text.
Result<std::string> png_file_to_data_url(const std::string& path_text);

/// One frame at `timestamp` seconds, `width` pixels wide, as a data URL. Waits for the frame
/// requests before it; its FFmpeg run is given up after the work's frame limit.
runtime::Task<Result<std::string>> extract_frame_at(EditorWork& work,
                                                    const setup::FfmpegState& ffmpeg,
                                                    const std::string& path, double timestamp,
                                                    std::uint32_t width);

/// Evenly spaced frames over the whole video as data URLs, in order, for the strip `strip`
/// (see EditorWork::strip_asked). Blocks the calling thread for the duration probe, then waits
/// for the strip before it; between frames it waits while a compression runs, and it ends
/// early once `strip` is told to stop.
runtime::Task<Result<std::vector<std::string>>>
extract_thumbnails(EditorWork& work, const EditorWork::Strip& strip,
                   const setup::FfmpegState& ffmpeg, const std::string& path, std::uint32_t count,
                   std::uint32_t width);

/// Removes the editor folder with everything in it; nothing to do when it does not exist.
Result<void> cleanup_editor_temp();

} // namespace quorvane::media
