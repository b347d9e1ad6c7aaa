/*
 * Opens an address or path with the desktop's own opener and turns the way that program ended into
 * a message. `open_with_system` takes the command from `opener_launch`, finds it on PATH, starts
 * it detached and waits at most `wait`. It then asks `opener_failure` whether the answer means
 * failure.
 */
#include "shell/services/system_opener.hpp"

#include <fmt/format.h>

namespace quorvane::shell {

std::shared_ptr<OpenerWait> opener_wait(App& app) {
  return app.state_or_default<OpenerWait>();
}

OpenerLaunch opener_launch(LaunchPlatform platform, const std::string& target) {
  if (platform == LaunchPlatform::windows)
    // The empty title keeps `start` from taking a quoted path for the window title.
    return {"cmd", {"/C", "start", "", target}};
  return {"xdg-open", {target}};
}

std::optional<std::string> opener_failure(std::string_view program,
                                          const runtime::DetachedAnswer& answer) {
  // A program still running when the wait ends counts as success, as does exit status 0 with no
  // signal.
  if (answer.running || (answer.exit_code == 0 && answer.signal == 0))
    return std::nullopt;
  if (answer.signal != 0)
    return fmt::format("{} was ended by {}", program, runtime::signal_text(answer.signal));
  // Only xdg-open's statuses get their own words; other programs, and xdg-open statuses above 4,
  // get the generic text.
  if (program == "xdg-open") {
    // The exit statuses xdg-open documents.
    switch (answer.exit_code) {
    case 1:
      return "xdg-open refused its arguments (exit status 1)";
    case 2:
      return "xdg-open did not find it (exit status 2)";
    case 3:
      return "no program is set up to open it (xdg-open exit status 3)";
    case 4:
      return "the program set up to open it failed (xdg-open exit status 4)";
    default:
      break;
    }
  }
  return fmt::format("{} ended with exit status {}", program, answer.exit_code);
}

Result<void> open_with_system(const std::string& target, std::chrono::milliseconds wait) {
  const OpenerLaunch launch = opener_launch(launch_platform, target);
  const auto program = runtime::find_program(launch.program);
  if (!program) {
    if (launch.program == "xdg-open")
      return fail("xdg-open was not found on PATH (it comes with the xdg-utils package)");
    return fail(launch.program + " was not found on PATH");
  }
  // The answer says whether the program was still running after the wait and, if it was not, its
  // exit status or signal.
  auto answer = runtime::spawn_detached(*program, launch.args, wait);
  if (!answer)
    return fail(fmt::format("{} could not be started: {}", launch.program, answer.error()));
  if (auto failure = opener_failure(launch.program, *answer))
    return fail(*failure);
  return {};
}

} // namespace quorvane::shell
