#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace quorvane::shell {

/// One call as a page's bridge sends it: `{"id": 1, "cmd": "name", "args": {...}}`.
struct PageCall {
  std::uint64_t id = 0;
  std::string command;
  Json args; ///< an empty object when the message has none
};

/// A message that is no call the shell can run: the error the page is answered with, when
/// the call's id could be found to answer it.
struct UnreadableMessage {
  std::optional<std::uint64_t> id;
  std::string error;
};

/// Reads a message a page posted. Its JSON nests no deeper than outside JSON may. When the
/// text cannot be read as a whole, the id is taken from where the bridge writes it, first.
std::expected<PageCall, UnreadableMessage> read_page_message(std::string_view text);

} // namespace quorvane::shell
