#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::runtime {

/// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD (one per maximal
/// invalid subpart, as the Unicode standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// A code point read from UTF-8 text and the number of bytes it took.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
  bool invalid = false; ///< the bytes were no UTF-8: `value` is U+FFFD in their place
};

/// The code point that starts at `pos` (below the text's size); an invalid sequence reads as
/// U+FFFD over the same bytes that decode_utf8_lossy replaces with one, and is marked so.
CodePoint decode_code_point(std::string_view text, std::size_t pos);

/// A path's bytes as text that goes through the page and comes back whole: in a path that is
/// not valid UTF-8, each byte of an invalid sequence, and each byte of a code point from
/// U+F780 to U+F7FF, becomes the code point U+F700 + byte. Valid UTF-8 is left as it is.
std::string path_to_page(std::string_view bytes);

/// The bytes `path_to_page` made `text` from. Text whose bytes so read are valid UTF-8 was
/// never made that way and comes back as it is.
std::string path_from_page(std::string_view text);

/// "60 seconds", "0.5 seconds", "1 second": a time limit as the error texts name it.
std::string seconds_text(std::chrono::milliseconds limit);

/// "3 MiB": whole mebibytes, rounded up, so that a size just above a limit never reads as the
/// limit; or rounded down (`round_up` false), so that free room never reads as more than it is.
std::string mebibytes_text(std::uint64_t bytes, bool round_up = true);

/// "exit code: N", or "exit code: 0x..." in lower-case hexadecimal when bit 31 is set.
std::string format_exit_status(std::uint32_t code);

/// An HTTP status as "404 Not Found", or "599 <unknown status code>" without a reason phrase.
std::string format_http_status(int status);

} // namespace quorvane::runtime
