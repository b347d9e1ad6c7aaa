#include "runtime/process.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/process/v2/stdio.hpp>

#include <sys/wait.h>

#include <thread>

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

bp::detail::process_input_binding input_binding(Stdio mode) {
  if (mode == Stdio::null)
    return nullptr;
  return {};
}

} // namespace

struct ChildProcess::State {
  std::optional<asio::readable_pipe> out;
  std::optional<asio::readable_pipe> err;
  std::optional<bp::process> process;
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
  auto state = std::make_unique<State>();
  if (options.out == Stdio::pipe)
    state->out.emplace(executor);
  if (options.err == Stdio::pipe)
    state->err.emplace(executor);

  bp::process_stdio stdio{input_binding(options.in), {}, {}};
  if (options.out == Stdio::pipe)
    stdio.out = bp::detail::process_output_binding(*state->out);
  else if (options.out == Stdio::null)
    stdio.out = nullptr;
  if (options.err == Stdio::pipe)
    stdio.err = bp::detail::process_error_binding(*state->err);
  else if (options.err == Stdio::null)
    stdio.err = nullptr;

  try {
    state->process.emplace(executor, program.native(), args, std::move(stdio));
  } catch (const boost::system::system_error& e) {
    return fail(e.code().message());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return ChildProcess(std::move(state));
}

std::optional<asio::readable_pipe>& ChildProcess::stdout_pipe() {
  return state_->out;
}
std::optional<asio::readable_pipe>& ChildProcess::stderr_pipe() {
  return state_->err;
}

Task<Result<std::uint32_t>> ChildProcess::wait() {
  auto [ec, code] = co_await state_->process->async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec)
    co_return fail(ec.message());
  (void)code;
  co_return exit_code_of(state_->process->native_exit_code());
}

void ChildProcess::terminate() {
  boost::system::error_code ec;
  state_->process->terminate(ec);
}

int ChildProcess::pid() const {
  return state_->process->id();
}

namespace {

Task<void> read_to_end(asio::readable_pipe& pipe, std::string& into) {
  auto [ec, n] = co_await asio::async_read(pipe, asio::dynamic_buffer(into),
                                           asio::as_tuple(asio::use_awaitable));
  (void)ec; // end of file is the normal end
  (void)n;
}

Task<Result<CapturedOutput>> capture(const std::filesystem::path& program,
                                     const std::vector<std::string>& args) {
  using namespace asio::experimental::awaitable_operators;
  auto child = ChildProcess::spawn(co_await asio::this_coro::executor, program, args,
                                   {.in = Stdio::null, .out = Stdio::pipe, .err = Stdio::pipe});
  if (!child)
    co_return fail(child.error());
  CapturedOutput captured;
  co_await (read_to_end(*child->stdout_pipe(), captured.out) &&
            read_to_end(*child->stderr_pipe(), captured.err));
  auto code = co_await child->wait();
  if (!code)
    co_return fail(code.error());
  captured.exit_code = *code;
  co_return captured;
}

} // namespace

Result<CapturedOutput> run_captured_blocking(const std::filesystem::path& program,
                                             const std::vector<std::string>& args) {
  asio::io_context context;
  Result<CapturedOutput> result = fail("the child process was not run");
  asio::co_spawn(context, capture(program, args),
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
  co_return co_await capture(program, args);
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

Result<void> spawn_detached(const std::filesystem::path& program,
                            const std::vector<std::string>& args) {
  asio::io_context context;
  auto child = ChildProcess::spawn(context.get_executor(), program, args, {.hidden = false});
  if (!child)
    return fail(child.error());
  // Nobody waits for the child; a small reaper keeps it from lingering as a zombie.
  std::thread([pid = child->pid()] { ::waitpid(pid, nullptr, 0); }).detach();
  return {};
}

} // namespace quorvane::runtime
