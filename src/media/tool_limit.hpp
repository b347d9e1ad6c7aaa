#pragma once
#include <atomic>
#include <chrono>
#include <memory>

#include "shell/app.hpp"

namespace quorvane::media {

/// How long one FFprobe run, or the poster frame's FFmpeg run, may take on a processor or
/// blocked before it is ended with a reason (see runtime::RunBound): a minute, as for an
/// editor frame, is far beyond any readable file.
class ToolLimit {
public:
  std::chrono::milliseconds get() const { return limit_.load(); }
  void set(std::chrono::milliseconds limit) { limit_.store(limit); }

  /// How long the encoding FFmpeg may show no sign of life (no progress line, no write to its
  /// output), not counting the time it waits for a processor, before the job ends: minutes,
  /// far above any pause of a working encoder.
  std::chrono::milliseconds silence() const { return silence_.load(); }
  void set_silence(std::chrono::milliseconds limit) { silence_.store(limit); }

private:
  std::atomic<std::chrono::milliseconds> limit_{std::chrono::minutes(1)};
  std::atomic<std::chrono::milliseconds> silence_{std::chrono::minutes(5)};
};

/// The application's tool limit, made on first use.
std::shared_ptr<ToolLimit> tool_limit(shell::App& app);

} // namespace quorvane::media
