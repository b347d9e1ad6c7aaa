#include "shell/invocation.hpp"

namespace quorvane::shell {

Responder::Responder(std::function<void(bool, std::string)> deliver)
    : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(const OrderedJson& value) const {
  resolve_text(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
}

void Responder::resolve_text(std::string json_text) const {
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
