#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"

namespace quorvane::media {

/// How long one editor FFmpeg run may take, and what ends it early.
struct FrameRunControl {
  /// A run that has spent this long on a processor, or blocked, is ended and counts as timed
  /// out (see runtime::RunBound); waiting for a processor does not count.
  std::chrono::milliseconds limit{60'000};
  /// When set (by another thread), the run is ended at once and counts as stopped.
  const std::atomic<bool>* stop = nullptr;
};

struct FrameRun {
  enum class Outcome { exited, spawn_failed, wait_failed, timed_out, stopped };
  Outcome outcome = Outcome::exited;
  std::uint32_t exit_code = 0; ///< when exited
  std::string message;         ///< the system's description, when starting or waiting failed
};

/// Runs FFmpeg with every stream on the null device and waits for it without holding a
/// thread, ending it early as `control` says. It always returns after the process has ended.
runtime::Task<FrameRun> run_frame(const std::filesystem::path& ffmpeg,
                                  const std::vector<std::string>& args, FrameRunControl control);

} // namespace quorvane::media
