/*
 * Builds a small table of Brotli-compressed page files and checks that serve_page returns the
 * decompressed bytes of an exact path with a content type taken from its extension. It also checks
 * that page_policy writes a fixed content security policy whose connect-src is the given report
 * endpoint alone. An endpoint that is empty, or that holds a semicolon, space, comma or newline,
 * becomes 'none' there instead.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "shell/pages.hpp"

namespace quorvane::shell {
namespace {

std::vector<std::uint8_t> compress(const std::string& text) {
  // The extra room goes past the encoder's worst case; size tells the encoder the room it has and
  // comes back as the bytes it wrote.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

TEST(Pages, ServedByExactPathWithContentTypes) {
  const std::string html = "<!doctype html><p>hi</p>";
  const std::string script = "console.log(1)";
  const auto packed_html = compress(html);
  const auto packed_script = compress(script);
  // Each entry holds the request path, the compressed bytes and the size before compression.
  const PageFile table[] = {{"/index.html", packed_html, html.size()},
                            {"/assets/index-abc.js", packed_script, script.size()}};
  auto page = serve_page(table, "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bytes, html);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
  EXPECT_EQ(serve_page(table, "/assets/index-abc.js")->content_type,
            "text/javascript; charset=utf-8");
  // Matching is exact and case-sensitive: no path without a leading slash, with a trailing slash,
  // or "/" maps to index.html.
  for (const char* miss : {"/Index.html", "index.html", "/index.html/", "/", "/nope.png"})
    EXPECT_FALSE(serve_page(table, miss)) << miss;
  EXPECT_EQ(content_type_for("/quorvane-icon.png"), "image/png");
  EXPECT_EQ(content_type_for("/x.css"), "text/css; charset=utf-8");
}

// The page may reach the report endpoint and nothing else; an endpoint that would break out
// of its directive reaches nothing.
TEST(Pages, ThePolicyConnectsOnlyToTheReportEndpoint) {
  const std::string fixed = "default-src 'none'; script-src 'self'; style-src 'self' "
                            "'unsafe-inline'; img-src 'self' data:; font-src 'self'; connect-src ";
  const std::string rest = "; object-src 'none'; frame-src 'none'; base-uri 'none'; "
                           "form-action 'none'";
  EXPECT_EQ(page_policy("http://127.0.0.1:9/errors/api/1/item/"),
            fixed + "http://127.0.0.1:9/errors/api/1/item/" + rest);
  for (const char* endpoint : {"", "https://a.example/x; script-src *", "https://a.example/ x",
                               "https://a.example/,x", "https://a.example/\n"})
    EXPECT_EQ(page_policy(endpoint), fixed + "'none'" + rest) << endpoint;
}

} // namespace
} // namespace quorvane::shell
