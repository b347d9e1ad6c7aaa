#pragma once
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// Refuses to start writing `needed` bytes into `folder` when its disk has less room than that,
/// saying how much is needed and how much is free ("Not enough disk space to download the
/// engine: it needs 35 MiB and 12 MiB are free"). A disk whose room cannot be read passes: the
/// writes themselves then report what goes wrong.
Result<void> check_disk_room(const std::filesystem::path& folder, std::uint64_t needed,
                             std::string_view task);

} // namespace quorvane::runtime
