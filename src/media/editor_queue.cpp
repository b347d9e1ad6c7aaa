/*
 * A turn is taken by sending into a channel that holds one message, and it is given back when the
 * Turn is destroyed and receives that message.
 */
#include "media/editor_queue.hpp"

#include <boost/asio/use_awaitable.hpp>

namespace quorvane::media {

EditorQueue::EditorQueue(runtime::asio::any_io_executor executor) : slot_(executor, 1) {}

EditorQueue::Turn::~Turn() {
  // A moved-from Turn has a null queue, so only the Turn that still holds the slot frees it.
  if (queue_)
    queue_->slot_.try_receive([](boost::system::error_code) {});
}

runtime::Task<EditorQueue::Turn> EditorQueue::wait_turn() {
  co_await slot_.async_send(boost::system::error_code{}, runtime::asio::use_awaitable);
  co_return Turn(shared_from_this());
}

} // namespace quorvane::media
