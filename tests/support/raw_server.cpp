/*
 * Listens on a loopback port that the kernel picks. A background thread takes connections one at a
 * time: it reads once, writes the fixed reply, counts the connection under the mutex, and then
 * either closes the socket or keeps it. wait_answered sleeps on the condition variable, which is
 * notified after each count. wait_held_closed polls the kept sockets until their peers close them.
 * The destructor sets stop_ and shuts down the listening socket to wake accept, joins the thread,
 * and only then closes the kept sockets.
 */
#include "support/raw_server.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace quorvane::testing {

RawServer::RawServer(std::string reply, bool hold) : reply_(std::move(reply)), hold_(hold) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0 so the kernel chooses one, and getsockname reads the choice back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::listen(fd_, 8) != 0)
    throw std::runtime_error("raw server: cannot listen on a loopback port");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      // stop_ is checked after accept returns, so a connection that arrives during shutdown is
      // closed without a reply.
      if (client < 0 || stop_) {
        if (client >= 0)
          ::close(client);
        break;
      }
      char buffer[4096];
      (void)!::read(client, buffer, sizeof buffer);
      (void)!::write(client, reply_.data(), reply_.size());
      {
        std::lock_guard lock(mutex_);
        // The count is raised under the lock before the notify, so a woken waiter always sees it.
        ++answered_;
        if (hold_)
          held_.push_back(client);
      }
      answered_changed_.notify_all();
      if (hold_)
        continue;
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  });
}

bool RawServer::wait_answered(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wakeups; the result is false if `count` is not reached
  // within `limit`.
  return answered_changed_.wait_for(lock, limit, [&] { return answered_ >= count; });
}

bool RawServer::wait_held_closed(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<pollfd> open;
  {
    std::lock_guard lock(mutex_);
    // Only connections held at the time of the call are watched.
    for (int client : held_)
      open.push_back({client, POLLIN, 0});
  }
  while (!open.empty()) {
    // The time left is recomputed on each round, so repeated wakeups cannot stretch the overall
    // limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    if (::poll(open.data(), open.size(), static_cast<int>(left.count())) < 0 && errno != EINTR)
      return false;
    // What the client still sends is read and dropped; its end reads as nothing.
    std::erase_if(open, [](const pollfd& p) {
      if (p.revents == 0)
        return false;
      char buffer[4096];
      const auto got = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      // A result of 0 means the peer has closed. Any error other than EAGAIN or EINTR also drops
      // the socket, while EAGAIN keeps watching it.
      return got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
    });
    for (auto& p : open)
      p.revents = 0;
  }
  return true;
}

RawServer::~RawServer() {
  stop_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
  // The thread has been joined, so nothing else touches held_ at this point.
  for (int client : held_) {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace quorvane::testing
