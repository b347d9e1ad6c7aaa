#include "media/tool_limit.hpp"

namespace quorvane::media {

std::shared_ptr<ToolLimit> tool_limit(shell::App& app) {
  if (auto limit = app.state<ToolLimit>())
    return limit;
  // Two first users may race here; manage keeps the first and drops the other.
  app.manage(std::make_shared<ToolLimit>());
  return app.state<ToolLimit>();
}

} // namespace quorvane::media
