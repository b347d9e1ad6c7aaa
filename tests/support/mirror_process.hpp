#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::testing {

/// The built dist-mirror program, started on a free loopback port with its own data folder
/// and ended with the object; `args` are passed on after the port and the folder.
class MirrorProcess {
public:
  explicit MirrorProcess(const std::filesystem::path& data_dir, std::vector<std::string> args = {});
  ~MirrorProcess();
  MirrorProcess(const MirrorProcess&) = delete;
  MirrorProcess& operator=(const MirrorProcess&) = delete;

  /// "http://127.0.0.1:<port>".
  const std::string& url() const { return url_; }
  /// The line it printed when it was ready.
  const std::string& ready_line() const { return ready_line_; }
  /// Everything it printed since, up to now.
  std::string output();

private:
  int pid_ = -1;
  int out_fd_ = -1;
  std::string url_;
  std::string ready_line_;
};

std::filesystem::path mirror_program();

} // namespace quorvane::testing
