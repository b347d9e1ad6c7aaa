#include "runtime/file_download.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "runtime/disk_room.hpp"
#include "runtime/files.hpp"
#include "runtime/partial_file.hpp"
#include "runtime/text.hpp"

namespace quorvane::runtime {

namespace {

// The download file: each write is handed to the blocking pool and completes in the
// background while the next chunk arrives; the next write or the flush waits for it and
// reports its failure. The state is shared with the pool job, so an early return never
// leaves the job holding a dangling file.
class BackgroundFile {
public:
  BackgroundFile(Runtime& rt, asio::any_io_executor executor, int fd)
      : rt_(rt), state_(std::make_shared<State>(executor, fd)) {}

  /// Waits for the previous write, then starts this one. Answers the previous write's error.
  Task<int> write(std::string& chunk) {
    const int previous = co_await settle();
    if (previous != 0)
      co_return previous;
    pending_ = true;
    asio::post(rt_.blocking(), [state = state_, chunk = std::move(chunk)] {
      const int error = write_all(state->fd, chunk);
      state->done.try_send(boost::system::error_code{}, error);
    });
    co_return 0;
  }

  /// Waits for the write in flight and closes the file.
  Task<int> close() {
    int error = co_await settle();
    if (state_->fd >= 0 && ::close(std::exchange(state_->fd, -1)) != 0 && error == 0)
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

  Task<int> settle() {
    if (!pending_)
      co_return 0;
    pending_ = false;
    auto [ec, error] = co_await state_->done.async_receive(asio::as_tuple(asio::use_awaitable));
    co_return ec ? EIO : error;
  }

  Runtime& rt_;
  std::shared_ptr<State> state_;
  bool pending_ = false;
};

// The file being written: the partial file beside the target, or the target itself.
struct OpenFile {
  int fd = -1;
  std::optional<PartialFile> partial;
};

Result<OpenFile> open_download(const FileDownload& download) {
  OpenFile file;
  if (!download.partial) {
    file.fd = ::open(download.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file.fd < 0)
      return fail(std::string(download.create_error) + system_message(errno));
    return file;
  }
  auto partial = PartialFile::create(download.target.string());
  if (!partial)
    return fail(std::string(download.create_error) + partial.error());
  // Made just now, exclusively, in a folder of the caller's: a link there was not made by us.
  file.fd = ::open(partial->path().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file.fd < 0)
    return fail(std::string(download.create_error) + system_message(errno));
  file.partial = std::move(*partial);
  return file;
}

} // namespace

Task<Result<void>> save_body(Runtime& rt, HttpResponse& response, const FileDownload& download,
                             const std::function<void(std::uint64_t)>& on_piece) {
  const std::optional<std::uint64_t> declared = response.content_length();
  if (declared && *declared > download.cap)
    co_return fail("Download failed: the server announces " + mebibytes_text(*declared) +
                   ", more than the limit of " + mebibytes_text(download.cap));
  if (auto room =
          check_disk_room(download.target.parent_path(), declared.value_or(0), download.task);
      !room)
    co_return fail(room.error());

  // Jobs are named locals: GCC 12 destroys temporaries of a co_await expression twice.
  auto open = [&download] { return open_download(download); };
  auto opened = co_await run_blocking_flat(rt, std::move(open));
  if (!opened)
    co_return fail(opened.error());
  std::optional<PartialFile> partial = std::move(opened->partial);
  BackgroundFile out(rt, co_await asio::this_coro::executor, opened->fd);

  // A download that fails takes what it wrote with it.
  const auto abandon = [&](const std::string& reason) -> Task<Result<void>> {
    (void)co_await out.close();
    auto remove = [&] {
      if (partial) {
        partial->discard();
        return;
      }
      std::error_code ec;
      std::filesystem::remove(download.target, ec);
    };
    (void)co_await run_blocking(rt, std::move(remove));
    co_return fail(reason);
  };

  std::uint64_t written = 0;
  for (;;) {
    auto chunk = co_await response.next_chunk();
    if (!chunk) {
      const std::string reason = "Download stream error: " + chunk.error();
      auto failed = co_await abandon(reason);
      co_return failed;
    }
    if (!*chunk)
      break;
    const std::uint64_t size = (*chunk)->size();
    if (size > download.cap - written) {
      const std::string reason =
          "Download failed: the server sent more than the limit of " + mebibytes_text(download.cap);
      auto failed = co_await abandon(reason);
      co_return failed;
    }
    std::string data = std::move(**chunk);
    const int write_error = co_await out.write(data);
    if (write_error != 0) {
      const std::string reason = std::string(download.write_error) + system_message(write_error);
      auto failed = co_await abandon(reason);
      co_return failed;
    }
    written += size;
    on_piece(written);
  }
  const int flush_error = co_await out.close();
  if (flush_error != 0) {
    const std::string reason = std::string(download.flush_error) + system_message(flush_error);
    auto failed = co_await abandon(reason);
    co_return failed;
  }
  if (partial) {
    auto commit = [&] { return partial->commit(); };
    auto committed = co_await run_blocking_flat(rt, std::move(commit));
    if (!committed) {
      const std::string reason = std::string(download.create_error) + committed.error();
      auto failed = co_await abandon(reason);
      co_return failed;
    }
  }
  co_return Result<void>{};
}

} // namespace quorvane::runtime
