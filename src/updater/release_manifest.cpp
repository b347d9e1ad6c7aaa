/*
 * Turns latest.json text into a ReleaseManifest and fetches it. read_release_manifest first
 * gathers the four fields into a pointer table, from either an object or a positional array. It
 * then copies the three text fields and checks files, including the values of keys repeated
 * earlier in the document. fetch_release_manifest wraps the reader with a GET, a status check and
 * a size-bounded body read.
 */
#include "updater/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <array>

#include "runtime/http_client.hpp"
#include "runtime/json_document.hpp"
#include "runtime/text.hpp"

namespace quorvane::updater {

std::string release_base() {
  return std::string(config::dist_url) + "/quorvane/releases";
}

Result<ReleaseManifest> read_release_manifest(std::string_view text) {
  // The JSON reader skips a byte-order mark; the manifest must not carry one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return fail("a byte-order mark precedes the manifest");
  auto document = runtime::parse_json_document(text);
  if (!document)
    return fail(document.error());
  const nlohmann::json& root = document->root;
  static constexpr std::array<std::string_view, 4> names{"version", "date", "files", "changelog"};
  // names, fields and texts share positions: 0 version, 1 date, 2 files, 3 changelog.
  std::array<const nlohmann::json*, 4> fields{}; // null while absent
  if (root.is_array()) {
    // An array of three elements leaves changelog absent; two or five elements are refused.
    if (root.size() < 3 || root.size() > 4)
      return fail(root.size() < 3 ? "too few elements" : "too many elements");
    for (std::size_t i = 0; i < root.size(); ++i)
      fields[i] = &root[i];
  } else if (root.is_object()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A field repeated at the top level is refused before it is looked up.
      if (document->is_repeated("", names[i]))
        return fail(fmt::format("duplicate field `{}`", names[i]));
      auto it = root.find(names[i]);
      fields[i] = it == root.end() ? nullptr : &*it;
    }
  } else {
    return fail("the manifest is not an object or an array");
  }

  ReleaseManifest manifest;
  // The files slot has no text target, so the loop below only checks that files is present; its
  // contents are read separately.
  std::string* const texts[] = {&manifest.version, &manifest.date, nullptr, &manifest.changelog};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only changelog may be absent, and then it stays empty; when present it must still be a
    // string, so null is refused.
    if (!fields[i] && names[i] != "changelog")
      return fail(fmt::format("missing field `{}`", names[i]));
    if (!fields[i] || !texts[i])
      continue;
    if (!fields[i]->is_string())
      return fail(fmt::format("`{}` is not a string", names[i]));
    *texts[i] = fields[i]->get<std::string>();
  }

  // fields[2] is non-null here because a missing files entry already failed above.
  const nlohmann::json& files = *fields[2];
  if (!files.is_object())
    return fail("`files` is not an object");
  // A repeated platform keeps its last value, but every value it had must be a string.
  for (const auto& [platform, earlier] : document->repeated_in(root.is_array() ? "/2" : "/files"))
    for (const nlohmann::json& value : earlier)
      if (!value.is_string())
        return fail("a value inside `files` is not a string");
  // Entries go into a std::map, so they end up ordered by key whatever their order in the text.
  for (const auto& [platform, value] : files.items()) {
    if (!value.is_string())
      return fail("a value inside `files` is not a string");
    manifest.files.emplace(platform, value.get<std::string>());
  }
  return manifest;
}

runtime::Task<Result<ReleaseManifest>> fetch_release_manifest(std::string release_base) {
  auto response = co_await runtime::http_get(release_base + "/latest.json");
  if (!response)
    co_return fail("Failed to fetch release manifest: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Release manifest request failed: " +
                   runtime::format_http_status(response->status()));
  // The body is read only up to document_limit; a read failure is reported under the parse prefix.
  auto body = co_await response->read_all(runtime::HttpResponse::document_limit);
  if (!body)
    co_return fail("Failed to parse release manifest: " + body.error());
  auto manifest = read_release_manifest(*body);
  if (!manifest)
    // The client's description of a body it could not decode; the reader's detail stays out.
    co_return fail("Failed to parse release manifest: error decoding response body");
  co_return std::move(*manifest);
}

} // namespace quorvane::updater
