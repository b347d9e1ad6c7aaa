#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "shell/app.hpp"
#include "shell/invocation.hpp"

namespace quorvane::shell {

/// The shell's argument error: names the key and the command and gives the reason.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
/// The shell's missing-state error: names the state, the argument and the command.
std::string missing_state_error(std::string_view command, std::string_view argument,
                                std::string_view state_name);
/// The optional `options` map: null when the arguments are not an object or it is missing or
/// null; anything but a map is refused.
Result<const Json*> arg_options(const Invocation& call);

/// The JSON value under `key`, failing when the arguments are not an object or the key is
/// missing or null.
Result<const Json*> arg_value(const Invocation& call, std::string_view key);
Result<std::string> arg_string(const Invocation& call, std::string_view key);
/// A path: a string, read back into the bytes it stands for (see `page_json`).
Result<std::string> arg_path(const Invocation& call, std::string_view key);
/// A JSON integer from 0 to 4294967295; a fraction, a negative or larger number and any
/// non-number are refused.
Result<std::uint32_t> arg_u32(const Invocation& call, std::string_view key);
/// Any JSON number, integers converted.
Result<double> arg_f64(const Invocation& call, std::string_view key);

/// "invalid type: " + the value's description + ", expected " + `expected`.
std::string invalid_type(const Json& value, std::string_view expected);
/// The rule of `arg_u32` for any JSON value; the error is the bare reason, naming no key.
Result<std::uint32_t> json_u32(const Json& value);

/// The managed state of type T, which names itself with `T::state_name`.
template <class T>
Result<std::shared_ptr<T>> arg_state(App& app, const Invocation& call, std::string_view argument) {
  auto value = app.state<T>();
  if (!value)
    return fail(missing_state_error(call.command, argument, T::state_name));
  return value;
}

/// A short description of a JSON value's kind and, for numbers and short texts, its value.
std::string describe_json(const Json& value);

} // namespace quorvane::shell
