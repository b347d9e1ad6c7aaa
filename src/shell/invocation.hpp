#pragma once
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorvane::shell {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

/// Answers one page call exactly once; later answers are dropped.
/// `value` as JSON text for a page. A text that is not valid UTF-8 (a path in another
/// encoding) is sent in the form `runtime::path_to_page` gives it, which commands read back.
std::string page_json(const OrderedJson& value);

class Responder {
public:
  /// `deliver(ok, json_text)` hands the answer to the page.
  explicit Responder(std::function<void(bool, std::string)> deliver);

  void resolve(const OrderedJson& value) const;
  void resolve_text(std::string json_text) const;
  void reject(const std::string& message) const;

private:
  struct State {
    std::function<void(bool, std::string)> deliver;
    std::atomic<bool> answered{false};
  };
  std::shared_ptr<State> state_;
};

/// One call from a page: the command name, its argument object, the calling window.
struct Invocation {
  std::string command;
  Json args;
  std::string window;
  Responder responder;
  /// The call's place among all calls, counted from 1 as they arrive (in the page's order);
  /// set by the shell on delivery. Tasks may run in another order; this one does not change.
  std::uint64_t arrival = 0;
};

} // namespace quorvane::shell
