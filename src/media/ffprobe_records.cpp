/*
 * Turns the JSON that FFprobe prints into FfprobeOutput or FormatOnly records, and refuses the
 * text with a message when its shape or a required value is wrong. Each public reader parses the
 * whole text into a JsonDocument. It then wraps each record in a RecordReader, which checks the
 * record's shape and hands out its fields by index, so one read serves both the object form and
 * the array form. read_stream and read_format stop at the first bad required or optional field.
 * Their extra fields come from the object form only, and none of those extras makes a read fail.
 */
#include "media/ffprobe_records.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <utility>

#include "media/number_text.hpp"
#include "runtime/json_document.hpp"
#include "shell/args.hpp"

namespace quorvane::media {

namespace {

using Json = nlohmann::json;
using runtime::JsonDocument;
using shell::invalid_type;

// One record being read: its object or array, where it sits and what it is called.
class RecordReader {
public:
  // Keeps references to the document and the value, so both must outlive the reader. `pointer` is
  // the JSON pointer of the value within the document, empty for the root, and lets the document
  // be asked whether a key occurs more than once in this record.
  RecordReader(const JsonDocument& document, const Json& value, std::string pointer,
               std::string_view name, std::vector<std::string_view> keys)
      : document_(document), value_(value), pointer_(std::move(pointer)), name_(name),
        keys_(std::move(keys)) {}

  /// Checks the record's shape: an object, or an array with exactly one element per field.
  Result<void> check_shape() const {
    // Only the record's own keys are checked for repetition; unknown keys pass whether repeated or
    // not. The document is asked because the parsed object holds just one value per key.
    if (value_.is_object()) {
      for (std::string_view key : keys_)
        if (value_.contains(key) && document_.is_repeated(pointer_, key))
          return fail(fmt::format("duplicate field `{}`", key));
      return {};
    }
    if (value_.is_array()) {
      // For example, a three-element array read as FfprobeFormat, with its two keys, fails as
      // "invalid length 3, expected struct FfprobeFormat with 2 elements".
      if (value_.size() != keys_.size())
        return fail(fmt::format("invalid length {}, expected struct {} with {} element{}",
                                value_.size(), name_, keys_.size(), keys_.size() == 1 ? "" : "s"));
      return {};
    }
    // A string, number, boolean or null where a record belongs is refused.
    return fail(invalid_type(value_, fmt::format("struct {}", name_)));
  }

  /// The field's value, or null when it is absent.
  const Json& field(std::size_t index) const {
    // A static null value lets an absent key still be returned by reference, and the optional
    // readers take null as not given.
    static const Json absent;
    // Expects check_shape to have passed and `index` to be below the key count: the array then has
    // an element at every index.
    if (value_.is_array())
      return value_[index];
    auto it = value_.find(keys_[index]);
    return it == value_.end() ? absent : *it;
  }
  // In the array form every field is present, since its length was checked.
  bool present(std::size_t index) const {
    return value_.is_array() || value_.contains(keys_[index]);
  }
  // Example: field 1 of the root FfprobeOutput is "/format" in the object form and "/1" in the
  // array form.
  std::string field_pointer(std::size_t index) const {
    if (value_.is_array())
      return pointer_ + "/" + std::to_string(index);
    return pointer_ + "/" + std::string(keys_[index]);
  }
  std::string_view key(std::size_t index) const { return keys_[index]; }

private:
  const JsonDocument& document_;
  const Json& value_;
  std::string pointer_;
  std::string_view name_;
  std::vector<std::string_view> keys_;
};

// Null gives an empty optional (not given); any other non-string fails with invalid_type's
// message.
Result<std::optional<std::string>> optional_string(const Json& value) {
  if (value.is_null())
    return std::optional<std::string>();
  if (!value.is_string())
    return fail(invalid_type(value, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

// Null is not given; any other value is left to json_u32, whose error is passed on unchanged.
Result<std::optional<std::uint32_t>> optional_u32(const Json& value) {
  if (value.is_null())
    return std::optional<std::uint32_t>();
  auto number = shell::json_u32(value);
  if (!number)
    return fail(number.error());
  return std::optional<std::uint32_t>(*number);
}

// For the object-form extras only: an absent key or a value that is not a string gives nothing
// instead of failing.
std::optional<std::string> text_field(const Json& record, std::string_view key) {
  auto value = record.find(key);
  if (value == record.end() || !value->is_string())
    return std::nullopt;
  return value->get<std::string>();
}

// duration and bit_rate are keys 0 and 1, so in the array form they are the first two elements.
Result<FfprobeFormat> read_format(const JsonDocument& document, const Json& value,
                                  const std::string& pointer) {
  const RecordReader record(document, value, pointer, "FfprobeFormat", {"duration", "bit_rate"});
  if (auto shape = record.check_shape(); !shape)
    return fail(shape.error());
  FfprobeFormat format;
  auto duration = optional_string(record.field(0));
  if (!duration)
    return fail(duration.error());
  auto bit_rate = optional_string(record.field(1));
  if (!bit_rate)
    return fail(bit_rate.error());
  format.duration = std::move(*duration);
  format.bit_rate = std::move(*bit_rate);
  // The array form carries only the two listed fields, so the extras can only come from an object.
  if (value.is_object()) {
    format.format_name = text_field(value, "format_name");
    format.start_time = text_field(value, "start_time");
  }
  return format;
}

// The picture's turn as FFprobe gives it: a "rotation" number in the side data (FFprobe 5
// and later), or the "rotate" tag text (earlier versions).
std::optional<double> rotation_of(const Json& stream) {
  // The first side-data entry with a numeric "rotation" wins, and the "rotate" tag is looked at
  // only when no entry has one.
  auto side_data = stream.find("side_data_list");
  if (side_data != stream.end() && side_data->is_array())
    for (const Json& entry : *side_data) {
      if (!entry.is_object())
        continue;
      auto rotation = entry.find("rotation");
      if (rotation != entry.end() && rotation->is_number())
        return rotation->get<double>();
    }
  auto tags = stream.find("tags");
  if (tags != stream.end() && tags->is_object()) {
    auto rotate = tags->find("rotate");
    if (rotate != tags->end() && rotate->is_string())
      return parse_f64(rotate->get<std::string>());
  }
  return std::nullopt;
}

bool disposition_flag(const Json& stream, std::string_view name) {
  auto disposition = stream.find("disposition");
  if (disposition == stream.end() || !disposition->is_object())
    return false;
  auto flag = disposition->find(name);
  // Only a number equal to 1 counts, so 1 and 1.0 are set while 0, 2, "1" or a missing disposition
  // all read as unset.
  return flag != disposition->end() && flag->is_number() && flag->get<double>() == 1;
}

// A missing index, or one json_u32 refuses, gives nothing.
std::optional<std::uint32_t> index_of(const Json& stream) {
  auto index = stream.find("index");
  if (index == stream.end())
    return std::nullopt;
  auto number = shell::json_u32(*index);
  return number ? std::optional(*number) : std::nullopt;
}

// Only an unsigned integer is taken, so a float, a negative number or text gives 0, as does a
// count json_u32 refuses.
std::uint32_t channels_of(const Json& stream) {
  auto channels = stream.find("channels");
  if (channels == stream.end() || !channels->is_number_unsigned())
    return 0;
  auto count = shell::json_u32(*channels);
  return count ? *count : 0;
}

// The key order fixes the indexes used below and the element order of the array form.
Result<FfprobeStream> read_stream(const JsonDocument& document, const Json& value,
                                  const std::string& pointer) {
  const RecordReader record(
      document, value, pointer, "FfprobeStream",
      {"codec_type", "codec_name", "width", "height", "r_frame_rate", "display_aspect_ratio"});
  if (auto shape = record.check_shape(); !shape)
    return fail(shape.error());
  FfprobeStream stream;
  // codec_type is the one required field. When it is missing the read fails with its own message,
  // and when it is null it fails as the wrong type.
  if (!record.present(0))
    return fail("missing field `codec_type`");
  const Json& type = record.field(0);
  if (!type.is_string())
    return fail(invalid_type(type, "a string"));
  stream.codec_type = type.get<std::string>();
  // The texts are read before the sizes: a stream wrong in both is refused for its text.
  auto codec_name = optional_string(record.field(1));
  if (!codec_name)
    return fail(codec_name.error());
  auto frame_rate = optional_string(record.field(4));
  if (!frame_rate)
    return fail(frame_rate.error());
  auto aspect_ratio = optional_string(record.field(5));
  if (!aspect_ratio)
    return fail(aspect_ratio.error());
  stream.codec_name = std::move(*codec_name);
  stream.r_frame_rate = std::move(*frame_rate);
  stream.display_aspect_ratio = std::move(*aspect_ratio);
  auto width = optional_u32(record.field(2));
  if (!width)
    return fail(width.error());
  auto height = optional_u32(record.field(3));
  if (!height)
    return fail(height.error());
  stream.width = *width;
  stream.height = *height;
  // The extras need keys, so an array-form stream keeps their defaults.
  if (value.is_object()) {
    stream.attached_pic = disposition_flag(value, "attached_pic");
    // Either flag marks the stream as pictures rather than video.
    stream.still =
        disposition_flag(value, "still_image") || disposition_flag(value, "timed_thumbnails");
    stream.index = index_of(value);
    stream.rotation = rotation_of(value);
    stream.pix_fmt = text_field(value, "pix_fmt");
    stream.sample_aspect_ratio = text_field(value, "sample_aspect_ratio");
    stream.field_order = text_field(value, "field_order");
    stream.color_range = text_field(value, "color_range");
    stream.color_space = text_field(value, "color_space");
    stream.color_transfer = text_field(value, "color_transfer");
    stream.color_primaries = text_field(value, "color_primaries");
    stream.avg_frame_rate = text_field(value, "avg_frame_rate");
    stream.time_base = text_field(value, "time_base");
    stream.sample_rate = text_field(value, "sample_rate");
    stream.channels = channels_of(value);
    stream.default_stream = disposition_flag(value, "default");
  }
  return stream;
}

// Both public readers use this. A missing format fails with its own message; otherwise the field's
// pointer is passed on so duplicate checks look inside the format object.
Result<FfprobeFormat> read_required_format(const JsonDocument& document, const RecordReader& record,
                                           std::size_t index) {
  if (!record.present(index))
    return fail("missing field `format`");
  return read_format(document, record.field(index), record.field_pointer(index));
}

} // namespace

// The root's pointer is empty, and the root must be an object with streams and format, or a
// two-element array of them.
Result<FfprobeOutput> read_ffprobe_output(std::string_view text) {
  auto document = runtime::parse_json_document(text);
  if (!document)
    return fail(document.error());
  const RecordReader record(*document, document->root, "", "FfprobeOutput", {"streams", "format"});
  if (auto shape = record.check_shape(); !shape)
    return fail(shape.error());
  FfprobeOutput output;
  if (!record.present(0))
    return fail("missing field `streams`");
  const Json& streams = record.field(0);
  if (!streams.is_array())
    return fail(invalid_type(streams, "a sequence"));
  const std::string streams_pointer = record.field_pointer(0);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // A stream's pointer is its place in the array, for example "/streams/1" for the second stream
    // in the object form.
    auto stream = read_stream(*document, streams[i], streams_pointer + "/" + std::to_string(i));
    if (!stream)
      return fail(stream.error());
    output.streams.push_back(std::move(*stream));
  }
  // The format is read after every stream, so a text bad in both is refused for its first bad
  // stream.
  auto format = read_required_format(*document, record, 1);
  if (!format)
    return fail(format.error());
  output.format = std::move(*format);
  return output;
}

// The root is an object with a format key, or an array holding just the format.
Result<FormatOnly> read_format_only(std::string_view text) {
  auto document = runtime::parse_json_document(text);
  if (!document)
    return fail(document.error());
  const RecordReader record(*document, document->root, "", "FormatOnly", {"format"});
  if (auto shape = record.check_shape(); !shape)
    return fail(shape.error());
  auto format = read_required_format(*document, record, 0);
  if (!format)
    return fail(format.error());
  return FormatOnly{std::move(*format)};
}

} // namespace quorvane::media
