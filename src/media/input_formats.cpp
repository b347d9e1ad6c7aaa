#include "media/input_formats.hpp"

#include <array>

namespace quorvane::media {

namespace {

// FFmpeg 5.1's names for what videos come in: MP4 and QuickTime ("mov" also answers for mp4,
// m4a, 3gp), Matroska and WebM, AVI, GIF, and MPEG-TS, which cameras write and which is
// sometimes named ".mp4". None of them opens another file: "mov" follows external data
// references only when asked to.
constexpr std::string_view video_demuxers = "mov,matroska,avi,gif,mpegts";
// A PNG file is read by "png_pipe" (a single picture), an animated one by "apng"; a picture of
// another kind named ".png" keeps working as before. Never "image2", which reads numbered
// sequences of files.
constexpr std::string_view image_demuxers = "png_pipe,apng,jpeg_pipe,webp_pipe";

// Demuxers whose files name other files or addresses.
constexpr std::array<std::string_view, 5> list_demuxers = {"hls", "concat", "dash", "imf",
                                                           "webm_dash_manifest"};

std::vector<std::string> options(std::string_view demuxers) {
  return {"-format_whitelist", std::string(demuxers), "-protocol_whitelist", "file"};
}

// The component FFmpeg names before a message: "[hls @ 0x55...] Format not on whitelist".
std::string_view component_of(std::string_view err, std::size_t message_at) {
  const auto line_start = err.find_last_of("\r\n", message_at);
  const std::size_t begin = line_start == std::string_view::npos ? 0 : line_start + 1;
  const std::string_view line = err.substr(begin, message_at - begin);
  if (!line.starts_with('['))
    return {};
  const auto at = line.find(" @ ");
  if (at == std::string_view::npos)
    return {};
  std::string_view name = line.substr(1, at - 1);
  return name.substr(0, name.find(','));
}

} // namespace

std::vector<std::string> video_input_options() {
  return options(video_demuxers);
}

std::vector<std::string> image_input_options() {
  return options(image_demuxers);
}

std::optional<std::string> refused_input(std::string_view err) {
  if (const auto at = err.find("Format not on whitelist"); at != std::string_view::npos) {
    const std::string format(component_of(err, at));
    for (std::string_view list : list_demuxers)
      if (format == list)
        return "The file is a playlist or a list of other files (" + format +
               "), not a video; Quorvane does not open the files it names.";
    if (format.empty())
      return std::string("The file is not in a format Quorvane reads.");
    return "The file is not in a format Quorvane reads (" + format + ").";
  }
  if (const auto at = err.find("not on whitelist 'file'"); at != std::string_view::npos) {
    const std::string protocol(component_of(err, at));
    return "The path names a " + (protocol.empty() ? std::string("network") : protocol) +
           " address, not a file; Quorvane reads only files on the disk.";
  }
  return std::nullopt;
}

} // namespace quorvane::media
