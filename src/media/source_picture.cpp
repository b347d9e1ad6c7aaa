#include "media/source_picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "media/number_text.hpp"
#include "media/probe.hpp"

namespace quorvane::media {

namespace {

struct Shape {
  std::uint32_t num;
  std::uint32_t den;
};

// A pixel shape beyond 4:1 either way is a broken tag, not a camera's: such a file keeps its
// stored size, as it always did.
std::optional<Shape> pixel_shape(const std::optional<std::string>& text) {
  if (!text)
    return std::nullopt;
  const auto colon = text->find(':');
  if (colon == std::string::npos)
    return std::nullopt;
  const auto num = parse_u64(std::string_view(*text).substr(0, colon));
  const auto den = parse_u64(std::string_view(*text).substr(colon + 1));
  constexpr auto most = std::numeric_limits<std::uint32_t>::max();
  if (!num || !den || *num == 0 || *den == 0 || *num > most || *den > most)
    return std::nullopt;
  if (*num > 4 * *den || *den > 4 * *num)
    return std::nullopt;
  const std::uint64_t g = std::gcd(*num, *den);
  return Shape{static_cast<std::uint32_t>(*num / g), static_cast<std::uint32_t>(*den / g)};
}

// FFprobe's names to zscale's, for the few an HDR source is made with; anything else is taken
// for what HDR video nearly always is (BT.2020, limited range).
std::string_view pick(const std::optional<std::string>& given,
                      std::initializer_list<std::string_view> known, std::string_view fallback) {
  if (given)
    for (std::string_view name : known)
      if (name == *given)
        return name;
  return fallback;
}

// Sample formats of more than 8 bits carry their byte order in the name ("yuv420p10le"); the
// 8-bit ones have none.
bool deep_format(const std::optional<std::string>& pix_fmt) {
  return pix_fmt && (pix_fmt->ends_with("le") || pix_fmt->ends_with("be"));
}

} // namespace

SourcePicture source_picture_from(const FfprobeStream& video) {
  SourcePicture picture;
  picture.width = video.width.value_or(0);
  picture.height = video.height.value_or(0);
  // FFmpeg turns the picture before every filter, the pixel's shape with it.
  const bool turned = quarter_turn(video.rotation);
  if (turned)
    std::swap(picture.width, picture.height);
  if (const auto shape = pixel_shape(video.sample_aspect_ratio);
      shape && picture.width != 0 && picture.height != 0) {
    picture.sar_num = turned ? shape->den : shape->num;
    picture.sar_den = turned ? shape->num : shape->den;
  }

  if (video.color_transfer == "smpte2084")
    picture.transfer = SourcePicture::Transfer::pq;
  else if (video.color_transfer == "arib-std-b67")
    picture.transfer = SourcePicture::Transfer::hlg;
  picture.primaries =
      pick(video.color_primaries, {"bt2020", "bt709", "smpte432", "smpte431"}, "bt2020");
  picture.matrix = pick(video.color_space, {"bt2020nc", "bt2020c", "bt709"}, "bt2020nc");
  picture.range = pick(video.color_range, {"tv", "pc"}, "tv");

  // "tb" is coded top first but shown bottom first, "bt" the other way round: the order on
  // screen is what a deinterlacer needs.
  if (video.field_order == "tt" || video.field_order == "bt")
    picture.fields = SourcePicture::Fields::top_first;
  else if (video.field_order == "bb" || video.field_order == "tb")
    picture.fields = SourcePicture::Fields::bottom_first;

  picture.deep = deep_format(video.pix_fmt);
  picture.stream = video.index;
  return picture;
}

std::string deinterlace_filter(const SourcePicture& picture) {
  switch (picture.fields) {
  case SourcePicture::Fields::top_first:
    return "bwdif=mode=send_frame:parity=tff";
  case SourcePicture::Fields::bottom_first:
    return "bwdif=mode=send_frame:parity=bff";
  case SourcePicture::Fields::progressive:
    break;
  }
  return {};
}

std::string tone_map_filter(const SourcePicture& picture) {
  if (!picture.hdr())
    return {};
  const bool pq = picture.transfer == SourcePicture::Transfer::pq;
  const std::string_view transfer = pq ? "smpte2084" : "arib-std-b67";
  // Linear light in BT.709's primaries with HDR's reference white (203 nits) as 1, so that
  // what the picture holds as white comes out as SDR's white. Mobius keeps everything below
  // its knee as it is and rolls off only what lies above towards the format's peak (PQ's
  // 10,000 nits, HLG's 1,000): a fixed peak, since the mastering metadata is often missing
  // or wrong, and nothing of SDR's range depends on it. The knee stands just below white,
  // where reference white still lands at Y 233. No desaturation, which would grey the
  // picture. Each step names what it takes, since a frame's own tags may say nothing.
  return "zscale=tin=" + std::string(transfer) + ":pin=" + std::string(picture.primaries) +
         ":min=" + std::string(picture.matrix) + ":rin=" + std::string(picture.range) +
         ":t=linear:p=bt709:npl=203,format=gbrpf32le,tonemap=tonemap=mobius:param=0.95:peak=" +
         (pq ? "49.26" : "4.926") +
         ":desat=0,zscale=tin=linear:pin=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";
}

std::uint32_t even_width(std::uint32_t width) {
  return width == 1 ? 2 : width - width % 2;
}

std::uint32_t display_width(std::uint32_t stored, const SourcePicture& picture) {
  const double width = std::round(static_cast<double>(stored) * picture.sar_num / picture.sar_den);
  return static_cast<std::uint32_t>(
      std::clamp(width, 1.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

std::string square_pixel_scale(std::uint32_t width, std::uint32_t frame_width,
                               std::uint32_t frame_height, const SourcePicture& picture,
                               std::uint32_t multiple) {
  // In the order the page computes it, so that both round alike.
  const double rows = std::round(static_cast<double>(width) * frame_height * picture.sar_den /
                                 (static_cast<double>(frame_width) * picture.sar_num * multiple));
  const auto height = static_cast<std::uint64_t>(std::max(rows, 1.0)) * multiple;
  return "scale=" + std::to_string(width) + ":" + std::to_string(height) + ",setsar=1";
}

std::string join_filters(std::initializer_list<std::string_view> filters) {
  std::string joined;
  for (std::string_view filter : filters) {
    if (filter.empty())
      continue;
    if (!joined.empty())
      joined += ',';
    joined += filter;
  }
  return joined;
}

} // namespace quorvane::media
