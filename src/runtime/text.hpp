#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::runtime {

/// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD (one per maximal
/// invalid subpart, as the Unicode standard recommends).
std::string decode_utf8_lossy(std::string_view bytes);

/// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

/// "exit code: N", or "exit code: 0x..." in lower-case hexadecimal when bit 31 is set.
std::string format_exit_status(std::uint32_t code);

/// An HTTP status as "404 Not Found", or "599 <unknown status code>" without a reason phrase.
std::string format_http_status(int status);

} // namespace quorvane::runtime
