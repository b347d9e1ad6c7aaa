#include "setup/disk_room.hpp"

#include <string>
#include <system_error>

namespace quorvane::setup {

namespace {

// Whole mebibytes, rounded up for what is needed and down for what is free, so that the two
// never read as equal when the room falls short.
std::string mebibytes(std::uint64_t bytes, bool round_up) {
  constexpr std::uint64_t mib = 1u << 20;
  return std::to_string(round_up ? (bytes + mib - 1) / mib : bytes / mib) + " MiB";
}

} // namespace

Result<void> check_disk_room(const std::filesystem::path& folder, std::uint64_t needed,
                             std::string_view task) {
  std::error_code ec;
  const auto room = std::filesystem::space(folder, ec);
  if (ec || room.available >= needed)
    return {};
  return fail("Not enough disk space to " + std::string(task) + ": it needs " +
              mebibytes(needed, true) + " and " + mebibytes(room.available, false) + " are free");
}

} // namespace quorvane::setup
