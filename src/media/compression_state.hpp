#pragma once
#include <atomic>
#include <memory>

namespace quorvane::media {

/// Managed state of the compression commands: one cancel flag shared by every job. It is only
/// written by single atomic stores and read by single atomic loads.
struct CompressionState {
  static constexpr const char* state_name = "CompressionState";
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

} // namespace quorvane::media
