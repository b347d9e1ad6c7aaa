#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/readable_pipe.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::runtime {

enum class Stdio { inherit, null, pipe };

struct SpawnOptions {
  Stdio in = Stdio::inherit;
  Stdio out = Stdio::inherit;
  Stdio err = Stdio::inherit;
  /// Start without a console window. Windows needs a creation flag; elsewhere there is none.
  bool hidden = true;
  /// Run at a low scheduling priority: work the user waits for in bulk, such as probing many
  /// files, then leaves the processor to the window first.
  bool background = false;
};

/// How a child started for the user stood at the end of the wait for it.
struct DetachedAnswer {
  bool running = false;        ///< still running; it goes on by itself
  std::uint32_t exit_code = 0; ///< when it ended: its exit code, 128 + the signal number
  int signal = 0;              ///< the signal that ended it, or 0
};

/// One child process, tied to the program: it is killed when the program ends, however it
/// ends. Dropping the handle neither kills nor waits for the process.
class ChildProcess {
public:
  static Result<ChildProcess> spawn(asio::any_io_executor executor,
                                    const std::filesystem::path& program,
                                    const std::vector<std::string>& args,
                                    const SpawnOptions& options);

  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ~ChildProcess();

  /// The parent's end of a piped stream; empty unless that stream was Stdio::pipe.
  std::optional<asio::readable_pipe>& stdout_pipe();
  std::optional<asio::readable_pipe>& stderr_pipe();

  /// Waits for the end of the process and answers its exit code (128 + signal number when a
  /// signal ended it), or the system's description of why waiting failed.
  Task<Result<std::uint32_t>> wait();

  /// The signal that ended the process, or 0 when it exited by itself; valid after `wait`.
  int end_signal() const;

  /// Asks the system to end the process at once; failures are ignored.
  void terminate();

  int pid() const;

private:
  friend Result<DetachedAnswer> spawn_detached(const std::filesystem::path& program,
                                               const std::vector<std::string>& args,
                                               std::chrono::milliseconds wait);
  static Result<ChildProcess> spawn_child(asio::any_io_executor executor,
                                          const std::filesystem::path& program,
                                          const std::vector<std::string>& args,
                                          const SpawnOptions& options, bool tied);
  struct State;
  explicit ChildProcess(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

/// What a finished child wrote, undecoded.
struct CapturedOutput {
  std::uint32_t exit_code = 0;
  int signal = 0; ///< the signal that ended it, or 0
  std::string out;
  std::string err;
};

/// Runs a child with standard input on the null device and both outputs captured in full, and
/// blocks the calling thread until it has ended. `background` as in SpawnOptions.
Result<CapturedOutput> run_captured_blocking(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             bool background = false);

/// As run_captured_blocking, awaited without blocking a thread.
Task<Result<CapturedOutput>> run_captured(const std::filesystem::path& program,
                                          const std::vector<std::string>& args);

/// Runs a child with all three streams on the null device and answers its exit code. The
/// failure text says whether starting or waiting failed (see SpawnOrWaitError).
struct RunError {
  bool started = false; ///< false: the process could not be started
  std::string message;  ///< the system's description
};
Task<std::expected<std::uint32_t, RunError>> run_quiet(const std::filesystem::path& program,
                                                       const std::vector<std::string>& args);

/// "signal 11, SIGSEGV": a signal as the error texts name it.
std::string signal_text(int signal);

/// Whether a process ended by `signal` failed on its own (a crash) rather than being ended by
/// someone else.
bool crash_signal(int signal);

/// The program `name` as a PATH search finds it (a name holding "/" is taken as it is), or
/// nothing. Searched at every call, so a program installed meanwhile is found.
std::optional<std::filesystem::path> find_program(std::string_view name);

/// Sets the environment variable `name` for this process only, unless the environment
/// already names it: children start without it, so a browser or an installer the program
/// opens is not tuned like the program. Call it before the program starts other threads.
void set_own_variable(const std::string& name, const std::string& value);

/// Starts a child with default streams and lets it run on its own, also after the program has
/// ended. Waits up to `wait` for the child to end and answers how it stood then. Blocks for at
/// most `wait`.
Result<DetachedAnswer> spawn_detached(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      std::chrono::milliseconds wait = {});

} // namespace quorvane::runtime
