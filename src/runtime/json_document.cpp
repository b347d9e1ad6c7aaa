#include "runtime/json_document.hpp"

#include <utility>

namespace quorvane::runtime {

namespace {

using Json = nlohmann::json;

std::string escape(std::string_view segment) {
  std::string out;
  for (char c : segment) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

class DocumentBuilder {
public:
  explicit DocumentBuilder(JsonDocument& document) : document_(document) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(Json::number_integer_t value) { return add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return add(value); }
  bool string(std::string& value) { return add(std::move(value)); }
  bool binary(Json::binary_t& value) { return add(std::move(value)); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  bool key(std::string& key) {
    Open& top = open_.back();
    if (open_.size() - 1 <= max_noted_depth)
      if (auto it = top.value->find(key); it != top.value->end()) {
        if (!top.repeats)
          top.repeats = &document_.repeated[top_pointer()];
        (*top.repeats)[key].push_back(std::move(*it));
      }
    top.key = std::move(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

private:
  struct Open {
    Json* value;
    std::string key;                 // the key of the next member, for objects
    RepeatedKeys* repeats = nullptr; // this object's notes, once it has any
  };

  // Pointers are only spelled out for objects that repeat a key: storing one per open
  // container would cost the square of the nesting depth. An open container is its parent's
  // last element or the member under its parent's current key.
  std::string top_pointer() const {
    std::string pointer;
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
      const Open& parent = open_[i];
      pointer += '/';
      pointer +=
          parent.value->is_array() ? std::to_string(parent.value->size() - 1) : escape(parent.key);
    }
    return pointer;
  }

  // Places a value in the open container. The containers on the stack stay put: only their
  // last member is ever still open.
  Json* place(Json&& value) {
    if (open_.empty()) {
      document_.root = std::move(value);
      return &document_.root;
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    Json& slot = (*top.value)[top.key];
    slot = std::move(value);
    return &slot;
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Json&& container) {
    open_.push_back({place(std::move(container)), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  JsonDocument& document_;
  std::vector<Open> open_;
  std::string error_;
};

} // namespace

const RepeatedKeys& JsonDocument::repeated_in(std::string_view pointer) const {
  static const RepeatedKeys none;
  auto it = repeated.find(pointer);
  return it == repeated.end() ? none : it->second;
}

Result<JsonDocument> parse_json_document(std::string_view text) {
  JsonDocument document;
  DocumentBuilder builder(document);
  if (!Json::sax_parse(text, &builder, Json::input_format_t::json, /*strict=*/true))
    return fail(builder.error().empty() ? std::string("the JSON text cannot be read")
                                        : builder.error());
  return document;
}

} // namespace quorvane::runtime
