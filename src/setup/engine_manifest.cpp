/*
 * Parses the engine manifest JSON and finds an archive's digest in a plain-text checksum list.
 * read_manifest walks the parsed document through read_record, which accepts either an object or
 * an array holding the fields in order. A repeated key is rejected using the parsed document's own
 * record of duplicates, and read_text then requires each value to be a string.
 * checksum_for_archive splits the list into lines and treats Unicode white space, not only ASCII,
 * as the separator between digest and name.
 */
#include "setup/engine_manifest.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "runtime/json_document.hpp"
#include "runtime/text.hpp"
#include "setup/engine_platform.hpp"
#include "shell/args.hpp"

namespace quorvane::setup {

namespace {

using Json = nlohmann::json;

// Strings are quoted raw, and other values are described by shell::describe_json. For example, a
// string root gives: invalid type: string "x", expected struct Manifest.
std::string invalid_type(const Json& value, std::string_view expected) {
  // This reader has always quoted a string as it reads, without escapes.
  const std::string what = value.is_string()
                               ? fmt::format("string \"{}\"", value.get_ref<const std::string&>())
                               : shell::describe_json(value);
  return fmt::format("invalid type: {}, expected {}", what, expected);
}

// A record is an object whose fields appear once each, or an array of exactly its fields in
// order. Answers the fields' values in order, null for an absent one.
Result<std::vector<const Json*>> read_record(const runtime::JsonDocument& document,
                                             const Json& value, const std::string& pointer,
                                             std::string_view name,
                                             std::span<const std::string_view> fields) {
  std::vector<const Json*> out;
  if (value.is_array()) {
    // The element count must equal the field count. A two-element array for Manifest fails with
    // "expected struct Manifest with 3 elements".
    if (value.size() != fields.size())
      return fail(fmt::format("invalid length, expected struct {} with {} element{}", name,
                              fields.size(), fields.size() == 1 ? "" : "s"));
    for (const Json& element : value)
      out.push_back(&element);
    return out;
  }
  if (!value.is_object())
    return fail(invalid_type(value, fmt::format("struct {}", name)));
  for (std::string_view field : fields) {
    // Duplicates are asked of the document because the parsed object keeps only one value per key.
    // pointer locates this object in the document and is empty for the root.
    if (document.is_repeated(pointer, field))
      return fail(fmt::format("duplicate field `{}`", field));
    auto it = value.find(field);
    // Keys outside fields are never looked at, so unknown keys pass.
    out.push_back(it == value.end() ? nullptr : &*it);
  }
  return out;
}

Result<std::string> read_text(const Json* value, std::string_view field) {
  if (!value)
    return fail(fmt::format("missing field `{}`", field));
  if (!value->is_string())
    return fail(invalid_type(*value, "a string"));
  return value->get<std::string>();
}

// Unicode's White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // Each step skips one whole UTF-8 sequence while it is white space.
    const auto [c, length, invalid] = runtime::decode_code_point(text, begin);
    if (!is_unicode_space(c))
      break;
    begin += length;
  }
  // Scan forward so that multi-byte characters are recognised; remember where the last
  // non-space character ended.
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    const auto [c, length, invalid] = runtime::decode_code_point(text, pos);
    pos += length;
    if (!is_unicode_space(c))
      end = pos;
  }
  return text.substr(begin, end - begin);
}

} // namespace

Result<Manifest> read_manifest(std::string_view body) {
  auto document = runtime::parse_json_document(body);
  if (!document)
    return fail(document.error());
  static constexpr std::array<std::string_view, 3> fields{"version", "files", "checksums"};
  auto manifest = read_record(*document, document->root, "", "Manifest", fields);
  if (!manifest)
    return fail(manifest.error());
  auto version = read_text((*manifest)[0], fields[0]);
  if (!version)
    return fail(version.error());
  if (!(*manifest)[1])
    return fail("missing field `files`");
  // The pointer to files follows the root's form: element 1 of an array, or the files key of an
  // object.
  const std::string files_pointer = document->root.is_array() ? "/1" : "/files";
  auto files = read_record(*document, *(*manifest)[1], files_pointer, "ManifestFiles",
                           std::array{engine_platform_key});
  if (!files)
    return fail(files.error());
  auto archive = read_text((*files)[0], engine_platform_key);
  if (!archive)
    return fail(archive.error());
  auto checksums = read_text((*manifest)[2], fields[2]);
  if (!checksums)
    return fail(checksums.error());
  return Manifest{std::move(*version), {std::move(*archive)}, std::move(*checksums)};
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
    // A last line without a newline ends at the list's end, and next then stops the loop.
    const std::size_t next = line_end == std::string_view::npos ? list.size() : line_end + 1;
    if (line_end == std::string_view::npos)
      line_end = list.size();
    std::string_view line = list.substr(line_start, line_end - line_start);
    // A carriage return is dropped only before a newline, so a trailing \r at the very end of the
    // list stays part of the name.
    if (!line.empty() && line.back() == '\r' && line_end < list.size())
      line.remove_suffix(1);
    line_start = next;

    for (std::size_t pos = 0; pos < line.size();) {
      const auto [c, length, invalid] = runtime::decode_code_point(line, pos);
      // The first white space ends the digest, and the rest, trimmed, must equal the name exactly:
      // "ab12  engine.zip" answers "ab12". A line without white space never matches.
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
