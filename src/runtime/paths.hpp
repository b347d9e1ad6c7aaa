#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The per-user application data folder for `identifier`: $XDG_DATA_HOME/<identifier>, else
/// ~/.local/share/<identifier>.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

/// The system temporary directory: $TMPDIR when set, else /tmp.
std::filesystem::path temp_dir();

/// A path as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

/// The current process id.
unsigned long process_id();

} // namespace quorvane::runtime
