#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"

namespace quorvane::setup {

/// Where provisioning fetches the engine from.
struct SetupEndpoints {
  std::string ffmpeg_base; ///< no trailing "/"
};

/// The build's distribution server followed by "/ffmpeg".
SetupEndpoints default_setup_endpoints();

/// The installed programs, FFmpeg first.
using EnginePaths = std::pair<std::filesystem::path, std::filesystem::path>;

/// How long one test run of an engine program may last. Managed state: without one the
/// standard limit holds; tests register a shorter one.
struct VerifyLimit {
  /// "-version" needs a few milliseconds of processor time, so this holds on a machine whose
  /// every processor is busy, and a program that hangs is still replaced within a minute.
  static constexpr std::chrono::milliseconds standard{std::chrono::seconds(20)};
  std::chrono::milliseconds limit = standard;
};

/// True when the program ran with "-version" and exited with code 0 within `limit`; one that
/// has not ended by then is stopped and counts as one that does not run.
runtime::Task<bool> verify_binary(const std::filesystem::path& program,
                                  std::chrono::milliseconds limit = VerifyLimit::standard);

/// Makes sure both programs are in the engine folder and run, installing them from the server
/// when they are missing or broken, and reports each step as `setup-progress`; every event
/// but "error" is emitted here.
runtime::Task<Result<EnginePaths>> ensure_ffmpeg(shell::App& app, const SetupEndpoints& endpoints);

} // namespace quorvane::setup
