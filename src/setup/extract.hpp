#pragma once
#include <cstdint>
#include <filesystem>
#include <utility>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::setup {

/// Paths of the extracted programs, FFmpeg first.
using ExtractedPaths = std::pair<std::filesystem::path, std::filesystem::path>;

/// No member is written beyond this size, far above any real engine program.
inline constexpr std::uint64_t max_member_size = std::uint64_t{512} << 20;

/// Writes the ffmpeg and ffprobe members of a ZIP archive into `destination` under the last
/// component of their names. A member is written no further than its declared size and
/// `max_member_size`, and only when the disk has room for its declared size. Blocks; on
/// failure the files it wrote are removed.
Result<ExtractedPaths> extract_ffmpeg_binaries(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination);

/// Runs the extraction once on the blocking pool. The outer error is the pool's own failure;
/// the inner one is the extraction's text.
runtime::Task<Result<Result<ExtractedPaths>>>
extract_blocking_task(runtime::Runtime& rt, const std::filesystem::path& archive,
                      const std::filesystem::path& destination);

} // namespace quorvane::setup
