#pragma once
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "media/ffprobe_records.hpp"

namespace quorvane::media {

/// What the source's picture needs on its way to an 8-bit SDR picture with square pixels, as
/// FFprobe tells it. The defaults are the common source's, which needs no filter at all.
struct SourcePicture {
  /// The size FFmpeg's filters get: the stored size, turned when the file says so; 0 unknown.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// The shape of one pixel as FFmpeg's filters get it, reduced: 1:1 when square or not told.
  std::uint32_t sar_num = 1;
  std::uint32_t sar_den = 1;

  enum class Transfer { sdr, pq, hlg };
  Transfer transfer = Transfer::sdr;
  /// zscale's names for how an HDR picture is coded; FFprobe's words are never passed on.
  std::string_view primaries = "bt2020";
  std::string_view matrix = "bt2020nc";
  std::string_view range = "tv";

  enum class Fields { progressive, top_first, bottom_first };
  Fields fields = Fields::progressive;

  /// More than 8 bits a sample, which FFmpeg's crop detection measures on another scale.
  bool deep = false;

  /// The index of the stream the picture is taken from, which every run maps; nothing when
  /// not told (FFmpeg then chooses).
  std::optional<std::uint32_t> stream;

  bool square() const { return sar_num == sar_den; }
  bool hdr() const { return transfer != Transfer::sdr; }
};

/// The picture facts of a video stream as FFprobe read it.
SourcePicture source_picture_from(const FfprobeStream& video);

/// "bwdif" with one frame for each frame, in the source's field order; empty when progressive.
std::string deinterlace_filter(const SourcePicture& picture);

/// The chain that tone-maps a PQ or HLG picture to BT.709 SDR in 8-bit 4:2:0; empty for SDR.
std::string tone_map_filter(const SourcePicture& picture);

/// The width x264 and 4:2:0 pictures take: even, 1 giving 2 (0 stays 0).
std::uint32_t even_width(std::uint32_t width);

/// Columns a frame `stored` pixels wide takes on screen, rounded; at least 1.
std::uint32_t display_width(std::uint32_t stored, const SourcePicture& picture);

/// The scale to `width` square pixels, the height following the display aspect of a frame
/// `frame_width` by `frame_height` stored pixels, rounded to the nearest multiple of
/// `multiple` as FFmpeg's scale rounds "-2" (at least one multiple): "scale=W:H,setsar=1".
std::string square_pixel_scale(std::uint32_t width, std::uint32_t frame_width,
                               std::uint32_t frame_height, const SourcePicture& picture,
                               std::uint32_t multiple);

/// Joins filter texts with ",", leaving out empty ones.
std::string join_filters(std::initializer_list<std::string_view> filters);

} // namespace quorvane::media
