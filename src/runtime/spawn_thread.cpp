#include "runtime/spawn_thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace quorvane::runtime {

namespace {

class SpawnThread {
public:
  // Never destroyed: children started late in the program's end still need their thread. A
  // process forked from this one (as tests do) has no such thread and makes its own.
  static SpawnThread& get() {
    static const bool registered = [] {
      ::pthread_atfork([] { making().lock(); }, [] { making().unlock(); },
                       [] {
                         making().unlock();
                         current() = nullptr;
                       });
      return true;
    }();
    (void)registered;
    std::lock_guard lock(making());
    if (!current())
      current() = new SpawnThread;
    return *current();
  }

  void run(const std::function<void()>& launch) {
    std::packaged_task<void()> task(launch);
    auto done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    done.get();
  }

private:
  SpawnThread() {
    // The thread takes the mask it is made with: all signals blocked, so that the program's
    // handlers run elsewhere. Each child gets its caller's mask from the launcher.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread([this] { serve(); }).detach();
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  [[noreturn]] void serve() {
    ::pthread_setname_np(::pthread_self(), "spawn");
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      std::packaged_task<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
    }
  }

  static std::mutex& making() {
    static std::mutex mutex;
    return mutex;
  }
  static SpawnThread*& current() {
    static SpawnThread* thread = nullptr;
    return thread;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> queue_;
};

} // namespace

void on_spawn_thread(const std::function<void()>& launch) {
  SpawnThread::get().run(launch);
}

} // namespace quorvane::runtime
