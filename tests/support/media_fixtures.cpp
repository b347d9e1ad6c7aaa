#include "support/media_fixtures.hpp"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <stdexcept>

#include "support/fixtures.hpp"

namespace quorvane::testing {

namespace fs = std::filesystem;

fs::path fake_program(const fs::path& path, const std::string& out, int code,
                      const std::string& err) {
  const fs::path out_file = path.string() + ".out";
  const fs::path err_file = path.string() + ".err";
  write_file(out_file, out);
  write_file(err_file, err);
  return write_script(path, fmt::format("cat '{}'\ncat '{}' >&2\nexit {}", out_file.string(),
                                        err_file.string(), code));
}

std::vector<std::string> mp4_top_level_boxes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  const auto file_size = fs::file_size(path);
  std::vector<std::string> boxes;
  std::uint64_t offset = 0;
  while (offset + 8 <= file_size) {
    std::array<unsigned char, 16> header{};
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(header.data()), 16);
    std::uint64_t size = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                         (std::uint64_t{header[2]} << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<const char*>(header.data()) + 4, 4);
    if (size == 1) {
      size = 0;
      for (int i = 8; i < 16; ++i)
        size = (size << 8) | header[static_cast<std::size_t>(i)];
    } else if (size == 0) {
      break; // the box reaches to the end of the file
    }
    if (size < 8)
      throw std::runtime_error("broken box in " + path.string());
    offset += size;
  }
  return boxes;
}

nlohmann::json probe_streams(const fs::path& path) {
  return nlohmann::json::parse(
      run_program("/usr/bin/ffprobe",
                  {"-v", "error", "-of", "json", "-show_streams", path.string()}))["streams"];
}

fs::path make_png(const fs::path& path, int width, int height) {
  run_program("/usr/bin/ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                  fmt::format("color=c=red:size={}x{}", width, height), "-frames:v",
                                  "1", path.string()});
  return path;
}

bool is_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> magic{};
  in.read(magic.data(), magic.size());
  return in && std::string(magic.data(), magic.size()) == "\x89PNG\r\n\x1a\n";
}

} // namespace quorvane::testing
