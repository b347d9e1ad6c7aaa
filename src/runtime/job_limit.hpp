#pragma once
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "runtime/runtime.hpp"

namespace quorvane::runtime {

/// At most `limit` holders of a slot at a time; the others wait, without blocking a thread, in
/// the order they asked.
class JobLimit {
public:
  explicit JobLimit(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}
  JobLimit(const JobLimit&) = delete;
  JobLimit& operator=(const JobLimit&) = delete;

  /// Held while it lives; the next waiter gets the slot when it goes.
  class Slot {
  public:
    explicit Slot(JobLimit* owner) : owner_(owner) {}
    Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (owner_)
        owner_->release();
    }

  private:
    JobLimit* owner_;
  };

  /// Resumes the caller on its own executor once a slot is its.
  Task<Slot> acquire() {
    auto initiation = [this](auto handler) {
      auto resume = [handler = std::move(handler)]() mutable {
        auto executor = asio::get_associated_executor(handler);
        asio::dispatch(executor, std::move(handler));
      };
      std::unique_lock lock(mutex_);
      if (held_ < limit_) {
        ++held_;
        lock.unlock();
        resume();
      } else {
        waiting_.push_back(std::move(resume));
      }
    };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(std::move(initiation),
                                                                         asio::use_awaitable);
    co_return Slot(this);
  }

  std::size_t limit() const { return limit_; }

private:
  void release() {
    std::unique_lock lock(mutex_);
    if (waiting_.empty()) {
      --held_;
      return;
    }
    // The slot passes straight to the first waiter.
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    next();
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::size_t held_ = 0;
  std::deque<std::move_only_function<void()>> waiting_;
};

} // namespace quorvane::runtime
