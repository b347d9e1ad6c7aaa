#include "shell/services/store_writes.hpp"

namespace quorvane::shell {

std::shared_ptr<StoreWrites> store_writes(App& app) {
  if (auto writes = app.state<StoreWrites>())
    return writes;
  // Two first users may race here; manage keeps the first and drops the other.
  app.manage(std::make_shared<StoreWrites>());
  return app.state<StoreWrites>();
}

} // namespace quorvane::shell
