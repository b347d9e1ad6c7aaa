#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Coroutines here take their arguments by reference: the caller awaits them at once, and
// GCC 12 destroys by-value temporaries of a co_await expression twice.

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "setup/engine_manifest.hpp"
#include "shell/app.hpp"

namespace quorvane::setup {

/// Fetches "<ffmpeg_base>/latest.json" and reads it as the engine manifest.
runtime::Task<Result<Manifest>> fetch_ffmpeg_manifest(const std::string& ffmpeg_base);

/// Fetches the checksum list and answers the archive's digest exactly as the list writes it.
runtime::Task<Result<std::string>> fetch_expected_checksum(const std::string& url,
                                                           const std::string& archive_name);

/// No engine archive larger than this is taken: it holds two programs of at most
/// `max_member_size` each, with room to spare.
inline constexpr std::uint64_t max_archive_size = std::uint64_t{2} << 30;

/// Streams the archive into `file`, emitting one "downloading" event after each chunk. A
/// declared length above `max_archive_size` or the disk's room is refused before the file is
/// made, a body past it is stopped, and a failed download removes the file.
runtime::Task<Result<void>> download_archive(shell::App& app, const std::string& url,
                                             const std::filesystem::path& file);

/// The file's SHA-256 as 64 lower-case hexadecimal characters, read in pieces on the blocking
/// pool.
runtime::Task<Result<std::string>> file_sha256_hex(runtime::Runtime& rt,
                                                   const std::filesystem::path& file);

} // namespace quorvane::setup
