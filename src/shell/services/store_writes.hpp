#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

#include "shell/app.hpp"

namespace quorvane::shell {

/// The store service's automatic writes on their way: each counts from the change that
/// scheduled it until it has written, or found a newer change to leave the writing to. Tests
/// wait until none is left before they look at what was written.
class StoreWrites {
public:
  std::size_t pending() const { return pending_.load(); }
  void scheduled() { pending_.fetch_add(1); }
  void ended() { pending_.fetch_sub(1); }

private:
  std::atomic<std::size_t> pending_{0};
};

/// The application's count of automatic store writes, made on first use.
std::shared_ptr<StoreWrites> store_writes(App& app);

} // namespace quorvane::shell
