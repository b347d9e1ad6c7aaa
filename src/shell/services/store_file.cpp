#include "shell/services/store_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "runtime/files.hpp"
#include "runtime/paths.hpp"

namespace quorvane::shell::store_file {

namespace fs = std::filesystem;

Result<fs::path> resolve(const fs::path& data_dir, std::string_view relative) {
  if (relative.empty())
    return fail("the store path is empty");
  if (relative.find('\0') != std::string_view::npos)
    return fail("the store path contains a NUL character");
  const fs::path path(relative);
  if (path.has_root_name() || path.has_root_directory())
    return fail(fmt::format("the store path \"{}\" is absolute; it must be relative to the "
                            "application data folder",
                            relative));
  for (const auto& part : path)
    if (part == "..")
      return fail(
          fmt::format("the store path \"{}\" leaves the application data folder", relative));
  const fs::path normal = path.lexically_normal();
  if (normal.empty() || normal == "." || !normal.has_filename() || normal.filename() == ".")
    return fail(fmt::format("the store path \"{}\" does not name a file", relative));
  return data_dir / normal;
}

OrderedJson parse(std::string_view text) {
  OrderedJson parsed = OrderedJson::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object())
    return OrderedJson::object();
  return parsed;
}

std::string serialise(const OrderedJson& entries) {
  return entries.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

Result<std::optional<std::string>> read(const fs::path& path) {
  auto bytes = runtime::read_file(path.string());
  if (bytes)
    return std::optional<std::string>(std::move(*bytes));
  std::error_code ec;
  if (!fs::exists(path, ec) && !ec)
    return std::optional<std::string>();
  return fail(
      fmt::format("failed to read the store file {}: {}", runtime::path_text(path), bytes.error()));
}

Result<void> write(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec)
    return fail(fmt::format("failed to create the folder of the store file {}: {}",
                            runtime::path_text(path), ec.message()));
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out)
      return fail(fmt::format("failed to write the store file {}: {}", runtime::path_text(path),
                              std::strerror(errno)));
    out << text;
    out.flush();
    if (!out)
      return fail(fmt::format("failed to write the store file {}", runtime::path_text(path)));
  }
  fs::rename(temporary, path, ec);
  if (ec) {
    const std::string reason = ec.message();
    fs::remove(temporary, ec);
    return fail(
        fmt::format("failed to replace the store file {}: {}", runtime::path_text(path), reason));
  }
  return {};
}

} // namespace quorvane::shell::store_file
