#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>

#include <memory>

#include "runtime/runtime.hpp"

namespace quorvane::media {

/// Lets requests that work on the same files run one at a time, in the order they asked,
/// without holding a thread while they wait.
class EditorQueue : public std::enable_shared_from_this<EditorQueue> {
public:
  explicit EditorQueue(runtime::asio::any_io_executor executor);

  /// Holding it is having the files to oneself; dropping it lets the next request in.
  class Turn {
  public:
    explicit Turn(std::shared_ptr<EditorQueue> queue) : queue_(std::move(queue)) {}
    Turn(Turn&&) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    ~Turn();

  private:
    std::shared_ptr<EditorQueue> queue_;
  };

  /// Waits, first come first served, until no other request holds a turn.
  runtime::Task<Turn> wait_turn();

private:
  // A channel with room for one message is a semaphore: sending takes the files and
  // waiting senders queue in order; receiving gives them back.
  runtime::asio::experimental::concurrent_channel<void(boost::system::error_code)> slot_;
};

} // namespace quorvane::media
