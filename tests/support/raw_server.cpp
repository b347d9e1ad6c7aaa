#include "support/raw_server.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvane::testing {

RawServer::RawServer(std::string reply, bool hold) : reply_(std::move(reply)), hold_(hold) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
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
      if (client < 0 || stop_) {
        if (client >= 0)
          ::close(client);
        break;
      }
      char buffer[4096];
      (void)!::read(client, buffer, sizeof buffer);
      (void)!::write(client, reply_.data(), reply_.size());
      if (hold_) {
        std::lock_guard lock(mutex_);
        held_.push_back(client);
        continue;
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  });
}

RawServer::~RawServer() {
  stop_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  thread_.join();
  ::close(fd_);
  for (int client : held_) {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }
}

std::string RawServer::url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

} // namespace quorvane::testing
