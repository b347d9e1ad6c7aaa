#pragma once
#include <atomic>
#include <chrono>
#include <memory>

#include "shell/app.hpp"

namespace quorvane::media {

/// How long one FFprobe run, or the poster frame's FFmpeg run, may take before it is ended
/// with a reason: a minute, as for an editor frame, is far beyond any readable file.
class ToolLimit {
public:
  std::chrono::milliseconds get() const { return limit_.load(); }
  void set(std::chrono::milliseconds limit) { limit_.store(limit); }

private:
  std::atomic<std::chrono::milliseconds> limit_{std::chrono::minutes(1)};
};

/// The application's tool limit, made on first use.
std::shared_ptr<ToolLimit> tool_limit(shell::App& app);

} // namespace quorvane::media
