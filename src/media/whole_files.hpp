#pragma once
#include <string>

namespace quorvane::media {

/// True when the file is a whole MP4: top-level boxes that fill it exactly, an index ("moov")
/// and media data ("mdat") among them. A file cut off, or one whose end was never written,
/// fails.
bool whole_mp4(const std::string& path);

/// True when the file is a whole PNG: its signature first and its IEND chunk last.
bool whole_png(const std::string& path);

} // namespace quorvane::media
