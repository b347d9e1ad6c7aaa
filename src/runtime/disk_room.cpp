/*
 * Compares the free space on a folder's disk with the bytes a task needs, and fails with a
 * sentence naming both amounts.
 */
#include "runtime/disk_room.hpp"

#include <string>
#include <system_error>

#include "runtime/text.hpp"

namespace quorvane::runtime {

Result<void> check_disk_room(const std::filesystem::path& folder, std::uint64_t needed,
                             std::string_view task) {
  std::error_code ec;
  const auto room = std::filesystem::space(folder, ec);
  // An error reading the room passes, and so does a need of 0 bytes.
  if (ec || room.available >= needed)
    return {};
  return fail("Not enough disk space to " + std::string(task) + ": it needs " +
              mebibytes_text(needed) + " and " + mebibytes_text(room.available, false) +
              " are free");
}

} // namespace quorvane::runtime
