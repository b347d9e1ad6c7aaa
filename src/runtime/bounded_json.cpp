/*
 * Parses JSON through nlohmann's SAX interface with a builder that puts each value into the tree
 * as it arrives and refuses to open a container past a depth limit. The builder keeps a stack of
 * pointers to the containers still open. Each scalar or new container goes under the top one, or
 * becomes the root when none is open. A callback returning false stops the parse, and the text the
 * builder kept becomes the failure's message.
 */
#include "runtime/bounded_json.hpp"

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvane::runtime {

namespace {

// Builds the value as nlohmann's own DOM parser does, and counts the open containers.
template <class JsonType> class BoundedBuilder {
public:
  BoundedBuilder(JsonType& root, std::size_t depth_limit) : root_(root), limit_(depth_limit) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(typename JsonType::number_integer_t value) { return add(value); }
  bool number_unsigned(typename JsonType::number_unsigned_t value) { return add(value); }
  bool number_float(typename JsonType::number_float_t value, const std::string&) {
    return add(value);
  }
  bool string(std::string& value) { return add(std::move(value)); }
  bool binary(typename JsonType::binary_t& value) { return add(std::move(value)); }
  bool start_object(std::size_t) { return open(JsonType::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonType::array()); }
  bool end_array() { return close(); }
  bool key(std::string& key) {
    key_ = std::move(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_ = error.what();
    return false;
  }

  const std::string& error() const { return error_; }

private:
  // Only the last member of each open container is ever still open, so the pointers on the
  // stack stay valid while members are added.
  JsonType* place(JsonType&& value) {
    // Nothing open means this value is the whole document.
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    JsonType& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(value));
      return &top.back();
    }
    // The last key read names the slot; a repeated key overwrites the earlier value.
    JsonType& slot = top[key_];
    slot = std::move(value);
    return &slot;
  }

  bool add(JsonType&& value) {
    place(std::move(value));
    return true;
  }
  bool open(JsonType&& container) {
    // With a limit of 2, "[[1]]" passes, while "[[[1]]]" fails at the third start_array before any
    // of it is built.
    if (open_.size() >= limit_) {
      error_ = fmt::format("the JSON text nests deeper than {} levels", limit_);
      return false;
    }
    // The pointer is to the container's place in the tree, so its members are added there
    // directly.
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    // The parser pairs each end with an earlier start, so the stack holds the container being
    // closed.
    open_.pop_back();
    return true;
  }

  JsonType& root_;
  std::size_t limit_;
  std::vector<JsonType*> open_;
  std::string key_;
  std::string error_;
};

} // namespace

template <class JsonType>
Result<JsonType> parse_bounded_json(std::string_view text, std::size_t depth_limit) {
  // Starts as null and is filled through the builder's reference.
  JsonType root;
  BoundedBuilder<JsonType> builder(root, depth_limit);
  // A failure that set no message gets the generic text.
  if (!JsonType::sax_parse(text, &builder, JsonType::input_format_t::json, /*strict=*/true))
    return fail(builder.error().empty() ? std::string("the JSON text cannot be read")
                                        : builder.error());
  return root;
}

// The two instantiations the header declares extern, built once here for every other file.
template Result<nlohmann::json> parse_bounded_json(std::string_view, std::size_t);
template Result<nlohmann::ordered_json> parse_bounded_json(std::string_view, std::size_t);

} // namespace quorvane::runtime
