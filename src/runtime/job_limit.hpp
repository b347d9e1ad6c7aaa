#pragma once
#include <boost/asio/append.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "runtime/runtime.hpp"

namespace quorvane::runtime {

/// At most `limit` holders of a slot at a time; the others wait, without blocking a thread, in
/// the order they asked. Waiters may belong to a named batch: they wait behind every waiter
/// without one, and a batch nobody waits for any more can be dropped as a whole.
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

  /// Resumes the caller on its own executor once a slot is its, before any batch's waiter.
  Task<Slot> acquire() {
    const std::string none;
    auto slot = co_await acquire_in(none);
    co_return std::move(*slot);
  }

  /// As acquire, behind every waiter without a batch; nothing when `batch` is dropped before
  /// a slot is its (or was dropped already). An empty name is no batch.
  Task<std::optional<Slot>> acquire_in(std::string batch) {
    // A pointer into this frame: g++ 12 copies what a co_await expression takes bytewise,
    // which a captured text does not survive.
    const std::string* name = &batch;
    auto initiation = [this, name](auto handler) {
      auto resume = [handler = std::move(handler)](bool granted) mutable {
        auto executor = asio::get_associated_executor(handler);
        asio::dispatch(executor, asio::append(std::move(handler), granted));
      };
      std::unique_lock lock(mutex_);
      if (!name->empty() && dropped_.contains(*name)) {
        lock.unlock();
        resume(false);
      } else if (held_ < limit_) {
        ++held_;
        lock.unlock();
        resume(true);
      } else {
        (name->empty() ? first_ : batched_).push_back(Waiter{*name, std::move(resume)});
      }
    };
    const bool granted = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        std::move(initiation), asio::use_awaitable);
    if (!granted)
      co_return std::nullopt;
    co_return Slot(this);
  }

  /// Lets every waiter of `batch` go without a slot, now and later.
  void drop(const std::string& batch) {
    if (batch.empty())
      return;
    std::deque<Waiter> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped_.insert(batch);
      for (auto it = batched_.begin(); it != batched_.end();) {
        if (it->batch == batch) {
          dropped.push_back(std::move(*it));
          it = batched_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& waiter : dropped)
      waiter.resume(false);
  }

  std::size_t limit() const { return limit_; }

private:
  struct Waiter {
    std::string batch;
    std::move_only_function<void(bool)> resume;
  };

  void release() {
    std::unique_lock lock(mutex_);
    auto& line = first_.empty() ? batched_ : first_;
    if (line.empty()) {
      --held_;
      return;
    }
    // The slot passes straight to the first waiter.
    auto next = std::move(line.front());
    line.pop_front();
    lock.unlock();
    next.resume(true);
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::size_t held_ = 0;
  std::deque<Waiter> first_;
  std::deque<Waiter> batched_;
  std::set<std::string, std::less<>> dropped_;
};

} // namespace quorvane::runtime
