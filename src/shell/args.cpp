/*
 * Reads and checks the arguments of page calls. Each typed reader gets the raw value through
 * arg_value, which refuses non-object arguments and missing or null keys, then checks the JSON
 * kind. Every failure is worded by argument_error, which names the key and command. The reason is
 * built from invalid_type and describe_json, which names the kind and, for scalars, the value.
 */
#include "shell/args.hpp"

#include "runtime/text.hpp"

#include <cmath>
#include <fmt/format.h>

namespace quorvane::shell {

std::string argument_error(std::string_view command, std::string_view key,
                           std::string_view reason) {
  return fmt::format("invalid argument `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_state_error(std::string_view command, std::string_view argument,
                                std::string_view state_name) {
  return fmt::format("state `{}` is not managed, so argument `{}` of command `{}` cannot be "
                     "supplied",
                     state_name, argument, command);
}

Result<const Json*> arg_options(const Invocation& call) {
  if (!call.args.is_object())
    return nullptr;
  auto it = call.args.find("options");
  if (it == call.args.end() || it->is_null())
    return nullptr;
  if (!it->is_object())
    return fail(argument_error(call.command, "options", invalid_type(*it, "a map")));
  return &*it;
}

std::string describe_json(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return fmt::format("boolean `{}`", value.get<bool>());
  case Json::value_t::number_integer:
    return fmt::format("integer `{}`", value.get<std::int64_t>());
  case Json::value_t::number_unsigned:
    return fmt::format("integer `{}`", value.get<std::uint64_t>());
  case Json::value_t::number_float: {
    // A whole float keeps its ".0", so that 23.0 does not read like the integer 23.
    std::string text = fmt::format("{}", value.get<double>());
    if (text.find_first_of(".eEn") == std::string::npos)
      text += ".0";
    return fmt::format("floating point `{}`", text);
  }
  case Json::value_t::string:
    // The string is dumped in quotes without escaping non-ASCII; invalid UTF-8 is replaced instead
    // of throwing.
    return fmt::format("string {}", value.dump(-1, ' ', false, Json::error_handler_t::replace));
  case Json::value_t::array:
    return "sequence";
  case Json::value_t::object:
    return "map";
  default:
    return "value";
  }
}

Result<const Json*> arg_value(const Invocation& call, std::string_view key) {
  if (!call.args.is_object())
    return fail(argument_error(call.command, key, "the arguments are not a JSON object"));
  auto it = call.args.find(key);
  if (it == call.args.end())
    return fail(argument_error(
        call.command, key, fmt::format("command {} missing required key {}", call.command, key)));
  if (it->is_null())
    return fail(argument_error(call.command, key, "invalid type: null, expected a value"));
  return &*it;
}

Result<std::string> arg_string(const Invocation& call, std::string_view key) {
  auto value = arg_value(call, key);
  if (!value)
    return fail(value.error());
  if (!(*value)->is_string())
    return fail(argument_error(call.command, key, invalid_type(**value, "a string")));
  return (*value)->get<std::string>();
}

Result<std::string> arg_path(const Invocation& call, std::string_view key) {
  auto text = arg_string(call, key);
  if (!text)
    return text;
  return runtime::path_from_page(*text);
}

Result<std::uint32_t> arg_u32(const Invocation& call, std::string_view key) {
  auto value = arg_value(call, key);
  if (!value)
    return fail(value.error());
  auto number = json_u32(**value);
  if (!number)
    return fail(argument_error(call.command, key, number.error()));
  return number;
}

Result<double> arg_f64(const Invocation& call, std::string_view key) {
  auto value = arg_value(call, key);
  if (!value)
    return fail(value.error());
  if (!(*value)->is_number())
    return fail(argument_error(call.command, key, invalid_type(**value, "f64")));
  // Integers are converted to double, so very large ones lose precision.
  return (*value)->get<double>();
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

Result<std::uint32_t> json_u32(const Json& value) {
  // Only a number written as a whole number counts; 720.0 is a float to the parser. A value
  // built in code may hold a non-negative number as signed.
  if (!value.is_number_integer())
    return fail(invalid_type(value, "u32"));
  // For example, unsigned 4294967296 is out of range, signed -1 is refused, and 720 passes whether
  // it is stored signed or unsigned.
  const bool in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 0xFFFFFFFFull
                                                   : value.get<std::int64_t>() >= 0 &&
                                                         value.get<std::int64_t>() <= 0xFFFFFFFFll;
  if (!in_range)
    return fail(fmt::format("invalid value: {}, expected u32", describe_json(value)));
  // The range was checked above, so this conversion cannot truncate.
  return value.get<std::uint32_t>();
}

} // namespace quorvane::shell
