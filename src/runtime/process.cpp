#include "runtime/process.hpp"
#include "runtime/spawn_launcher.hpp"
#include "runtime/spawn_thread.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace quorvane::runtime {

namespace bp = boost::process::v2;

namespace {

std::uint32_t exit_code_of(int native_status) {
  if (WIFEXITED(native_status))
    return static_cast<std::uint32_t>(WEXITSTATUS(native_status));
  if (WIFSIGNALED(native_status))
    return 128u + static_cast<std::uint32_t>(WTERMSIG(native_status));
  return static_cast<std::uint32_t>(native_status);
}

// Names set by set_own_variable: written before other threads start, read after.
std::vector<std::string>& own_variables() {
  static std::vector<std::string> names;
  return names;
}

// Hands the launcher this process's environment less the variables set for it alone. The
// entries point into environ, which nothing changes while a child starts.
struct ChildEnvironment {
  std::vector<const char*> entries;

  ChildEnvironment() {
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view text = *entry;
      const std::string_view name = text.substr(0, text.find('='));
      if (std::ranges::find(own_variables(), name) == own_variables().end())
        entries.push_back(*entry);
    }
    entries.push_back(nullptr);
  }

  template <class Launcher, class Path>
  boost::system::error_code on_setup(Launcher& launcher, const Path&, const char* const*) {
    launcher.env = entries.data();
    return {};
  }
};

// Ties the child to the program: the kernel kills it when the thread that forked it ends, so a
// child never outlives the program, however the program ends (a crash or SIGKILL included).
// Every spawn runs on the spawn thread, which lives as long as the program. A parent that died
// between the fork and the prctl is seen as a changed parent id; the child then ends at once
// instead of running on as an orphan.
struct TiedToProgram {
  pid_t parent = ::getpid();

  template <class Launcher, class Path>
  boost::system::error_code on_exec_setup(Launcher&, const Path&, const char* const*&) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
      ::_exit(127);
    return {};
  }
};

// The scheduling priority of a background child, as `nice 10` sets it: the window's
// processes get most of a busy processor before it.
struct LowPriority {
  template <class Launcher, class Path>
  boost::system::error_code on_exec_setup(Launcher&, const Path&, const char* const*&) {
    // A plain system call, safe between clone and exec; a refusal leaves the child as it is.
    ::setpriority(PRIO_PROCESS, 0, 10);
    return {};
  }
};

} // namespace

void set_own_variable(const std::string& name, const std::string& value) {
  if (std::getenv(name.c_str()))
    return;
  if (::setenv(name.c_str(), value.c_str(), 0) == 0)
    own_variables().push_back(name);
}

struct ChildProcess::State {
  std::optional<asio::readable_pipe> out;
  std::optional<asio::readable_pipe> err;
  std::optional<bp::process> process;
  bool reaped = false;
  int status = 0; ///< as waitpid gave it, once reaped
};

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;

ChildProcess::~ChildProcess() {
  // The process outlives its handle: a job that ends does not end its child.
  if (state_ && state_->process)
    state_->process->detach();
}

Result<ChildProcess> ChildProcess::spawn(asio::any_io_executor executor,
                                         const std::filesystem::path& program,
                                         const std::vector<std::string>& args,
                                         const SpawnOptions& options) {
  return spawn_child(std::move(executor), program, args, options, true);
}

Result<ChildProcess> ChildProcess::spawn_child(asio::any_io_executor executor,
                                               const std::filesystem::path& program,
                                               const std::vector<std::string>& args,
                                               const SpawnOptions& options, bool tied) {
  auto state = std::make_unique<State>();
  // The child's ends are opened close-on-exec; the launcher's dup2 onto 0, 1 and 2 gives the
  // child copies without that flag, and no other child ever inherits them.
  std::vector<int> to_close;
  auto close_all = [&] {
    for (int fd : to_close)
      ::close(fd);
  };
  auto null_device = [&](int flags) -> Result<int> {
    const int fd = ::open("/dev/null", flags | O_CLOEXEC);
    if (fd < 0)
      return fail(std::strerror(errno));
    to_close.push_back(fd);
    return fd;
  };
  auto output = [&](Stdio mode, int inherited,
                    std::optional<asio::readable_pipe>& pipe) -> Result<int> {
    if (mode == Stdio::inherit)
      return inherited;
    if (mode == Stdio::null)
      return null_device(O_WRONLY);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return fail(std::strerror(errno));
    pipe.emplace(executor, ends[0]);
    to_close.push_back(ends[1]);
    return ends[1];
  };
  auto in = options.in == Stdio::null ? null_device(O_RDONLY) : Result<int>(STDIN_FILENO);
  auto out = output(options.out, STDOUT_FILENO, state->out);
  auto err = output(options.err, STDERR_FILENO, state->err);
  if (!out || !err || !in) {
    close_all();
    return fail(!out ? out.error() : !err ? err.error() : in.error());
  }
  // The child starts with the mask of the thread that asks for it, as after its fork.
  sigset_t caller_mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &caller_mask);
  auto launch_child = [&] {
    // Not const: the launcher skips an initializer it cannot call.
    bp::process_stdio stdio{*in, *out, *err};
    TiedToProgram tie;
    SpawnLauncher launch;
    launch.child_mask = caller_mask;
    const bool own_environment = !own_variables().empty();
    if (options.background)
      state->process.emplace(
          launch(executor, program.native(), args, stdio, ChildEnvironment{}, tie, LowPriority{}));
    else if (tied && own_environment)
      state->process.emplace(
          launch(executor, program.native(), args, stdio, ChildEnvironment{}, tie));
    else if (tied)
      state->process.emplace(launch(executor, program.native(), args, stdio, tie));
    else if (own_environment)
      state->process.emplace(launch(executor, program.native(), args, stdio, ChildEnvironment{}));
    else
      state->process.emplace(launch(executor, program.native(), args, stdio));
  };
  try {
    on_spawn_thread(launch_child);
  } catch (const boost::system::system_error& e) {
    close_all();
    return fail(e.code().message());
  } catch (const std::exception& e) {
    close_all();
    return fail(e.what());
  }
  close_all();
  return ChildProcess(std::move(state));
}

std::optional<asio::readable_pipe>& ChildProcess::stdout_pipe() {
  return state_->out;
}
std::optional<asio::readable_pipe>& ChildProcess::stderr_pipe() {
  return state_->err;
}

// Polled rather than woken by the process descriptor: epoll keeps the registration of a
// descriptor the program closed while a child being started still held a copy, and a wake-up
// meant for it can reach the next descriptor that takes its place; Boost's wait then blocks its
// thread in waitpid until that other child ends, and with it every limit on its strand.
Task<Result<std::uint32_t>> ChildProcess::wait() {
  using namespace std::chrono_literals;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  std::chrono::milliseconds pause = 1ms;
  const pid_t pid = state_->process->id();
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) {
      state_->reaped = true;
      state_->status = status;
      co_return exit_code_of(status);
    }
    if (ended == -1 && errno != EINTR)
      co_return fail(std::strerror(errno));
    timer.expires_after(pause);
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // Quick children are seen at once, long ones a hundred times a second.
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

int ChildProcess::end_signal() const {
  return state_->reaped && WIFSIGNALED(state_->status) ? WTERMSIG(state_->status) : 0;
}

void ChildProcess::terminate() {
  // Once reaped, its id may name another process.
  if (!state_->reaped)
    ::kill(state_->process->id(), SIGKILL);
}

int ChildProcess::pid() const {
  return state_->process->id();
}

namespace {

// End of file is the normal end; any other error is a failed read.
Task<boost::system::error_code> read_to_end(asio::readable_pipe& pipe, std::string& into) {
  auto [ec, n] = co_await asio::async_read(pipe, asio::dynamic_buffer(into),
                                           asio::as_tuple(asio::use_awaitable));
  (void)n;
  co_return ec == asio::error::eof ? boost::system::error_code{} : ec;
}

Task<Result<CapturedOutput>> capture(const std::filesystem::path& program,
                                     const std::vector<std::string>& args, bool background) {
  using namespace asio::experimental::awaitable_operators;
  auto child = ChildProcess::spawn(
      co_await asio::this_coro::executor, program, args,
      {.in = Stdio::null, .out = Stdio::pipe, .err = Stdio::pipe, .background = background});
  if (!child)
    co_return fail(child.error());
  CapturedOutput captured;
  const auto [out_error, err_error] = co_await (read_to_end(*child->stdout_pipe(), captured.out) &&
                                                read_to_end(*child->stderr_pipe(), captured.err));
  auto code = co_await child->wait();
  if (!code)
    co_return fail(code.error());
  if (out_error || err_error)
    co_return fail((out_error ? out_error : err_error).message());
  captured.exit_code = *code;
  captured.signal = child->end_signal();
  co_return captured;
}

} // namespace

Result<CapturedOutput> run_captured_blocking(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             bool background) {
  asio::io_context context;
  Result<CapturedOutput> result = fail("the child process was not run");
  asio::co_spawn(context, capture(program, args, background),
                 [&](std::exception_ptr error, Result<CapturedOutput> value) {
                   if (error) {
                     try {
                       std::rethrow_exception(error);
                     } catch (const std::exception& e) {
                       result = fail(e.what());
                     }
                   } else {
                     result = std::move(value);
                   }
                 });
  context.run();
  return result;
}

Task<Result<CapturedOutput>> run_captured(const std::filesystem::path& program,
                                          const std::vector<std::string>& args) {
  co_return co_await capture(program, args, false);
}

Task<std::expected<std::uint32_t, RunError>> run_quiet(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args) {
  auto child = ChildProcess::spawn(co_await asio::this_coro::executor, program, args,
                                   {.in = Stdio::null, .out = Stdio::null, .err = Stdio::null});
  if (!child)
    co_return std::unexpected(RunError{false, child.error()});
  auto code = co_await child->wait();
  if (!code)
    co_return std::unexpected(RunError{true, code.error()});
  co_return *code;
}

std::string signal_text(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return "signal " + std::to_string(signal) + (name ? std::string(", SIG") + name : "");
}

bool crash_signal(int signal) {
  switch (signal) {
  case SIGSEGV:
  case SIGBUS:
  case SIGILL:
  case SIGFPE:
  case SIGABRT:
  case SIGSYS:
  case SIGTRAP:
    return true;
  default:
    return false;
  }
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  if (name.find('/') != std::string_view::npos)
    return std::filesystem::path(name);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty entry means the current folder.
    const std::filesystem::path candidate =
        std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos)
      return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

Result<DetachedAnswer> spawn_detached(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      std::chrono::milliseconds wait) {
  asio::io_context context;
  // Not tied: what the user asked to open (a page in the browser, a folder, the installer of
  // an update) is the user's own program and must go on when this one quits.
  auto child =
      ChildProcess::spawn_child(context.get_executor(), program, args, {.hidden = false}, false);
  if (!child)
    return fail(child.error());
  // A small reaper keeps the child from lingering as a zombie and tells the wait how it ended;
  // it shares only this record, so it may outlive everything else.
  struct Reaped {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<int> status;
  };
  auto reaped = std::make_shared<Reaped>();
  std::thread([pid = child->pid(), reaped] {
    int status = 0;
    pid_t waited = 0;
    do
      waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    std::lock_guard lock(reaped->mutex);
    reaped->done = true;
    if (waited == pid)
      reaped->status = status;
    reaped->ended.notify_all();
  }).detach();
  std::unique_lock lock(reaped->mutex);
  // A child whose end cannot be heard is taken as one that goes on by itself.
  if (!reaped->ended.wait_for(lock, wait, [&] { return reaped->done; }) || !reaped->status)
    return DetachedAnswer{.running = true};
  const int status = *reaped->status;
  return DetachedAnswer{.running = false,
                        .exit_code = exit_code_of(status),
                        .signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

} // namespace quorvane::runtime
