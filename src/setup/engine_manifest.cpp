#include "setup/engine_manifest.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include "setup/engine_platform.hpp"

namespace quorvane::setup {

namespace {

enum class Record { manifest, files };

const char* record_name(Record record) {
  return record == Record::manifest ? "struct Manifest" : "struct ManifestFiles";
}

std::size_t field_count(Record record) {
  return record == Record::manifest ? 3 : 1;
}

std::string_view field_name(Record record, std::size_t index) {
  static constexpr std::array<std::string_view, 3> manifest_fields{"version", "files", "checksums"};
  return record == Record::manifest ? manifest_fields[index] : engine_platform_key;
}

// Where the next JSON value goes.
struct Destination {
  enum class Kind { record, text, ignore } kind = Kind::ignore;
  Record record = Record::manifest;
  std::string* text = nullptr;
  ManifestFiles* files = nullptr;
};

struct Frame {
  enum class Kind { object, array, ignore } kind = Kind::ignore;
  Record record = Record::manifest;
  ManifestFiles* files = nullptr; // the record being filled when it is ManifestFiles
  std::uint32_t seen = 0;         // one bit per field
  std::size_t next_index = 0;     // array form: the next element's field
  std::size_t depth = 0;          // ignored values: nesting inside this frame
  Destination pending;            // object form: where the value after the last key goes
};

// Reads the manifest in one pass so that a repeated key is seen before a JSON object would
// fold it away.
class ManifestReader final : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit ManifestReader(Manifest& out) : out_(out) {}

  const std::string& error() const { return error_; }

  bool null() override { return scalar("null"); }
  bool boolean(bool value) override {
    return scalar(std::string("boolean `") + (value ? "true" : "false") + "`");
  }
  bool number_integer(number_integer_t value) override {
    return scalar("integer `" + std::to_string(value) + "`");
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar("integer `" + std::to_string(value) + "`");
  }
  bool number_float(number_float_t, const string_t& text) override {
    return scalar("floating point `" + text + "`");
  }
  bool binary(binary_t&) override { return scalar("bytes"); }

  bool string(string_t& value) override {
    if (in_ignored())
      return true;
    const Destination dest = take_destination();
    if (overflow_)
      return length_error(stack_.back().record);
    switch (dest.kind) {
    case Destination::Kind::text:
      *dest.text = value;
      return true;
    case Destination::Kind::record:
      return invalid("string \"" + value + "\"", record_name(dest.record));
    case Destination::Kind::ignore:
      return true;
    }
    return true;
  }

  bool start_object(std::size_t) override { return start(Frame::Kind::object); }
  bool start_array(std::size_t) override { return start(Frame::Kind::array); }

  bool key(string_t& name) override {
    if (in_ignored())
      return true;
    Frame& frame = stack_.back();
    frame.pending = Destination{};
    for (std::size_t i = 0; i < field_count(frame.record); ++i) {
      if (name != field_name(frame.record, i))
        continue;
      if (frame.seen & (1u << i))
        return set_error("duplicate field `" + name + "`");
      frame.seen |= 1u << i;
      frame.pending = field_destination(frame, i);
    }
    return true;
  }

  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (error_.empty())
      error_ = error.what();
    return false;
  }

private:
  static Frame ignored_frame() {
    Frame frame;
    frame.kind = Frame::Kind::ignore;
    return frame;
  }
  static Frame record_frame(Frame::Kind kind, const Destination& dest) {
    Frame frame;
    frame.kind = kind;
    frame.record = dest.record;
    frame.files = dest.files;
    return frame;
  }

  bool in_ignored() const { return !stack_.empty() && stack_.back().kind == Frame::Kind::ignore; }

  Destination field_destination(Frame& frame, std::size_t index) {
    if (frame.record == Record::files)
      return {Destination::Kind::text, Record::files, &frame.files->platform_archive, nullptr};
    switch (index) {
    case 0:
      return {Destination::Kind::text, Record::manifest, &out_.version, nullptr};
    case 1:
      return {Destination::Kind::record, Record::files, nullptr, &out_.files};
    default:
      return {Destination::Kind::text, Record::manifest, &out_.checksums, nullptr};
    }
  }

  // The destination of a value that is starting here, consumed.
  Destination take_destination() {
    if (stack_.empty()) {
      if (done_)
        return {};
      done_ = true;
      return {Destination::Kind::record, Record::manifest, nullptr, nullptr};
    }
    Frame& frame = stack_.back();
    if (frame.kind == Frame::Kind::object) {
      Destination dest = frame.pending;
      frame.pending = Destination{};
      return dest;
    }
    // Array form: elements are the fields in order; one element too many is an error that
    // `overflow_` reports.
    const std::size_t index = frame.next_index++;
    if (index >= field_count(frame.record)) {
      overflow_ = true;
      return {};
    }
    frame.seen |= 1u << index;
    return field_destination(frame, index);
  }

  bool scalar(const std::string& what) {
    if (in_ignored())
      return true;
    const Destination dest = take_destination();
    if (overflow_)
      return length_error(stack_.back().record);
    switch (dest.kind) {
    case Destination::Kind::text:
      return invalid(what, "a string");
    case Destination::Kind::record:
      return invalid(what, record_name(dest.record));
    case Destination::Kind::ignore:
      return true;
    }
    return true;
  }

  bool start(Frame::Kind kind) {
    if (in_ignored()) {
      ++stack_.back().depth;
      return true;
    }
    const Destination dest = take_destination();
    if (overflow_)
      return length_error(stack_.back().record);
    const char* what = kind == Frame::Kind::object ? "map" : "sequence";
    switch (dest.kind) {
    case Destination::Kind::text:
      return invalid(what, "a string");
    case Destination::Kind::ignore:
      stack_.push_back(ignored_frame());
      return true;
    case Destination::Kind::record:
      stack_.push_back(record_frame(kind, dest));
      return true;
    }
    return true;
  }

  bool end() {
    Frame& frame = stack_.back();
    if (frame.kind == Frame::Kind::ignore) {
      if (frame.depth > 0)
        --frame.depth;
      else
        stack_.pop_back();
      return true;
    }
    for (std::size_t i = 0; i < field_count(frame.record); ++i) {
      if (frame.seen & (1u << i))
        continue;
      if (frame.kind == Frame::Kind::array)
        return length_error(frame.record);
      return set_error("missing field `" + std::string(field_name(frame.record, i)) + "`");
    }
    stack_.pop_back();
    return true;
  }

  bool invalid(const std::string& what, const std::string& expected) {
    return set_error("invalid type: " + what + ", expected " + expected);
  }
  bool length_error(Record record) {
    return set_error("invalid length, expected " + std::string(record_name(record)) + " with " +
                     std::to_string(field_count(record)) +
                     (field_count(record) == 1 ? " element" : " elements"));
  }
  bool set_error(std::string text) {
    error_ = std::move(text);
    return false;
  }

  Manifest& out_;
  std::vector<Frame> stack_;
  bool done_ = false;
  bool overflow_ = false;
  std::string error_;
};

// Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point at `pos` and its length in bytes; a byte that does not start a valid
// sequence counts as one character that is not white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = 0;
  char32_t c = 0;
  if (lead < 0x80)
    return {lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (pos + length > text.size())
    return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80)
      return {0xFFFD, 1};
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  return {c, length};
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto [c, length] = decode_at(text, begin);
    if (!is_unicode_space(c))
      break;
    begin += length;
  }
  // Scan forward so that multi-byte characters are recognised; remember where the last
  // non-space character ended.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    auto [c, length] = decode_at(text, pos);
    pos += length;
    if (!is_unicode_space(c))
      end = pos;
  }
  return text.substr(begin, end - begin);
}

} // namespace

Result<Manifest> read_manifest(std::string_view body) {
  Manifest manifest;
  ManifestReader reader(manifest);
  const bool ok = nlohmann::json::sax_parse(body, &reader, nlohmann::json::input_format_t::json,
                                            /*strict=*/true);
  if (!ok)
    return fail(reader.error().empty() ? "invalid JSON" : reader.error());
  return manifest;
}

std::string archive_file_name(std::string_view platform_archive) {
  const auto slash = platform_archive.rfind('/');
  if (slash == std::string_view::npos)
    return std::string(platform_archive);
  return std::string(platform_archive.substr(slash + 1));
}

std::optional<std::string> checksum_for_archive(std::string_view list,
                                                std::string_view archive_name) {
  std::size_t line_start = 0;
  while (line_start < list.size()) {
    std::size_t line_end = list.find('\n', line_start);
    const std::size_t next = line_end == std::string_view::npos ? list.size() : line_end + 1;
    if (line_end == std::string_view::npos)
      line_end = list.size();
    std::string_view line = list.substr(line_start, line_end - line_start);
    if (!line.empty() && line.back() == '\r' && line_end < list.size())
      line.remove_suffix(1);
    line_start = next;

    for (std::size_t pos = 0; pos < line.size();) {
      auto [c, length] = decode_at(line, pos);
      if (is_unicode_space(c)) {
        if (trim_unicode_space(line.substr(pos + length)) == archive_name)
          return std::string(line.substr(0, pos));
        break;
      }
      pos += length;
    }
  }
  return std::nullopt;
}

} // namespace quorvane::setup
