#pragma once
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

/// True when the program ran with "-version" and exited with code 0.
runtime::Task<bool> verify_binary(const std::filesystem::path& program);

/// Makes sure both programs are in the engine folder and run, installing them from the server
/// when they are missing or broken, and reports each step as `setup-progress`; every event
/// but "error" is emitted here.
runtime::Task<Result<EnginePaths>> ensure_ffmpeg(shell::App& app, const SetupEndpoints& endpoints);

} // namespace quorvane::setup
