#include "media/poster_path.hpp"

#include <sys/stat.h>

#include "runtime/path_rules.hpp"

namespace quorvane::media {

namespace {

std::string poster_path_with(std::string_view output_path, std::string_view suffix) {
  using namespace runtime;
  const std::string folder = path_parent(output_path, native_path_style).value_or(".");
  const auto name = path_file_name(output_path, native_path_style);
  const std::string stem = name ? name_stem(*name) : std::string();
  return path_join(folder, fit_name(stem, suffix), native_path_style);
}

// Held by anything, a dangling link included. A name that cannot be looked at counts as
// free: writing there fails then, and says why.
bool taken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string poster_path_for(std::string_view output_path) {
  return poster_path_with(output_path, "-poster.png");
}

std::string poster_path_to_write(std::string_view output_path, bool output_replaced) {
  std::string path = poster_path_for(output_path);
  for (int copy = 2; !output_replaced && taken(path); ++copy)
    path = poster_path_with(output_path, "-poster-" + std::to_string(copy) + ".png");
  return path;
}

} // namespace quorvane::media
