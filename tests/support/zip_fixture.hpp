#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

enum class ZipMethod { stored, deflate, bzip2, lzma, xz, zstd, deflate64 };

struct ZipMember {
  std::string name;
  std::string data;
  ZipMethod method = ZipMethod::deflate;
  bool bad_crc = false;   ///< store a CRC-32 that does not match the data
  bool encrypted = false; ///< mark the member encrypted (its data is not)
  /// Declare this unpacked size instead of the data's (write_zip only).
  std::optional<std::uint32_t> declared_size{};
};

/// Writes a ZIP archive with libarchive's own zip writer, which produces Stored and Deflate
/// members only.
void write_zip_libarchive(const std::filesystem::path& path, const std::vector<ZipMember>& members);

/// Writes a ZIP archive member by member. The data is compressed with libarchive's
/// compression filters (gzip, bzip2, lzma, xz, zstd) and framed here, since libarchive's zip
/// writer cannot write bzip2, LZMA, XZ or Zstandard members. Deflate64 members hold plain
/// Deflate data under method 9: enough for a reader to meet the method. A member whose name
/// ends in "/" is a folder.
void write_zip(const std::filesystem::path& path, const std::vector<ZipMember>& members);

/// `size` bytes that do not compress.
std::string random_bytes(std::size_t size, unsigned seed = 1);

/// A stand-in program: a shell script that answers "-version" with `exit_code`; when
/// `marker` is set, each run also creates that file.
std::string stand_in_program(int exit_code, const std::filesystem::path& marker = {});

/// A stand-in program that never answers: it writes its process id to `pid_file` and then
/// sleeps as that same process, so ending it leaves nothing running.
std::string hanging_program(const std::filesystem::path& pid_file);

} // namespace quorvane::testing
