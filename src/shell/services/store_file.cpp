/*
 * Maps a relative name from a page to a file under the data folder, reads what is there, judges
 * its text and replaces it. A caller takes the path from `resolve` to `read`, which tells apart a
 * missing file, something that is no regular file, and readable text. `parse` gives the entries,
 * and `unreadable` says whether the text must be kept. Such a file gets a free name from
 * `aside_path` and is renamed there by `move_aside` before `write` puts new text in its place
 * through a flushed partial file.
 */
#include "shell/services/store_file.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <system_error>

#include "runtime/bounded_json.hpp"
#include "runtime/files.hpp"
#include "runtime/partial_file.hpp"
#include "runtime/paths.hpp"

namespace quorvane::shell::store_file {

namespace fs = std::filesystem;

Result<fs::path> resolve(const fs::path& data_dir, std::string_view relative) {
  if (relative.empty())
    return fail("the store path is empty");
  // fs::path hands the name to the system as a C string, which would end at the NUL and so open a
  // shorter name.
  if (relative.find('\0') != std::string_view::npos)
    return fail("the store path contains a NUL character");
  const fs::path path(relative);
  if (path.has_root_name() || path.has_root_directory())
    return fail(fmt::format("the store path \"{}\" is absolute; it must be relative to the "
                            "application data folder",
                            relative));
  // Checked before normalising, which would fold "a/../b" into "b"; any ".." is refused, even one
  // that stays inside the folder.
  for (const auto& part : path)
    if (part == "..")
      return fail(
          fmt::format("the store path \"{}\" leaves the application data folder", relative));
  const fs::path normal = path.lexically_normal();
  // For example "." and "dir/" (whose filename is empty) are refused, while "a/./s.json" gives
  // data_dir/a/s.json.
  if (normal.empty() || normal == "." || !normal.has_filename() || normal.filename() == ".")
    return fail(fmt::format("the store path \"{}\" does not name a file", relative));
  return data_dir / normal;
}

// Any failure gives an empty object, so an empty file and an unreadable one look the same here;
// `unreadable` tells them apart.
OrderedJson parse(std::string_view text) {
  auto parsed = runtime::parse_bounded_json<OrderedJson>(text);
  if (!parsed || !parsed->is_object())
    return OrderedJson::object();
  return std::move(*parsed);
}

bool unreadable(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return false;
  const auto parsed = runtime::parse_bounded_json<OrderedJson>(text);
  return !parsed || !parsed->is_object();
}

fs::path aside_path(const fs::path& path) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path.filename().string() + ".unreadable-" + stamp;
  fs::path aside = path.parent_path() / base;
  std::error_code ec;
  // `exists` follows links and finds a link to nothing absent, so `is_symlink` is asked too, and
  // such a link also counts as a taken name.
  for (int copy = 2; fs::exists(aside, ec) || fs::is_symlink(aside, ec); ++copy)
    aside = path.parent_path() / (base + "-" + std::to_string(copy));
  return aside;
}

Result<void> move_aside(const fs::path& path, const fs::path& aside) {
  std::error_code ec;
  // `symlink_status` looks at the name itself, so a link is moved rather than its target; a name
  // that is already gone counts as success.
  if (!fs::exists(fs::symlink_status(path, ec)))
    return {};
  fs::rename(path, aside, ec);
  if (ec)
    return fail(fmt::format("the settings in {} could not be read, and the file could not be "
                            "kept aside as {} before saving over it: {}",
                            runtime::path_text(path), runtime::path_text(aside.filename()),
                            ec.message()));
  return {};
}

std::string serialise(const OrderedJson& entries) {
  // Non-ASCII text stays UTF-8, and invalid UTF-8 in a string is replaced instead of throwing.
  return entries.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<Found> read(const fs::path& path) {
  // Looked at before it is opened: opening a device can do more than read it.
  struct stat info {};
  // `stat` follows links, so a link to a regular file is read through it.
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    // A link to nothing is no file either; the first write replaces the link.
    if (error == ENOENT)
      return Found{};
    return fail(fmt::format("{} cannot be read: {}", runtime::path_text(path),
                            runtime::system_message(error)));
  }
  if (S_ISDIR(info.st_mode))
    return fail(fmt::format("{}: a folder is in its place", runtime::path_text(path)));
  // read_limit is 16 MiB (16,777,216 bytes); a file of 16,777,217 bytes is treated as foreign.
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > read_limit)
    return Found{.text = std::nullopt, .foreign = true};
  // Checks again on the opened file, so that one swapped in meanwhile is not waited on.
  auto bytes = runtime::read_regular_file(path.string(), read_limit);
  if (!bytes)
    return fail(fmt::format("{} cannot be read: {}", runtime::path_text(path), bytes.error()));
  return Found{.text = std::move(*bytes)};
}

namespace {

// Why the file cannot be written, as the user can act on it; `reason` is the system's text
// when the error number is not known.
std::string write_failure(const fs::path& path, int error, std::string_view reason = {}) {
  std::error_code ec;
  // A folder at the name is reported as a folder, whatever error number came with the failure.
  if (fs::is_directory(path, ec))
    return fmt::format("{}: a folder is in its place", runtime::path_text(path));
  if (error == EACCES || error == EPERM || error == EROFS)
    return fmt::format("{} cannot be written: its folder is not writable",
                       runtime::path_text(path));
  if (error == ENOSPC || error == EDQUOT)
    return fmt::format("{} cannot be written: the disk is full", runtime::path_text(path));
  return fmt::format("{} cannot be written: {}", runtime::path_text(path),
                     reason.empty() ? runtime::system_message(error) : std::string(reason));
}

} // namespace

Result<void> write(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec)
    return fail(write_failure(path, ec.value()));
  auto partial = runtime::PartialFile::create(path.string());
  if (!partial)
    return fail(write_failure(path, 0, partial.error()));
  // Without O_CREAT, the partial file must already exist from `create`; O_TRUNC empties it.
  const int fd = ::open(partial->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return fail(write_failure(path, errno));
  int error = runtime::write_all(fd, text);
  // Only the first error is kept; `close` runs even after a failure, so the descriptor is not left
  // open.
  if (error == 0 && ::fsync(fd) != 0)
    error = errno;
  if (::close(fd) != 0 && error == 0)
    error = errno;
  if (error != 0)
    return fail(write_failure(path, error));
  if (auto named = partial->commit(); !named)
    return fail(write_failure(path, 0, named.error()));
  return {};
}

} // namespace quorvane::shell::store_file
