/*
 * Tells whether an MP4 or a PNG file was written to its end, from its own structure rather than
 * its length. An MP4 has its top-level boxes walked from header to header, and a PNG has only its
 * fixed first and last bytes compared.
 */
#include "media/whole_files.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "runtime/files.hpp"

namespace quorvane::media {

namespace {

// Reads `count` bytes as one big-endian number: 00 00 00 18 gives 24. Counts here are 4 or 8,
// which fit in 64 bits.
std::uint64_t big_endian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value << 8 | bytes[i];
  return value;
}

} // namespace

bool whole_mp4(const std::string& path) {
  // Opened at the end so that tellg gives the file's length.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  const auto length = static_cast<std::uint64_t>(in.tellg());
  bool index = false;
  bool media = false;
  // Since each accepted size is at most what is left, `at` never passes `length`, so the loop only
  // leaves normally with the last box ending exactly at the end of the file.
  for (std::uint64_t at = 0; at < length;) {
    std::array<unsigned char, 16> header{};
    in.seekg(static_cast<std::streamoff>(at));
    if (length - at < 8 || !in.read(reinterpret_cast<char*>(header.data()), 8))
      return false;
    std::uint64_t size = big_endian(header.data(), 4);
    const std::string_view type(reinterpret_cast<const char*>(header.data() + 4), 4);
    // A size of 1 says a 64-bit size follows the type, making the header 16 bytes.
    if (size == 1) {
      if (length - at < 16 || !in.read(reinterpret_cast<char*>(header.data() + 8), 8))
        return false;
      size = big_endian(header.data() + 8, 8);
    } else if (size == 0) {
      size = length - at; // up to the end of the file
    }
    // At least 8 keeps the walk moving forward.
    if (size < 8 || size > length - at)
      return false;
    index = index || type == "moov";
    media = media || type == "mdat";
    at += size;
  }
  return index && media;
}

bool whole_png(const std::string& path) {
  static constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  // The IEND chunk: no data, its type, and its fixed CRC.
  static constexpr std::string_view end{"\0\0\0\0IEND\xae\x42\x60\x82", 12};
  // The whole file is read into memory.
  auto bytes = runtime::read_file(path);
  return bytes && bytes->size() >= signature.size() + end.size() && bytes->starts_with(signature) &&
         bytes->ends_with(end);
}

} // namespace quorvane::media
