#include "setup/engine_state.hpp"

namespace quorvane::setup {

std::optional<std::string> engine_missing(const FfmpegState& engine) {
  std::error_code ec;
  if (std::filesystem::exists(engine.ffmpeg_path, ec) &&
      std::filesystem::exists(engine.ffprobe_path, ec))
    return std::nullopt;
  // Provisioning runs at every start and installs a missing engine again.
  return "The media engine is missing; restarting Quorvane installs it again.";
}

} // namespace quorvane::setup
