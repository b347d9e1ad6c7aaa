/*
 * Reads a CompressSettings record from the JSON a page sent, either as an object keyed by name or
 * as an array by position. One table gives every field its key, a pointer to its member and
 * whether it is required, and both readers walk that table. A visitor over the member pointer's
 * type checks the JSON type and stores the value. The object reader skips unknown keys and then
 * checks that each required entry was seen. arg_compress_settings picks the call's argument and
 * turns any reading error into the shell's argument error for that key.
 */
#include "media/compress_settings.hpp"

#include <fmt/format.h>

#include <array>
#include <variant>

#include "runtime/text.hpp"
#include "shell/args.hpp"

namespace quorvane::media {

namespace {

using shell::invalid_type;
using shell::Json;

using Field = std::variant<std::string CompressSettings::*, bool CompressSettings::*,
                           std::uint32_t CompressSettings::*, double CompressSettings::*>;

// One table entry: the alternative held in `member` picks which reader in read_field checks and
// stores the value.
struct FieldInfo {
  std::string_view key;
  Field member;
  bool required;
};

// The first 8 entries of `fields` are the required ones. read_array's minimum length and
// read_object's missing-key check both count on required entries coming first.
constexpr std::size_t required_count = 8;

// Declared order: the array form and the search for missing keys follow it.
const std::array<FieldInfo, 18> fields{{
    {"inputPath", &CompressSettings::input_path, true},
    {"outputPath", &CompressSettings::output_path, true},
    {"width", &CompressSettings::width, true},
    {"crf", &CompressSettings::crf, true},
    {"preset", &CompressSettings::preset, true},
    {"keepAudio", &CompressSettings::keep_audio, true},
    {"audioBitrate", &CompressSettings::audio_bitrate, true},
    {"maxFps", &CompressSettings::max_fps, true},
    {"trimStart", &CompressSettings::trim_start, false},
    {"trimEnd", &CompressSettings::trim_end, false},
    {"cropW", &CompressSettings::crop_w, false},
    {"cropH", &CompressSettings::crop_h, false},
    {"cropX", &CompressSettings::crop_x, false},
    {"cropY", &CompressSettings::crop_y, false},
    {"watermarkPath", &CompressSettings::watermark_path, false},
    {"watermarkPosition", &CompressSettings::watermark_position, false},
    {"watermarkOpacity", &CompressSettings::watermark_opacity, false},
    {"watermarkScale", &CompressSettings::watermark_scale, false},
}};

// Dispatches on the member pointer's type through std::visit, so adding a field of a new type
// needs a new alternative in Field and a new Reader overload.
Result<void> read_field(const FieldInfo& field, const Json& value, CompressSettings& into) {
  struct Reader {
    const Json& value;
    CompressSettings& into;
    Result<void> operator()(std::string CompressSettings::*member) const {
      if (!value.is_string())
        return fail(invalid_type(value, "a string"));
      // Paths come as the page was given them; the other texts are plain words.
      into.*member = runtime::path_from_page(value.get_ref<const std::string&>());
      return {};
    }
    Result<void> operator()(bool CompressSettings::*member) const {
      if (!value.is_boolean())
        return fail(invalid_type(value, "a boolean"));
      into.*member = value.get<bool>();
      return {};
    }
    Result<void> operator()(std::uint32_t CompressSettings::*member) const {
      // Type and range checks for unsigned fields are left to shell::json_u32, and its error text
      // is passed on as it is.
      auto number = shell::json_u32(value);
      if (!number)
        return fail(number.error());
      into.*member = *number;
      return {};
    }
    // Any JSON number is taken here, integers included, and converted by get<double>.
    Result<void> operator()(double CompressSettings::*member) const {
      if (!value.is_number())
        return fail(invalid_type(value, "f64"));
      into.*member = value.get<double>();
      return {};
    }
  };
  return std::visit(Reader{value, into}, field.member);
}

Result<CompressSettings> read_object(const Json& object) {
  CompressSettings settings;
  // Indexed like `fields`, so the required flags are its first required_count slots.
  std::array<bool, fields.size()> seen{};
  for (auto it = object.begin(); it != object.end(); ++it) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Each key is looked up by a linear scan of the table, and a key matching no entry is
      // skipped.
      if (fields[i].key != it.key())
        continue;
      // A wrong type under any known key, required or optional, ends the whole read at once.
      if (auto read = read_field(fields[i], it.value(), settings); !read)
        return fail(read.error());
      seen[i] = true;
      break;
    }
  }
  // Required keys are checked in table order, so the error names the first one missing. For
  // example, an object lacking both "crf" and "preset" reports `crf`.
  for (std::size_t i = 0; i < required_count; ++i)
    if (!seen[i])
      return fail(fmt::format("missing field `{}`", fields[i].key));
  return settings;
}

Result<CompressSettings> read_array(const Json& array) {
  // Accepts 8 to 18 values. For example, 10 values fill inputPath through trimEnd and leave the
  // crop and watermark fields at their defaults.
  if (array.size() < required_count || array.size() > fields.size())
    return fail(fmt::format("invalid length {}, expected struct CompressSettings with {} elements",
                            array.size(), fields.size()));
  CompressSettings settings;
  for (std::size_t i = 0; i < array.size(); ++i)
    if (auto read = read_field(fields[i], array[i], settings); !read)
      return fail(read.error());
  return settings;
}

} // namespace

Result<CompressSettings> read_compress_settings(const Json& value) {
  // Anything but an object or array, null included, fails with a type error naming the expected
  // struct.
  if (value.is_object())
    return read_object(value);
  if (value.is_array())
    return read_array(value);
  return fail(invalid_type(value, "struct CompressSettings"));
}

Result<CompressSettings> arg_compress_settings(const shell::Invocation& call,
                                               std::string_view key) {
  // Null is not a missing value here: the record's reader names what it expected instead.
  const Json* value = nullptr;
  // An explicit null under `key` is kept as the value, so that read_compress_settings gets it and
  // reports its type error.
  if (call.args.is_object()) {
    if (auto it = call.args.find(key); it != call.args.end() && it->is_null())
      value = &*it;
  }
  // Otherwise shell::arg_value supplies the value, and its error is returned without the wrapping
  // below.
  if (!value) {
    auto found = shell::arg_value(call, key);
    if (!found)
      return fail(found.error());
    value = *found;
  }
  auto settings = read_compress_settings(*value);
  // Only reading errors get the command and key attached.
  if (!settings)
    return fail(shell::argument_error(call.command, key, settings.error()));
  return settings;
}

} // namespace quorvane::media
