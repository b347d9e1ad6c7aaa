#pragma once
#include <boost/process/v2/posix/default_launcher.hpp>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace quorvane::runtime {

/// A Boost.Process launcher that starts a child the way posix_spawn does: clone with
/// CLONE_VM | CLONE_VFORK on a small stack of its own, so the child shares the program's
/// memory until it execs and the calling thread waits only for that.
///
/// Boost's default launcher forks. A fork copies the program's page tables while it holds the
/// memory map's lock and, in glibc, every malloc arena's lock; with WebKit in the process and
/// up to 32 probes starting at once, the main thread's allocations and page faults waited
/// behind those forks, and the window stopped answering while files were probed.
///
/// Between clone and exec the child runs on the program's memory: the on_exec_setup hooks of
/// the initializers run there and may only make async-signal-safe calls (dup2, prctl,
/// getppid, _exit). The child execs with `child_mask` and default handlers: given the mask of
/// the thread that asked for the child, that is as after a fork of that thread.
struct SpawnLauncher : boost::process::v2::posix::default_launcher {
  /// The signal mask the child execs with; empty unless set.
  sigset_t child_mask = [] {
    sigset_t none;
    ::sigemptyset(&none);
    return none;
  }();

  // Boost's own path type: argv[0] points into it, so a converted copy would be gone by the
  // time the child execs.
  using Path = boost::process::v2::filesystem::path;

  template <class Executor, class Args, class... Inits>
  auto operator()(Executor exec, const Path& executable, Args&& args, Inits&&... inits)
      -> boost::process::v2::basic_process<Executor> {
    boost::process::v2::error_code ec;
    auto process = (*this)(std::move(exec), ec, executable, std::forward<Args>(args),
                           std::forward<Inits>(inits)...);
    if (ec)
      boost::asio::detail::throw_error(ec, "spawn_launcher");
    return process;
  }

  template <class Executor, class Args, class... Inits>
  auto operator()(Executor exec, boost::process::v2::error_code& ec, const Path& executable,
                  Args&& args, Inits&&... inits) -> boost::process::v2::basic_process<Executor> {
    namespace hooks = boost::process::v2::posix::detail;
    using Process = boost::process::v2::basic_process<Executor>;
    auto argv = this->build_argv_(executable, std::forward<Args>(args));
    ec = hooks::on_setup(*this, executable, argv, inits...);
    if (ec) {
      hooks::on_error(*this, executable, argv, ec, inits...);
      return Process(exec);
    }

    // The child closes every other descriptor; it only reads the list.
    std::sort(fd_whitelist.begin(), fd_whitelist.end());
    // Written by the child, read once the clone has returned: the child has exec'd or ended.
    boost::process::v2::error_code setup_error;
    int exec_errno = 0;
    sigset_t all, caller;
    ::sigfillset(&all);
    // No handler of the program may run in the child while it shares the memory.
    ::pthread_sigmask(SIG_BLOCK, &all, &caller);
    const LibcCalls& libc = libc_calls();
    auto child = [&]() -> int {
      default_handlers();
      setup_error = hooks::on_exec_setup(*this, executable, argv, inits...);
      if (!setup_error)
        hooks::close_all(fd_whitelist, setup_error);
      if (!setup_error) {
        ::pthread_sigmask(SIG_SETMASK, &child_mask, nullptr);
        ::execve(executable.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(env));
        exec_errno = errno;
      }
      libc.exit(127);
      return 127;
    };
    alignas(64) std::array<char, 64 * 1024> stack;
    pid = libc.clone(&run<decltype(child)>, stack.data() + stack.size(),
                     CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    const int clone_errno = errno;
    ::pthread_sigmask(SIG_SETMASK, &caller, nullptr);

    if (pid == -1)
      ec.assign(clone_errno, boost::system::system_category());
    else if (setup_error)
      ec = setup_error;
    else if (exec_errno != 0)
      ec.assign(exec_errno, boost::system::system_category());
    if (ec) {
      if (pid != -1)
        ::waitpid(pid, nullptr, 0);
      hooks::on_error(*this, executable, argv, ec, inits...);
      return Process(exec);
    }
    Process process(exec, pid);
    hooks::on_success(*this, executable, argv, ec, inits...);
    return process;
  }

private:
  template <class Child> static int run(void* child) { return (*static_cast<Child*>(child))(); }

  // ThreadSanitizer takes every clone for a fork and does its fork bookkeeping in the child,
  // and its _exit sums up the run: in a child that shares the program's memory both land in
  // the program's own record, and it checks nothing after the first child. Its builds call
  // the C library's own clone and _exit, past its interceptors.
  struct LibcCalls {
    int (*clone)(int (*)(void*), void*, int, void*, ...) = &::clone;
    void (*exit)(int) = &::_exit;
  };
  static const LibcCalls& libc_calls() {
    static const LibcCalls calls = [] {
      LibcCalls found;
#if defined(__SANITIZE_THREAD__)
      if (void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        if (void* clone = ::dlsym(libc, "clone"))
          found.clone = reinterpret_cast<decltype(found.clone)>(clone);
        if (void* exit = ::dlsym(libc, "_exit"))
          found.exit = reinterpret_cast<decltype(found.exit)>(exit);
      }
#endif
      return found;
    }();
    return calls;
  }

  // The handler table is the child's own (no CLONE_SIGHAND), so this leaves the program's alone.
  static void default_handlers() {
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0)
        continue;
      if (current.sa_handler == SIG_DFL || current.sa_handler == SIG_IGN)
        continue;
      struct sigaction reset {};
      reset.sa_handler = SIG_DFL;
      ::sigemptyset(&reset.sa_mask);
      ::sigaction(signal, &reset, nullptr);
    }
  }
};

} // namespace quorvane::runtime
