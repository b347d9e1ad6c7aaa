#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::setup {

/// The `files` object of the engine manifest: this platform's archive path, relative to the
/// FFmpeg base.
struct ManifestFiles {
  std::string platform_archive;
};

/// The engine manifest "latest.json".
struct Manifest {
  std::string version;
  ManifestFiles files;
  std::string checksums; ///< path of the checksum list, relative to the FFmpeg base
};

/// Reads a manifest body: an object (or an array in field order) whose known keys appear once;
/// only white space may follow it. The error text describes the first fault.
Result<Manifest> read_manifest(std::string_view body);

/// The text after the last "/" of the archive path (empty when it ends with "/").
std::string archive_file_name(std::string_view platform_archive);

/// The digest of the first line of the checksum list that names `archive_name`, as written.
std::optional<std::string> checksum_for_archive(std::string_view list,
                                                std::string_view archive_name);

} // namespace quorvane::setup
