/*
 * Serves the program's embedded pages. A page is found in a table of Brotli-compressed files by
 * exact path, decompressed to the size its entry records, and labelled with a content type taken
 * from its extension. A separate function builds the Content-Security-Policy string, which has at
 * most one connect source. The functions share no state.
 */
#include "shell/pages.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace quorvane::shell {

std::string_view content_type_for(std::string_view path) {
  // The extension is whatever follows the last dot anywhere in the path. So "a.b/file" gives
  // "b/file" and, like a path with no dot or an upper-case "PNG", falls to the octet-stream
  // default.
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html")
    return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs")
    return "text/javascript; charset=utf-8";
  if (ext == "css")
    return "text/css; charset=utf-8";
  if (ext == "json")
    return "application/json";
  if (ext == "svg")
    return "image/svg+xml";
  if (ext == "png")
    return "image/png";
  if (ext == "jpg" || ext == "jpeg")
    return "image/jpeg";
  if (ext == "ico")
    return "image/x-icon";
  if (ext == "webp")
    return "image/webp";
  if (ext == "woff2")
    return "font/woff2";
  if (ext == "wasm")
    return "application/wasm";
  if (ext == "txt")
    return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

std::string page_policy(std::string_view report_endpoint) {
  // A source is one token of printable characters; anything else would end it or start a
  // directive of its own.
  const bool usable =
      !report_endpoint.empty() &&
      report_endpoint.find_first_of(" ;,'\"") == std::string_view::npos &&
      std::ranges::all_of(report_endpoint, [](char c) { return c > 0x20 && c < 0x7f; });
  std::string policy = "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                       "img-src 'self' data:; font-src 'self'; connect-src ";
  // A rejected endpoint becomes 'none', so the policy allows no connection and stays well-formed.
  policy += usable ? std::string(report_endpoint) : std::string("'none'");
  policy += "; object-src 'none'; frame-src 'none'; base-uri 'none'; form-action 'none'";
  return policy;
}

Result<std::string> brotli_decompress(std::span<const std::uint8_t> data, std::size_t size) {
  std::string out(size, '\0');
  // decoded carries the buffer's capacity in and the written length out. Data that would decode to
  // more than size does not return SUCCESS, and data that decodes to less fails the size
  // comparison.
  std::size_t decoded = size;
  const auto status = BrotliDecoderDecompress(data.size(), data.data(), &decoded,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != size)
    return fail("the embedded page is damaged");
  return out;
}

std::optional<ServedPage> serve_page(std::span<const PageFile> table, std::string_view path) {
  for (const PageFile& file : table) {
    if (file.path != path)
      continue;
    auto bytes = brotli_decompress(file.compressed, file.size);
    // A damaged entry is answered like a missing path. The search stops at the first entry with
    // that path.
    if (!bytes)
      return std::nullopt;
    return ServedPage{std::string(content_type_for(path)), std::move(*bytes)};
  }
  return std::nullopt;
}

} // namespace quorvane::shell
