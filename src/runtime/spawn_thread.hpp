#pragma once
#include <functional>

namespace quorvane::runtime {

/// Runs `launch` on the one thread that starts every child, and waits for it; what it throws
/// is thrown here. The parent-death signal that ties a child to the program fires when the
/// thread that started the child ends, not the program: so no child is started on a thread
/// that may end first. The thread lives as long as the program and never runs a signal
/// handler.
void on_spawn_thread(const std::function<void()>& launch);

} // namespace quorvane::runtime
