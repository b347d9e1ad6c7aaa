#include "setup/download.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "runtime/files.hpp"
#include "runtime/http_client.hpp"
#include "runtime/text.hpp"
#include "setup/disk_room.hpp"
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

namespace asio = boost::asio;

namespace {

// The download file: each write is handed to the blocking pool and completes in the
// background while the next chunk arrives; the next write or the flush waits for it and
// reports its failure. The state is shared with the pool job, so an early return never
// leaves the job holding a dangling file.
class BackgroundFile {
public:
  BackgroundFile(runtime::Runtime& rt, asio::any_io_executor executor, int fd)
      : rt_(rt), state_(std::make_shared<State>(executor, fd)) {}

  /// Waits for the previous write, then starts this one. Answers the previous write's error.
  runtime::Task<int> write(std::string& chunk) {
    const int previous = co_await settle();
    if (previous != 0)
      co_return previous;
    pending_ = true;
    asio::post(rt_.blocking(), [state = state_, chunk = std::move(chunk)] {
      const int error = runtime::write_all(state->fd, chunk);
      state->done.try_send(boost::system::error_code{}, error);
    });
    co_return 0;
  }

  /// Waits for the write in flight and closes the file.
  runtime::Task<int> close() {
    int error = co_await settle();
    if (::close(std::exchange(state_->fd, -1)) != 0 && error == 0)
      error = errno;
    co_return error;
  }

private:
  struct State {
    State(asio::any_io_executor executor, int fd) : done(executor, 1), fd(fd) {}
    ~State() {
      if (fd >= 0)
        ::close(fd);
    }
    asio::experimental::concurrent_channel<void(boost::system::error_code, int)> done;
    int fd;
  };

  runtime::Task<int> settle() {
    if (!pending_)
      co_return 0;
    pending_ = false;
    auto [ec, error] = co_await state_->done.async_receive(asio::as_tuple(asio::use_awaitable));
    co_return ec ? EIO : error;
  }

  runtime::Runtime& rt_;
  std::shared_ptr<State> state_;
  bool pending_ = false;
};

} // namespace

runtime::Task<Result<Manifest>> fetch_ffmpeg_manifest(const std::string& ffmpeg_base) {
  const std::string url = ffmpeg_base + "/latest.json";
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Failed to fetch manifest: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Manifest request failed with status: " +
                   runtime::format_http_status(response->status()));
  auto body = co_await response->read_all(runtime::HttpResponse::document_limit);
  if (!body)
    co_return fail("Failed to parse manifest: " + body.error());
  auto manifest = read_manifest(*body);
  if (!manifest)
    co_return fail("Failed to parse manifest: error decoding response body: " + manifest.error());
  co_return std::move(*manifest);
}

runtime::Task<Result<std::string>> fetch_expected_checksum(const std::string& url,
                                                           const std::string& archive_name) {
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Failed to fetch checksums: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Checksums request failed with status: " +
                   runtime::format_http_status(response->status()));
  auto body = co_await response->read_all(runtime::HttpResponse::document_limit);
  if (!body)
    co_return fail("Failed to read checksums body: " + body.error());
  const std::string text = runtime::decode_utf8_lossy(*body);
  if (auto digest = checksum_for_archive(text, archive_name))
    co_return std::move(*digest);
  co_return fail("No checksum found for " + archive_name);
}

runtime::Task<Result<void>> download_archive(shell::App& app, const std::string& url,
                                             const std::filesystem::path& file) {
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Download failed: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Download failed with status: " +
                   runtime::format_http_status(response->status()));
  const std::uint64_t total = response->content_length().value_or(0);
  const std::uint64_t total_mib = total >> 20;
  if (auto room = check_disk_room(file.parent_path(), total, "download the engine"); !room)
    co_return fail(room.error());

  // Jobs are named locals: GCC 12 destroys temporaries of a co_await expression twice.
  auto create = [file] {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? -errno : fd;
  };
  auto opened = co_await runtime::run_blocking(app.runtime(), std::move(create));
  if (!opened)
    co_return fail("Failed to create download file: " + opened.error());
  if (*opened < 0)
    co_return fail("Failed to create download file: " + runtime::system_message(-*opened));

  BackgroundFile out(app.runtime(), co_await asio::this_coro::executor, *opened);
  // A download that fails takes its partial file with it.
  // Reasons are named locals: GCC 12 destroys temporaries of a co_await expression twice.
  const auto abandon = [&](const std::string& reason) -> runtime::Task<Result<void>> {
    (void)co_await out.close();
    auto remove = [file] {
      std::error_code ec;
      std::filesystem::remove(file, ec);
    };
    (void)co_await runtime::run_blocking(app.runtime(), std::move(remove));
    co_return fail(reason);
  };
  std::uint64_t written = 0;
  for (;;) {
    auto chunk = co_await response->next_chunk();
    if (!chunk) {
      const std::string reason = "Download stream error: " + chunk.error();
      auto failed = co_await abandon(reason);
      co_return failed;
    }
    if (!*chunk)
      break;
    const std::uint64_t size = (*chunk)->size();
    std::string data = std::move(**chunk);
    const int write_error = co_await out.write(data);
    if (write_error != 0) {
      const std::string reason = "Failed to write chunk: " + runtime::system_message(write_error);
      auto failed = co_await abandon(reason);
      co_return failed;
    }
    written += size;
    const double percent =
        total == 0
            ? 0.0
            : std::min(100.0, static_cast<double>(written) / static_cast<double>(total) * 100.0);
    emit_setup_progress(app, {SetupProgress::Downloading{percent, written >> 20, total_mib}});
  }
  const int flush_error = co_await out.close();
  if (flush_error != 0) {
    const std::string reason =
        "Failed to flush download file: " + runtime::system_message(flush_error);
    auto failed = co_await abandon(reason);
    co_return failed;
  }
  co_return Result<void>{};
}

runtime::Task<Result<std::string>> file_sha256_hex(runtime::Runtime& rt,
                                                   const std::filesystem::path& file) {
  auto hash = [file] { return runtime::sha256_file_hex(file); };
  auto digest = co_await runtime::run_blocking_flat(rt, std::move(hash));
  if (!digest)
    co_return fail("Failed to read file for checksum: " + digest.error());
  co_return std::move(*digest);
}

} // namespace quorvane::setup
