#pragma once
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "support/fixtures.hpp"
#include "support/run_task.hpp"
#include "support/stand_in_opener.hpp"
#include "support/test_server.hpp"

namespace quorvane::testing {

/// The release folder on a test server.
inline std::string release_base_of(const TestServer& server) {
  return server.url() + "/quorvane/releases";
}

/// A release base on a loopback port where no server listens any more.
inline std::string closed_release_base() {
  // A port bound but never listened on, then released.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/quorvane/releases";
}

/// Waits for one answer from the server: its stop() is lost until the accept loop runs, so a
/// test that sent no request of its own calls this before the server goes.
inline void await_first_answer(const TestServer& server) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET /ready HTTP/1.0\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) > 0) {
      char buffer[256];
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
    }
  }
  ::close(fd);
}

/// A plain answer with its length announced.
inline TestServer::Reply reply(std::string body, int status = 200) {
  TestServer::Reply answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

/// Serves `json_text` as the release manifest of the test server.
inline void serve_manifest(TestServer& server, std::string json_text) {
  TestServer::Reply answer = reply(std::move(json_text));
  answer.content_type = "application/json";
  server.set("/quorvane/releases/latest.json", answer);
}

/// A body sent in pieces without a length.
inline TestServer::Reply without_length(std::string body) {
  TestServer::Reply answer = reply(std::move(body));
  answer.chunked = true;
  answer.piece_size = 20000;
  answer.piece_pause = std::chrono::milliseconds(30);
  return answer;
}

/// A gzip-encoded body: the announced length is the encoded size, shorter than the body.
inline TestServer::Reply gzip_encoded(const std::string& body) {
  TestServer::Reply answer = reply(gzip_bytes(body));
  answer.headers = {{"Content-Encoding", "gzip"}};
  return answer;
}

/// A body that announces 1000 bytes more than it sends, then closes the connection.
inline TestServer::Reply broken_off(std::string body) {
  TestServer::Reply answer = reply(std::move(body));
  answer.declared_length = answer.body.size() + 1000;
  return answer;
}

} // namespace quorvane::testing
