#include <boost/asio/post.hpp>

#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <system_error>

#include "runtime/files.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

namespace {

// A page gets a file as one Base64 message and holds it whole; the pages read only images.
constexpr std::uint64_t page_read_limit = 50u << 20;

Result<std::string> read_whole_file(const std::string& path) {
  auto bytes = runtime::read_regular_file(path, page_read_limit);
  if (!bytes)
    return fail(fmt::format("Failed to read file {}: {}", path, bytes.error()));
  return bytes;
}

// Only looking is offered: the pages read the chosen watermark image and ask whether an
// output name is taken, and nothing here may create, change or remove a file.
class FsService final : public Service {
public:
  std::string_view name() const override { return "fs"; }

  void handle(App& app, std::string_view operation, Invocation call) override {
    if (operation == "exists") {
      exists(app, std::move(call));
      return;
    }
    if (operation != "read_file") {
      call.responder.reject(fmt::format(
          "plugin:fs|{} is not supported: this shell's file-system service only reads files",
          operation));
      return;
    }
    auto path = arg_path(call, "path");
    if (!path) {
      call.responder.reject(path.error());
      return;
    }
    if (path->empty()) {
      call.responder.reject("Failed to read file: the path is empty");
      return;
    }
    if (!in_scope(app.config().permissions.read_file_scope, *path)) {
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
      responder.resolve(runtime::base64_encode(*bytes));
    });
  }

private:
  // A broken link still takes the name, so it counts as existing: writing there would follow it.
  static void exists(App& app, Invocation call) {
    auto path = arg_path(call, "path");
    if (!path) {
      call.responder.reject(path.error());
      return;
    }
    if (!in_scope(app.config().permissions.read_file_scope, *path)) {
      call.responder.reject(fmt::format(
          "Not allowed to look at {}: the path is outside the file-system scope", *path));
      return;
    }
    boost::asio::post(app.runtime().blocking(), [path = *path, responder = call.responder] {
      std::error_code ec;
      const auto status = std::filesystem::symlink_status(path, ec);
      if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
        responder.reject(fmt::format("Failed to check {}: {}", path, ec.message()));
        return;
      }
      responder.resolve(std::filesystem::exists(status));
    });
  }
};

} // namespace

std::unique_ptr<Service> make_fs_service() {
  return std::make_unique<FsService>();
}

} // namespace quorvane::shell
