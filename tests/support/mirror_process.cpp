/*
 * Starts the built dist-mirror program as a child whose standard output goes into a pipe, then
 * blocks until the child prints its first full line and takes the URL from that line. After that
 * line the pipe is made non-blocking, so output() returns only what has already arrived. The
 * destructor sends SIGTERM, reaps the child and then closes the pipe.
 */
#include "support/mirror_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace quorvane::testing {

std::filesystem::path mirror_program() {
  return std::filesystem::path(QUORVANE_BINARY_DIR) / "tools" / "dist-mirror" / "dist-mirror";
}

MirrorProcess::MirrorProcess(const std::filesystem::path& data_dir, std::vector<std::string> args) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the child. The only exception is the write end that the
  // file action duplicates onto its standard output, because dup2 clears close-on-exec on the new
  // descriptor.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  const std::string program = mirror_program().string();
  const std::string data = data_dir.string();
  // For data folder "/tmp/d" and args {"--x"}, the child's argv becomes: dist-mirror --port 0
  // --data /tmp/d --x.
  args.insert(args.begin(), {program, "--port", "0", "--data", data});
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  out_fd_ = pipe_fds[0];
  if (spawned != 0)
    throw std::runtime_error("cannot start " + program);

  // Packing the programs takes a moment; the ready line follows.
  std::string line;
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    // Each byte gets its own wait of up to 60 s.
    if (::poll(&p, 1, 60000) <= 0)
      throw std::runtime_error("dist-mirror did not get ready");
    char c = 0;
    if (::read(out_fd_, &c, 1) != 1)
      throw std::runtime_error("dist-mirror ended before it was ready");
    if (c == '\n')
      break;
    line += c;
  }
  ready_line_ = line;
  const auto start = line.find("http://");
  if (start == std::string::npos)
    throw std::runtime_error("unexpected ready line: " + line);
  url_ = line.substr(start, line.find(' ', start) - start);
  ::fcntl(out_fd_, F_SETFL, ::fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
}

MirrorProcess::~MirrorProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0)
    ::close(out_fd_);
}

std::string MirrorProcess::output() {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Because the descriptor is non-blocking, read returns -1 when nothing more is waiting and 0
    // once the child has ended; either ends the loop.
    const ssize_t n = ::read(out_fd_, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

} // namespace quorvane::testing
