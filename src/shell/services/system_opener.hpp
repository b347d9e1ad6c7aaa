#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/process.hpp"
#include "runtime/result.hpp"
#include "shell/app.hpp"

namespace quorvane::shell {

/// How long the system's opener is given to say whether it could open something. An opener
/// still running then runs the program it found in the foreground, which counts as opened.
class OpenerWait {
public:
  std::chrono::milliseconds get() const { return wait_.load(); }
  void set(std::chrono::milliseconds wait) { wait_.store(wait); }

private:
  // A desktop's opener hands the file over and ends well within this, also on a busy machine.
  std::atomic<std::chrono::milliseconds> wait_{std::chrono::seconds(5)};
};

/// The application's opener wait, made on first use.
std::shared_ptr<OpenerWait> opener_wait(App& app);

/// The program and arguments that open a file or an address with the program the system
/// associates with it.
enum class LaunchPlatform { windows, posix };
#ifdef _WIN32
inline constexpr LaunchPlatform launch_platform = LaunchPlatform::windows;
#else
inline constexpr LaunchPlatform launch_platform = LaunchPlatform::posix;
#endif
struct OpenerLaunch {
  std::string program; ///< looked up on PATH when it has no directory part
  std::vector<std::string> args;
};
OpenerLaunch opener_launch(LaunchPlatform platform, const std::string& target);

/// Why the opener `program` did not open what it was given, by how it stood after the wait
/// ("no program is set up to open it (xdg-open exit status 3)"); nothing when it opened it.
std::optional<std::string> opener_failure(std::string_view program,
                                          const runtime::DetachedAnswer& answer);

/// Opens `target` with the system's program for it and waits up to `wait` for the opener's
/// answer. Fails with why, when there is no opener or it reports that it could not open the
/// target. What it opens goes on after the program. Blocks for at most `wait`.
Result<void> open_with_system(const std::string& target, std::chrono::milliseconds wait);

} // namespace quorvane::shell
