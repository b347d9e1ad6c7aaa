#pragma once
#include <boost/asio/append.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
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
/// the order they asked, those of the first rank before those of the second. Waiters may
/// belong to a named batch: they wait behind every waiter without one, and a batch nobody
/// waits for any more can be dropped as a whole.
class JobLimit {
public:
  enum class Rank { first, second };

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

  /// Resumes the caller on its own executor once a slot is its, behind the waiters of its
  /// rank and of earlier ranks, before any batch's waiter.
  Task<Slot> acquire(Rank rank = Rank::first) {
    // Named: g++ 12 cannot take a temporary text into a co_await expression.
    const std::string none;
    auto slot = co_await wait_in(none, rank);
    co_return std::move(*slot);
  }

  /// As acquire, behind every waiter without a batch; nothing when `batch` is dropped before
  /// a slot is its (or was dropped already). An empty name is no batch, of the first rank.
  Task<std::optional<Slot>> acquire_in(std::string batch) {
    co_return co_await wait_in(std::move(batch), Rank::first);
  }

  /// Lets every waiter of `batch` go without a slot, now and later.
  void drop(const std::string& batch) {
    if (batch.empty())
      return;
    std::deque<Waiter> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped_.insert(batch);
      auto& batched = lines_[batched_line];
      for (auto it = batched.begin(); it != batched.end();) {
        if (it->batch == batch) {
          dropped.push_back(std::move(*it));
          it = batched.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& waiter : dropped)
      waiter.resume(false);
  }

  /// Whether `batch` was dropped: its holders still running are no longer wanted.
  bool dropped(const std::string& batch) {
    std::lock_guard lock(mutex_);
    return !batch.empty() && dropped_.contains(batch);
  }

  std::size_t limit() const { return limit_; }

private:
  struct Waiter {
    std::string batch;
    std::move_only_function<void(bool)> resume;
  };

  static constexpr std::size_t batched_line = 2;

  Task<std::optional<Slot>> wait_in(std::string batch, Rank rank) {
    // A pointer into this frame: g++ 12 copies what a co_await expression takes bytewise,
    // which a captured text does not survive.
    const std::string* name = &batch;
    const std::size_t line = name->empty() ? static_cast<std::size_t>(rank) : batched_line;
    auto initiation = [this, name, line](auto handler) {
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
        lines_[line].push_back(Waiter{*name, std::move(resume)});
      }
    };
    const bool granted = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        std::move(initiation), asio::use_awaitable);
    if (!granted)
      co_return std::nullopt;
    co_return Slot(this);
  }

  void release() {
    std::unique_lock lock(mutex_);
    const auto line = std::ranges::find_if(lines_, [](const auto& l) { return !l.empty(); });
    if (line == lines_.end()) {
      --held_;
      return;
    }
    // The slot passes straight to the first waiter.
    auto next = std::move(line->front());
    line->pop_front();
    lock.unlock();
    next.resume(true);
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::size_t held_ = 0;
  // The first rank, the second, then every batch.
  std::array<std::deque<Waiter>, 3> lines_;
  std::set<std::string, std::less<>> dropped_;
};

} // namespace quorvane::runtime
