#include "runtime/spawn_thread.hpp"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <exception>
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

  // The hand-over is a mutex and condition variables rather than a future: libstdc++ waits
  // for a future inside the library, where ThreadSanitizer cannot see it.
  void run(const std::function<void()>& launch) {
    Job job{&launch, false, nullptr};
    std::unique_lock lock(mutex_);
    queue_.push_back(&job);
    wake_.notify_one();
    done_.wait(lock, [&] { return job.done; });
    if (job.failure)
      std::rethrow_exception(job.failure);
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

  struct Job {
    const std::function<void()>* launch;
    bool done = false;
    std::exception_ptr failure;
  };

  [[noreturn]] void serve() {
    ::pthread_setname_np(::pthread_self(), "spawn");
    for (;;) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      lock.unlock();
      // The caller reads the job only once it is done.
      try {
        (*job->launch)();
      } catch (...) {
        job->failure = std::current_exception();
      }
      lock.lock();
      job->done = true;
      // The caller may return, and its job go, as soon as the lock is let go.
      lock.unlock();
      done_.notify_all();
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
  std::condition_variable done_;
  std::deque<Job*> queue_;
};

} // namespace

void on_spawn_thread(const std::function<void()>& launch) {
  SpawnThread::get().run(launch);
}

} // namespace quorvane::runtime
