#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The keys one object repeated, each with the values its last occurrence replaced, in text
/// order.
using RepeatedKeys = std::map<std::string, std::vector<nlohmann::json>, std::less<>>;

/// How deep below the root repeated keys are noted: the readers look only near the root, and
/// spelling out a pointer for every deeper object would cost the square of the nesting.
inline constexpr std::size_t max_noted_depth = 4;

/// A parsed JSON text that remembers what the plain parser folds away: the DOM keeps the last
/// value of a repeated key, as nlohmann::json does, and `repeated` notes the key under the
/// JSON pointer of its object, for objects at most `max_noted_depth` levels deep. Notes made
/// inside a replaced value share its pointer.
struct JsonDocument {
  nlohmann::json root;
  std::map<std::string, RepeatedKeys, std::less<>> repeated;

  /// The keys repeated in the object at `pointer` (none for any other pointer).
  const RepeatedKeys& repeated_in(std::string_view pointer) const;
  bool is_repeated(std::string_view pointer, std::string_view key) const {
    return repeated_in(pointer).contains(key);
  }
};

/// Parses the whole text as one JSON value; only white space may follow it. The error is the
/// parser's own text.
Result<JsonDocument> parse_json_document(std::string_view text);

} // namespace quorvane::runtime
