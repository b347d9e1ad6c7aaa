#include "media/ffprobe_records.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <set>
#include <utility>

#include "shell/args.hpp"

namespace quorvane::media {

namespace {

using Json = nlohmann::json;

/// A parsed document plus the keys that occurred more than once, each noted with the JSON
/// pointer of its object. The plain DOM parser would silently keep the last value.
struct Document {
  Json root;
  std::set<std::pair<std::string, std::string>> repeated;

  bool is_repeated(const std::string& pointer, std::string_view key) const {
    return repeated.contains({pointer, std::string(key)});
  }
};

class DocumentBuilder {
public:
  explicit DocumentBuilder(Document& document) : document_(document) {}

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
    if (top.value->contains(key))
      document_.repeated.emplace(top.pointer, key);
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
    std::string pointer;
    std::string key; // the key of the next member, for objects
  };

  static std::string escape(std::string_view segment) {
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

  // Places a value in the open container and answers it with its pointer. The containers on
  // the stack stay put: only their last member is ever still open.
  std::pair<Json*, std::string> place(Json&& value) {
    if (open_.empty()) {
      document_.root = std::move(value);
      return {&document_.root, ""};
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      const std::size_t index = top.value->size();
      top.value->push_back(std::move(value));
      return {&top.value->back(), top.pointer + "/" + std::to_string(index)};
    }
    Json& slot = (*top.value)[top.key];
    slot = std::move(value);
    return {&slot, top.pointer + "/" + escape(top.key)};
  }

  bool add(Json&& value) {
    place(std::move(value));
    return true;
  }
  bool open(Json&& container) {
    auto [value, pointer] = place(std::move(container));
    open_.push_back({value, std::move(pointer), {}});
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Document& document_;
  std::vector<Open> open_;
  std::string error_;
};

Result<Document> parse_document(std::string_view text) {
  Document document;
  DocumentBuilder builder(document);
  const bool ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
  if (!ok)
    return fail(builder.error().empty() ? std::string("the JSON text cannot be read")
                                        : builder.error());
  return document;
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", shell::describe_json(value), expected);
}

// One record being read: its object or array, where it sits and what it is called.
class RecordReader {
public:
  RecordReader(const Document& document, const Json& value, std::string pointer,
               std::string_view name, std::vector<std::string_view> keys)
      : document_(document), value_(value), pointer_(std::move(pointer)), name_(name),
        keys_(std::move(keys)) {}

  /// Checks the record's shape: an object, or an array with exactly one element per field.
  Result<void> check_shape() const {
    if (value_.is_object()) {
      for (std::string_view key : keys_)
        if (value_.contains(key) && document_.is_repeated(pointer_, key))
          return fail(fmt::format("duplicate field `{}`", key));
      return {};
    }
    if (value_.is_array()) {
      if (value_.size() != keys_.size())
        return fail(fmt::format("invalid length {}, expected struct {} with {} element{}",
                                value_.size(), name_, keys_.size(), keys_.size() == 1 ? "" : "s"));
      return {};
    }
    return fail(invalid_type(value_, fmt::format("struct {}", name_)));
  }

  /// The field's value, or null when it is absent.
  const Json& field(std::size_t index) const {
    static const Json absent;
    if (value_.is_array())
      return value_[index];
    auto it = value_.find(keys_[index]);
    return it == value_.end() ? absent : *it;
  }
  bool present(std::size_t index) const {
    return value_.is_array() || value_.contains(keys_[index]);
  }
  std::string field_pointer(std::size_t index) const {
    if (value_.is_array())
      return pointer_ + "/" + std::to_string(index);
    return pointer_ + "/" + std::string(keys_[index]);
  }
  std::string_view key(std::size_t index) const { return keys_[index]; }

private:
  const Document& document_;
  const Json& value_;
  std::string pointer_;
  std::string_view name_;
  std::vector<std::string_view> keys_;
};

Result<std::optional<std::string>> optional_string(const Json& value) {
  if (value.is_null())
    return std::optional<std::string>();
  if (!value.is_string())
    return fail(invalid_type(value, "a string"));
  return std::optional<std::string>(value.get<std::string>());
}

Result<std::optional<std::uint32_t>> optional_u32(const Json& value) {
  if (value.is_null())
    return std::optional<std::uint32_t>();
  if (!value.is_number_integer())
    return fail(invalid_type(value, "u32"));
  const bool in_range = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 0xFFFFFFFFull
                                                   : value.get<std::int64_t>() >= 0 &&
                                                         value.get<std::int64_t>() <= 0xFFFFFFFFll;
  if (!in_range)
    return fail(fmt::format("invalid value: {}, expected u32", shell::describe_json(value)));
  return std::optional<std::uint32_t>(value.get<std::uint32_t>());
}

Result<FfprobeFormat> read_format(const Document& document, const Json& value,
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
  return format;
}

Result<FfprobeStream> read_stream(const Document& document, const Json& value,
                                  const std::string& pointer) {
  const RecordReader record(
      document, value, pointer, "FfprobeStream",
      {"codec_type", "codec_name", "width", "height", "r_frame_rate", "display_aspect_ratio"});
  if (auto shape = record.check_shape(); !shape)
    return fail(shape.error());
  FfprobeStream stream;
  if (!record.present(0))
    return fail("missing field `codec_type`");
  const Json& type = record.field(0);
  if (!type.is_string())
    return fail(invalid_type(type, "a string"));
  stream.codec_type = type.get<std::string>();
  for (std::size_t index : {1u, 4u, 5u}) {
    auto text = optional_string(record.field(index));
    if (!text)
      return fail(text.error());
    auto& into = index == 1   ? stream.codec_name
                 : index == 4 ? stream.r_frame_rate
                              : stream.display_aspect_ratio;
    into = std::move(*text);
  }
  auto width = optional_u32(record.field(2));
  if (!width)
    return fail(width.error());
  auto height = optional_u32(record.field(3));
  if (!height)
    return fail(height.error());
  stream.width = *width;
  stream.height = *height;
  return stream;
}

Result<FfprobeFormat> read_required_format(const Document& document, const RecordReader& record,
                                           std::size_t index) {
  if (!record.present(index))
    return fail("missing field `format`");
  return read_format(document, record.field(index), record.field_pointer(index));
}

} // namespace

Result<FfprobeOutput> read_ffprobe_output(std::string_view text) {
  auto document = parse_document(text);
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
    auto stream = read_stream(*document, streams[i], streams_pointer + "/" + std::to_string(i));
    if (!stream)
      return fail(stream.error());
    output.streams.push_back(std::move(*stream));
  }
  auto format = read_required_format(*document, record, 1);
  if (!format)
    return fail(format.error());
  output.format = std::move(*format);
  return output;
}

Result<FormatOnly> read_format_only(std::string_view text) {
  auto document = parse_document(text);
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
