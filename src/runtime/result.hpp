#pragma once
#include <expected>
#include <string>

namespace quorvane {

/// A value or one English sentence saying what failed.
template <class T> using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

} // namespace quorvane
