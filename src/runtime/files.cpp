/*
 * Blocking file helpers on POSIX calls. read_to_end drives both the whole-file read and the
 * SHA-256 digest, reading in fixed pieces and retrying interrupted reads, while FileDescriptor
 * closes each opened descriptor on every return path. Kinds come from stat or fstat, creation and
 * comparison go by name, and failures come back as the generic category's text for the errno.
 */
#include "runtime/files.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "runtime/text.hpp"

namespace quorvane::runtime {

std::string system_message(int error) {
  return std::generic_category().message(error);
}

namespace {

// Closes the descriptor it was given when it goes out of scope.
struct FileDescriptor {
  int fd;
  // Runs on every return, early failures included.
  ~FileDescriptor() { ::close(fd); }
};

// Reads `fd` to its end in pieces of `buffer`, handing each piece to `take`, again after an
// interrupted read. Answers 0, or the errno of the read that failed.
template <typename Take> int read_to_end(int fd, std::span<char> buffer, Take take) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return 0;
    take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode))
    return FileKind::regular;
  if (S_ISDIR(mode))
    return FileKind::folder;
  if (S_ISFIFO(mode))
    return FileKind::pipe;
  if (S_ISSOCK(mode))
    return FileKind::socket;
  // Whatever matches none of the checks above, character and block devices alike, counts as a
  // device.
  return FileKind::device;
}

} // namespace

FileKind file_kind(const std::string& path) {
  struct stat info {};
  // stat follows links; any failure, a missing file or a refused permission, gives none.
  if (::stat(path.c_str(), &info) != 0)
    return FileKind::none;
  return kind_of(info.st_mode);
}

std::string_view file_kind_text(FileKind kind) {
  switch (kind) {
  case FileKind::regular:
    return "a file";
  case FileKind::folder:
    return "a folder";
  case FileKind::pipe:
    return "a named pipe";
  case FileKind::device:
    return "a device";
  case FileKind::socket:
    return "a socket";
  case FileKind::none:
    break;
  }
  return {};
}

Result<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(system_message(errno));
  const FileDescriptor closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return fail(system_message(errno));
  if (S_ISDIR(info.st_mode))
    return fail(system_message(EISDIR));
  std::string bytes;
  // Only a regular file's size is used for reserving; other kinds grow the string as they are
  // read.
  if (S_ISREG(info.st_mode))
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  if (const int error = read_to_end(fd, buffer, [&](std::string_view piece) { bytes += piece; }))
    return fail(system_message(error));
  return bytes;
}

Result<std::string> read_regular_file(const std::string& path, std::uint64_t limit) {
  // Not blocking: opening a FIFO would wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return fail(system_message(errno));
  const FileDescriptor closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return fail(system_message(errno));
  const FileKind kind = kind_of(info.st_mode);
  if (kind == FileKind::folder)
    return fail(system_message(EISDIR));
  // Judged on the opened descriptor, so a link to a FIFO or device is refused here, before any
  // read can wait on it.
  if (kind != FileKind::regular)
    return fail("not a regular file");
  // Built once so the size check and the check during reading give the same text.
  const std::string too_large = "larger than " + mebibytes_text(limit);
  if (static_cast<std::uint64_t>(info.st_size) > limit)
    return fail(too_large);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  // A file that grows while it is read stops at the limit all the same.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(system_message(errno));
    if (n == 0)
      return bytes;
    // Example: limit 100, 80 bytes held, a read of 30 makes 110 and fails, though stat reported
    // the file within the limit.
    if (bytes.size() + static_cast<std::size_t>(n) > limit)
      return fail(too_large);
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

Result<int> create_fresh_file(const std::string& path) {
  // Removing first means a link at the name is dropped, not followed; ENOENT only means nothing
  // was there. O_EXCL then fails if the name was taken again between the two calls.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    return fail(system_message(errno));
  // The mode is narrowed by the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return fail(system_message(errno));
  return fd;
}

Result<std::string> sha256_file_hex(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fail(system_message(errno));
  const FileDescriptor closer{fd};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  // Pieces keep memory the same whatever the file's size.
  std::vector<char> buffer(1 << 20);
  if (const int error = read_to_end(fd, buffer, [&](std::string_view piece) {
        EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
      }))
    return fail(system_message(error));
  unsigned char value[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // For SHA-256 the length is 32, so the text is 64 characters.
  EVP_DigestFinal_ex(ctx.get(), value, &length);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA5 becomes "a5".
    text += hex[value[i] >> 4];
    text += hex[value[i] & 0x0F];
  }
  return text;
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    // A short write leaves the rest of the bytes for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string base64_encode(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes: 5 bytes reserve 4 * 3 + 1 = 13, of which 8 are used.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  // EVP_EncodeBlock takes an int length; whole groups of three bytes keep the pieces joinable.
  constexpr std::size_t piece = 3 * (1u << 20);
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    // Each call writes just after the previous output, over its NUL.
    written += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(text.data() + written),
        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n)));
  }
  // Drops the trailing NUL and unused room; empty input gives an empty string.
  text.resize(written);
  return text;
}

namespace {

std::filesystem::path normalised(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  // When the absolute form cannot be made, the path as given is normalised lexically.
  if (error)
    return std::filesystem::path(path).lexically_normal();
  // Resolves links in the part of the path that exists and normalises the rest.
  auto resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

} // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Identity is used only when both stat calls succeed; otherwise the names alone decide, so a
  // missing file matches only a path that normalises to the same place.
  if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
  return normalised(a) == normalised(b);
}

} // namespace quorvane::runtime
