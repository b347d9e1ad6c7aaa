/*
 * Turns values into JSON text for pages and answers each page call through one shared state, so
 * every copy of a Responder delivers at most one answer. page_json first dumps the value as it is.
 * Only when a string is not valid UTF-8 does it copy the value, run each string through
 * runtime::path_to_page, and dump again.
 */
#include "shell/invocation.hpp"

#include "runtime/text.hpp"

namespace quorvane::shell {

namespace {

void mark_paths(OrderedJson& value) {
  if (value.is_string())
    value = runtime::path_to_page(value.get_ref<const std::string&>());
  else if (value.is_structured())
    for (auto& item : value)
      mark_paths(item);
}

} // namespace

std::string page_json(const OrderedJson& value) {
  try {
    return value.dump();
  } catch (const OrderedJson::type_error&) {
    // Only a text that is not UTF-8 fails; the copy is made only then.
    OrderedJson marked = value;
    mark_paths(marked);
    return marked.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  }
}

Responder::Responder(std::function<void(bool, std::string)> deliver)
    : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(const OrderedJson& value) const {
  resolve_text(page_json(value));
}

void Responder::resolve_text(std::string json_text) const {
  // exchange sets the flag and returns its old value. The first resolve, resolve_text or reject
  // from any copy delivers, and every later call from any copy returns here.
  if (state_->answered.exchange(true))
    return;
  state_->deliver(true, std::move(json_text));
}

void Responder::reject(const std::string& message) const {
  if (state_->answered.exchange(true))
    return;
  state_->deliver(false, Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace quorvane::shell
