/*
 * Pulls the ffmpeg and ffprobe programs out of a ZIP archive with libarchive's seekable ZIP reader
 * and writes them into a destination folder. extract_into walks every entry and rejects encrypted
 * entries and unknown compression methods. It picks members by the last component of their name,
 * checks each declared size against max_member_size and the disk's room, and streams the member
 * through copy_entry within that size. Every file it opens for writing is recorded, so
 * extract_ffmpeg_binaries can remove them all when any step fails. extract_blocking_task runs the
 * whole job on the blocking pool.
 */
#include "setup/extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/disk_room.hpp"
#include "runtime/files.hpp"
#include "runtime/text.hpp"

namespace quorvane::setup {

namespace {

std::string reader_text(archive* a) {
  const char* text = archive_error_string(a);
  // A fixed text stands in when libarchive has no message, so no error ever reads empty.
  return text ? text : "unknown archive error";
}

struct ArchiveCloser {
  // Lets unique_ptr free the reader on every return path. The input descriptor is owned separately
  // by Fd.
  void operator()(archive* a) const { archive_read_free(a); }
};

// Closes its descriptor when destroyed. release hands the descriptor back so a caller can check
// close, as done for each output file.
class Fd {
public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

private:
  int fd_;
};

enum class Program { ffmpeg, ffprobe };

std::optional<Program> program_for(std::string_view component) {
  // Names are accepted with or without the .exe suffix, and compared exactly.
  if (component == "ffmpeg" || component == "ffmpeg.exe")
    return Program::ffmpeg;
  if (component == "ffprobe" || component == "ffprobe.exe")
    return Program::ffprobe;
  return std::nullopt;
}

// libarchive names the current entry's method in its format name, "ZIP 2.0 (deflation)". The
// reader decodes these; any other method (Deflate64, PPMd, ...) fails when the entry is opened,
// whether or not the entry is taken.
std::optional<std::string> unsupported_method(archive* a) {
  const char* format = archive_format_name(a);
  if (!format)
    return std::nullopt;
  const std::string_view name(format);
  const auto open = name.rfind('(');
  const auto close = name.rfind(')');
  // Without a parenthesised part there is no method to judge, and the entry is let through.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  const std::string_view method = name.substr(open + 1, close - open - 1);
  for (std::string_view known : {"uncompressed", "deflation", "bzip", "lzma", "xz", "zstd"})
    if (method == known)
      return std::nullopt;
  return std::string(method);
}

bool starts_with_end_record(int fd) {
  char head[4] = {};
  // "PK\x05\x06" is the ZIP end-of-central-directory signature.
  return ::pread(fd, head, sizeof head, 0) == 4 && std::string_view(head, 4) == "PK\x05\x06";
}

// Streams the current entry into `fd`, no further than `limit` bytes: a member's data may
// unpack to far more than its header declares. The member's CRC-32 is checked by libarchive
// only once the data has been read to its end, so the copy runs to the end before it counts.
Result<void> copy_entry(archive* a, int fd, std::uint64_t limit, bool declared) {
  std::int64_t position = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF)
      return {};
    if (size > 0) {
      // The bound is checked against the block's end, not the bytes written so far, so no block
      // may reach past limit. With a 10 MiB limit, a 200-byte block at offset 10 MiB minus 100
      // fails.
      if (offset < 0 || static_cast<std::uint64_t>(offset) + size > limit)
        return fail(declared ? std::string("the member unpacks to more than its declared size")
                             : "the member unpacks to more than " + runtime::mebibytes_text(limit));
      // A block that does not begin where the last one ended leaves a gap, so the file is
      // positioned at its offset first.
      if (offset != position && ::lseek(fd, offset, SEEK_SET) < 0)
        return fail(runtime::system_message(errno));
      const int error = runtime::write_all(fd, {static_cast<const char*>(block), size});
      if (error != 0)
        return fail(runtime::system_message(error));
      position = offset + static_cast<std::int64_t>(size);
    }
    // The block is written before the status is judged. Any status other than OK, warnings
    // included, ends the copy with the reader's text.
    if (r != ARCHIVE_OK)
      return fail(reader_text(a));
  }
}

// Extracts as extract_ffmpeg_binaries does, noting every file it creates in `written`.
Result<ExtractedPaths> extract_into(const std::filesystem::path& archive_path,
                                    const std::filesystem::path& destination,
                                    std::vector<std::filesystem::path>& written) {
  Fd input(::open(archive_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (input.get() < 0)
    return fail("Failed to open zip: " + runtime::system_message(errno));

  std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
  if (!reader)
    return fail("Failed to read zip archive: out of memory");
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), input.get(), 64 * 1024) != ARCHIVE_OK) {
    // libarchive does not recognise an archive without entries, which starts with its end
    // record; it simply holds neither program.
    if (!starts_with_end_record(input.get()))
      return fail("Failed to read zip archive: " + reader_text(reader.get()));
    return fail("ffmpeg binary not found in zip archive");
  }

  std::optional<std::filesystem::path> ffmpeg;
  std::optional<std::filesystem::path> ffprobe;
  for (std::size_t index = 0;; ++index) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.get(), &entry);
    if (r == ARCHIVE_EOF)
      break;
    const std::string entry_error = "Failed to read zip entry " + std::to_string(index) + ": ";
    // Header warnings are tolerated; only statuses worse than a warning fail.
    if (r < ARCHIVE_WARN)
      return fail(entry_error + reader_text(reader.get()));
    if (archive_entry_is_encrypted(entry))
      return fail(entry_error + "Passphrase required for this entry");
    if (auto method = unsupported_method(reader.get()))
      return fail(entry_error + "Unsupported ZIP compression method (" + *method + ")");

    const char* raw_name = archive_entry_pathname(entry);
    if (!raw_name)
      raw_name = archive_entry_pathname_utf8(entry);
    if (!raw_name)
      continue;
    const std::string_view name(raw_name);
    // A name ending in a separator is a folder and carries no data.
    if (name.empty() || name.back() == '/' || name.back() == '\\')
      continue;
    const auto separator = name.find_last_of("/\\");
    const std::string_view component =
        separator == std::string_view::npos ? name : name.substr(separator + 1);
    const auto program = program_for(component);
    if (!program)
      continue;

    const std::string file_name(component);
    const std::filesystem::path target = destination / file_name;
    const bool declared = archive_entry_size_is_set(entry) != 0;
    const std::uint64_t declared_size =
        declared ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry)))
                 : max_member_size;
    if (declared_size > max_member_size)
      return fail("Failed to extract " + file_name + ": it declares " +
                  runtime::mebibytes_text(declared_size) + ", more than the limit of " +
                  runtime::mebibytes_text(max_member_size));
    if (declared)
      if (auto room = runtime::check_disk_room(destination, declared_size, "extract " + file_name);
          !room)
        return fail(room.error());
    // Replace a link of that name rather than write through it to wherever it points.
    std::error_code ec;
    // symlink_status examines the name itself rather than its target, so even a dangling link is
    // found and removed.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
      std::filesystem::remove(target, ec);
    // O_TRUNC overwrites a file already there, so a member named twice leaves the later copy.
    Fd output(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (output.get() < 0)
      return fail("Failed to create " + file_name + ": " + runtime::system_message(errno));
    // Recorded before copying, so a half-written file is removed when the copy fails.
    written.push_back(target);
    if (auto copied = copy_entry(reader.get(), output.get(), declared_size, declared); !copied)
      return fail("Failed to extract " + file_name + ": " + copied.error());
    // close is checked because it can report a write failure that earlier calls did not.
    if (::close(output.release()) != 0)
      return fail("Failed to extract " + file_name + ": " + runtime::system_message(errno));

    (*program == Program::ffmpeg ? ffmpeg : ffprobe) = target;
  }

  if (!ffmpeg)
    return fail("ffmpeg binary not found in zip archive");
  if (!ffprobe)
    return fail("ffprobe binary not found in zip archive");
  return ExtractedPaths{*ffmpeg, *ffprobe};
}

} // namespace

Result<ExtractedPaths> extract_ffmpeg_binaries(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination) {
  std::vector<std::filesystem::path> written;
  auto extracted = extract_into(archive, destination, written);
  // Only paths this attempt opened for writing are removed. Removal errors are ignored, so the
  // extraction's own error is the one returned.
  if (!extracted)
    for (const auto& file : written) {
      std::error_code ec;
      std::filesystem::remove(file, ec);
    }
  return extracted;
}

runtime::Task<Result<Result<ExtractedPaths>>>
extract_blocking_task(runtime::Runtime& rt, const std::filesystem::path& archive,
                      const std::filesystem::path& destination) {
  // A named job: GCC 12 destroys temporaries of a co_await expression twice.
  auto job = [archive, destination] { return extract_ffmpeg_binaries(archive, destination); };
  co_return co_await runtime::run_blocking(rt, std::move(job));
}

} // namespace quorvane::setup
