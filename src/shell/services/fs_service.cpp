#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <string>

#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

namespace {

Result<std::string> read_whole_file(const std::string& path) {
  auto failure = [&](int error) {
    return fail(fmt::format("Failed to read file {}: {}", path, std::strerror(error)));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return failure(errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return failure(errno);
  if (S_ISDIR(info.st_mode))
    return failure(EISDIR);
  std::string bytes;
  if (S_ISREG(info.st_mode))
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return failure(errno);
    if (n == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// EVP_EncodeBlock counts in int, so large files are encoded in pieces of whole 3-byte groups.
std::string base64(const std::string& bytes) {
  constexpr std::size_t piece = 3 * 1024 * 1024;
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  std::size_t out = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    out += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(text.data() + out),
        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n)));
  }
  text.resize(out);
  return text;
}

// Only reading is offered: the pages read the chosen watermark image and nothing else, and
// nothing here may create, change or remove a file.
class FsService final : public Service {
public:
  std::string_view name() const override { return "fs"; }

  void handle(App& app, std::string_view operation, Invocation call) override {
    if (operation != "read_file") {
      call.responder.reject(fmt::format(
          "plugin:fs|{} is not supported: this shell's file-system service only reads files",
          operation));
      return;
    }
    auto path = arg_string(call, "path");
    if (!path) {
      call.responder.reject(path.error());
      return;
    }
    if (path->empty()) {
      call.responder.reject("Failed to read file: the path is empty");
      return;
    }
    const auto& scope = app.config().permissions.read_file_scope;
    if (!std::ranges::any_of(scope,
                             [&](const std::string& p) { return wildcard_match(p, *path); })) {
      call.responder.reject(
          fmt::format("Not allowed to read {}: the path is outside the file-system scope", *path));
      return;
    }
    // Reading may take long (a large file, a slow disk); it never runs on the loop thread.
    boost::asio::post(app.runtime().blocking(), [path = *path, responder = call.responder] {
      auto bytes = read_whole_file(path);
      if (!bytes) {
        responder.reject(bytes.error());
        return;
      }
      responder.resolve(base64(*bytes));
    });
  }
};

} // namespace

std::unique_ptr<Service> make_fs_service() {
  return std::make_unique<FsService>();
}

} // namespace quorvane::shell
