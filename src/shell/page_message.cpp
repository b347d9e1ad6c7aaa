#include "shell/page_message.hpp"

#include <fmt/format.h>

#include <charconv>

#include "runtime/bounded_json.hpp"

namespace quorvane::shell {

namespace {

// The bridge writes the id first (`{"id":12,`), so a message whose text cannot be read as a
// whole, a string the page could not spell as JSON or a value nested too deep, can still be
// answered.
std::optional<std::uint64_t> leading_id(std::string_view text) {
  constexpr std::string_view start = R"({"id":)";
  if (!text.starts_with(start))
    return std::nullopt;
  text.remove_prefix(start.size());
  std::uint64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
      (*end != ',' && *end != '}'))
    return std::nullopt;
  return id;
}

} // namespace

std::expected<PageCall, UnreadableMessage> read_page_message(std::string_view text) {
  auto message = runtime::parse_bounded_json<Json>(text);
  if (!message)
    return std::unexpected(UnreadableMessage{
        leading_id(text), fmt::format("the call could not be read: {}", message.error())});
  std::optional<std::uint64_t> id;
  if (message->is_object())
    if (auto found = message->find("id"); found != message->end() && found->is_number_unsigned())
      id = found->get<std::uint64_t>();
  if (!id)
    return std::unexpected(UnreadableMessage{std::nullopt, "the call has no id"});
  auto command = message->find("cmd");
  if (command == message->end() || !command->is_string())
    return std::unexpected(UnreadableMessage{id, "the call names no command"});
  PageCall call{*id, command->get<std::string>(), Json::object()};
  if (auto args = message->find("args"); args != message->end())
    call.args = std::move(*args);
  return call;
}

} // namespace quorvane::shell
