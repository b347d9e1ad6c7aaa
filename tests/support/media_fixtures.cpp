/*
 * Builds media inputs for tests with the system's ffmpeg and reads results back as MP4 box lists,
 * ffprobe streams and decoded RGB frames. Most builders hand a lavfi source, a filter chain and
 * output options to encode_lavfi. make_cover_art_mp4 also rewrites the finished file's moov box so
 * the cover track comes first. decode_rgb feeds mean_saturation, box_of and bright_box, which
 * measure one decoded frame.
 */
#include "support/media_fixtures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

#include "support/fixtures.hpp"

namespace quorvane::testing {

nlohmann::json compress_settings(const std::filesystem::path& input,
                                 const std::filesystem::path& output, bool keep_audio) {
  // These are settings for the compression command, fixed at small, fast values apart from the
  // paths and the audio choice.
  return nlohmann::json{{"inputPath", input.string()},
                        {"outputPath", output.string()},
                        {"width", 160},
                        {"crf", 30},
                        {"preset", "ultrafast"},
                        {"keepAudio", keep_audio},
                        {"audioBitrate", "64k"},
                        {"maxFps", 0}};
}

namespace fs = std::filesystem;

fs::path fake_program(const fs::path& path, const std::string& out, int code,
                      const std::string& err) {
  // The output texts live in files beside the script, so their contents never need quoting inside
  // it.
  const fs::path out_file = path.string() + ".out";
  const fs::path err_file = path.string() + ".err";
  write_file(out_file, out);
  write_file(err_file, err);
  return write_script(path, fmt::format("cat '{}'\ncat '{}' >&2\nexit {}", out_file.string(),
                                        err_file.string(), code));
}

std::vector<std::string> mp4_top_level_boxes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  const auto file_size = fs::file_size(path);
  std::vector<std::string> boxes;
  std::uint64_t offset = 0;
  // Only top-level boxes are walked, jumping by each box's size. Sixteen bytes are read so a
  // 64-bit size is available when one is used.
  while (offset + 8 <= file_size) {
    std::array<unsigned char, 16> header{};
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(header.data()), 16);
    // The first four bytes hold a big-endian size, and bytes 4 to 7 hold the type name.
    std::uint64_t size = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                         (std::uint64_t{header[2]} << 8) | header[3];
    boxes.emplace_back(reinterpret_cast<const char*>(header.data()) + 4, 4);
    // Size 1 means the real 64-bit size follows in bytes 8 to 15; size 0 means the box runs to the
    // end of the file.
    if (size == 1) {
      size = 0;
      for (int i = 8; i < 16; ++i)
        size = (size << 8) | header[static_cast<std::size_t>(i)];
    } else if (size == 0) {
      break; // the box reaches to the end of the file
    }
    // A size below the 8-byte header would never move the offset forward.
    if (size < 8)
      throw std::runtime_error("broken box in " + path.string());
    offset += size;
  }
  return boxes;
}

nlohmann::json probe_streams(const fs::path& path) {
  // ffprobe's JSON output holds the streams as an array under "streams".
  return nlohmann::json::parse(
      run_program("/usr/bin/ffprobe",
                  {"-v", "error", "-of", "json", "-show_streams", path.string()}))["streams"];
}

fs::path make_png(const fs::path& path, int width, int height) {
  // This writes one red frame; the extension of path picks the image format.
  run_program("/usr/bin/ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                  fmt::format("color=c=red:size={}x{}", width, height), "-frames:v",
                                  "1", path.string()});
  return path;
}

fs::path make_turned_clip(const fs::path& path, int degrees, double seconds) {
  const fs::path stored = path.string() + ".stored.mp4";
  make_clip(stored, {.seconds = seconds, .width = 1280, .height = 720, .audio = false});
  // Stream copy keeps the 1280×720 pixels untouched and only sets the rotate tag on the video
  // stream.
  run_program("/usr/bin/ffmpeg",
              {"-y", "-v", "error", "-i", stored.string(), "-c", "copy", "-metadata:s:v:0",
               fmt::format("rotate={}", degrees), path.string()});
  fs::remove(stored);
  return path;
}

namespace {

// This is big-endian; callers must keep at + 4 within bytes.
std::uint32_t read_u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Box {
  std::string type;
  std::size_t begin;
  std::size_t size;
};

// Only 32-bit sizes are read: a size-1 box counts as smaller than 8 and throws, as does any box
// running past end.
std::vector<Box> boxes_in(const std::string& bytes, std::size_t begin, std::size_t end) {
  std::vector<Box> boxes;
  while (begin + 8 <= end) {
    const std::uint32_t size = read_u32(bytes, begin);
    if (size < 8 || begin + size > end)
      throw std::runtime_error("an MP4 box this fixture cannot read");
    boxes.push_back({bytes.substr(begin + 4, 4), begin, size});
    begin += size;
  }
  return boxes;
}

} // namespace

fs::path make_cover_art_mp4(const fs::path& path, bool cover_only) {
  const fs::path cover = path.string() + ".cover.jpg";
  // A 600×600 blue JPEG serves as the cover picture.
  run_program("/usr/bin/ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i",
                                  "color=c=blue:size=600x600", "-frames:v", "1", cover.string()});
  std::vector<std::string> args = {"-y", "-v", "error", "-i", cover.string()};
  const fs::path video = path.string() + ".video.mp4";
  // Mapping the picture input first makes the cover stream v:0, which the disposition below marks
  // as an attached picture.
  if (cover_only) {
    // A music file: its tone, and the cover as its only picture.
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=d=1", "-map", "0", "-map", "1", "-c:v",
                             "copy", "-c:a", "aac"});
  } else {
    make_clip(video, {.seconds = 1, .width = 320, .height = 240});
    // The cover is mapped before the clip, so it is v:0 here too; both are stream-copied.
    args.insert(args.end(), {"-i", video.string(), "-map", "0", "-map", "1", "-c", "copy"});
  }
  args.insert(args.end(), {"-disposition:v:0", "attached_pic", "-f", "mp4", path.string()});
  run_program("/usr/bin/ffmpeg", args);
  fs::remove(cover);
  // The music file is returned without reordering.
  if (cover_only)
    return path;
  fs::remove(video);

  // The muxer stores the picture after the tracks; moving it ahead of them inside "moov"
  // makes it the first stream a reader meets. The box keeps its size, so no offset moves.
  std::string bytes = read_file(path);
  for (const Box& top : boxes_in(bytes, 0, bytes.size())) {
    if (top.type != "moov")
      continue;
    const auto children = boxes_in(bytes, top.begin + 8, top.begin + top.size);
    std::string cover_box;
    std::string others;
    std::size_t first_track = std::string::npos;
    for (const Box& child : children) {
      const std::string body = bytes.substr(child.begin, child.size);
      // The cover is found in the "udta" box that moov holds and is taken out of the sequence.
      if (child.type == "udta") {
        cover_box = body;
        continue;
      }
      // This is the offset in others where the first trak starts. Children mvhd, trak, trak, udta
      // become mvhd, udta, trak, trak.
      if (child.type == "trak" && first_track == std::string::npos)
        first_track = others.size();
      others += body;
    }
    if (cover_box.empty() || first_track == std::string::npos)
      throw std::runtime_error("no cover picture in " + path.string());
    others.insert(first_track, cover_box);
    // Only moov's body after its 8-byte header is replaced, with the same length, so moov's size
    // and every later offset stay valid.
    bytes.replace(top.begin + 8, top.size - 8, others);
  }
  write_file(path, bytes);
  return path;
}

namespace {

// Encodes a lavfi source through `filters` into `path` with the output options `options`.
void encode_lavfi(const fs::path& path, const std::string& source, const std::string& filters,
                  const std::vector<std::string>& options) {
  // The input and its filters come first, then the output options, and the file name last.
  std::vector<std::string> args = {"-y", "-v",   "error", "-f",   "lavfi",
                                   "-i", source, "-vf",   filters};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path.string());
  run_program("/usr/bin/ffmpeg", args);
}

} // namespace

fs::path make_hdr_clip(const fs::path& path, const std::string& transfer, double seconds,
                       int letterbox_height) {
  // The pad ends in a comma so it joins the zscale chain that follows; the source is always 320
  // pixels wide.
  const std::string bars =
      letterbox_height > 0 ? fmt::format("pad=320:{}:0:(oh-ih)/2:black,", letterbox_height) : "";
  // One name serves as both zscale's t= and ffmpeg's -color_trc, so it must be valid for both.
  // npl=203 is the nominal peak the existing comment below names.
  const std::string to_hdr = "zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" + transfer +
                             ":m=bt2020nc:p=bt2020:r=tv:npl=203,format=yuv420p10le";
  encode_lavfi(path, fmt::format("testsrc2=size=320x180:rate=25:duration={}", seconds),
               bars + to_hdr,
               {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc",
                "-color_range", "tv"});
  return path;
}

fs::path make_white_box_clip(const fs::path& path, const std::string& transfer, bool mastered) {
  const std::string picture = fmt::format("drawbox=x={}:y={}:w={}:h={}:color=white:t=fill",
                                          white_box_x, white_box_y, white_box_side, white_box_side);
  const std::string source = "smptebars=size=320x180:rate=25:duration=1";
  // The SDR case stays 8-bit H.264 with qp 0, which is lossless, and returns early.
  if (transfer == "bt709") {
    encode_lavfi(path, source, picture + ",format=yuv420p",
                 {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0"});
    return path;
  }
  // zscale's nominal peak is the light of SDR's white: BT.2408's reference white.
  std::string x265 = "log-level=error:lossless=1";
  // Mastered clips also carry x265's master-display and max-cll metadata.
  if (mastered)
    x265 += ":master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
            "L(10000000,50):max-cll=1000,400";
  encode_lavfi(path, source,
               picture + ",format=yuv420p,zscale=tin=bt709:min=bt709:pin=bt709:rin=tv:t=" +
                   transfer + ":m=bt2020nc:p=bt2020:r=tv:npl=203,format=yuv420p10le",
               {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", x265, "-color_primaries",
                "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc", "-color_range", "tv"});
  return path;
}

fs::path make_uneven_clip(const fs::path& path, Recorder recorder) {
  // Each frame keeps the time the filter gives it ("passthrough"): what a recorder that
  // writes a frame only when the picture changes stores.
  struct Shape {
    std::string source, frames;
    std::vector<std::string> options;
  };
  const std::vector<std::string> h264 = {"-c:v",      "libx264",  "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p"};
  Shape shape;
  switch (recorder) {
  case Recorder::screen_mp4:
    // A 60 fps source keeps frame n when (3n² + n) mod 9 < 4. n=0 gives 0 and is kept, n=1 gives 4
    // and is dropped, n=2 gives 5 and is dropped, n=3 gives 3 and is kept.
    shape = {"testsrc2=size=160x120:rate=60:duration=3.684", "select='lt(mod(3*n*n+n,9),4)'", h264};
    break;
  case Recorder::screen_mov:
    // In 1/600 ticks each frame after the first adds 10·(1 + 5N² mod 13). N=1 adds 60 ticks (0.1
    // s) and N=2 adds 80; the trim keeps 23 frames.
    shape = {"testsrc2=size=160x120:rate=60:duration=10",
             "settb=1/600,setpts='if(eq(N,0),0,PREV_OUTPTS+10*(1+mod(N*N*5,13)))',"
             "trim=end_frame=23",
             h264};
    // The track timescale matches the 1/600 time base, so the ticks are stored exactly.
    shape.options.insert(shape.options.end(), {"-video_track_timescale", "600"});
    break;
  case Recorder::matroska_gaps:
    // Frame n of the 25 fps source is kept when 5n mod 12 < 5. n=0 is kept, n=1 and n=2 are
    // dropped, and n=3 (15 mod 12 = 3) is kept.
    shape = {"testsrc2=size=160x120:rate=25:duration=4.8", "select='lt(mod(n*5,12),5)'", h264};
    break;
  case Recorder::gif:
    // In centisecond ticks each step is 3 + (7N² mod 13). N=1 gives 10 (0.1 s) and N=2 gives 5;
    // the trim keeps 26 frames.
    shape = {"testsrc2=size=160x120:rate=100:duration=10",
             "settb=1/100,setpts='if(eq(N,0),0,PREV_OUTPTS+3+mod(N*N*7,13))',trim=end_frame=26",
             {"-f", "gif"}};
    break;
  }
  // Put first, passthrough sits among the output options ahead of the codec options.
  shape.options.insert(shape.options.begin(), {"-fps_mode", "passthrough"});
  encode_lavfi(path, shape.source, shape.frames, shape.options);
  return path;
}

fs::path make_interlaced_clip(const fs::path& path, double seconds) {
  // Fields from pairs of source frames are woven into top-field-first frames, and the encoder
  // flags code them as interlaced.
  encode_lavfi(path, fmt::format("testsrc2=size=1920x1080:rate=50:duration={}", seconds),
               "tinterlace=interleave_top,setfield=tff",
               {"-c:v", "libx264", "-preset", "ultrafast", "-flags", "+ildct+ilme", "-x264-params",
                "tff=1", "-pix_fmt", "yuv420p"});
  return path;
}

fs::path make_disc_clip(const fs::path& path, int width, int height, int sar_num, int sar_den,
                        int display_width) {
  // Drawn round at the size on screen, then squeezed into the stored pixels.
  const int radius = height / 5;
  // The disc is drawn at luma 235 on 16 over display_width×height, then scaled to the stored size
  // and tagged with the SAR. For example, 640 wide shown stored as 480×480 with SAR 4/3 (480·4/3 =
  // 640) still looks round.
  encode_lavfi(path, fmt::format("color=c=black:s={}x{}:r=10:d=1", display_width, height),
               fmt::format("format=gray,geq=lum='if(lt(hypot(X-{}\\,Y-{})\\,{})\\,235\\,16)',"
                           "scale={}:{},setsar={}/{},format=yuv420p",
                           display_width / 2, height / 2, radius, width, height, sar_num, sar_den),
               {"-c:v", "libx264", "-preset", "ultrafast"});
  return path;
}

RgbPicture decode_rgb(const fs::path& path, double seconds) {
  // The size comes from the first stream; at(0) throws when the file has none.
  const nlohmann::json stream = probe_streams(path).at(0);
  RgbPicture picture;
  picture.width = stream.at("width");
  picture.height = stream.at("height");
  // -ss before -i seeks the input, and one frame is written as raw rgb24 to standard output.
  picture.pixels = run_program("/usr/bin/ffmpeg", {"-v", "error", "-ss", fmt::format("{}", seconds),
                                                   "-i", path.string(), "-frames:v", "1", "-f",
                                                   "rawvideo", "-pix_fmt", "rgb24", "-"});
  // A 320×180 frame must be exactly 172800 bytes.
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3)
    throw std::runtime_error("an unexpected picture size in " + path.string());
  return picture;
}

double mean_saturation(const RgbPicture& picture) {
  const auto* p = reinterpret_cast<const unsigned char*>(picture.pixels.data());
  const std::size_t count = picture.pixels.size() / 3;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    // Each pixel's saturation is (max − min) / max: (200, 100, 100) gives 0.5. Black pixels count
    // as 0 but still enter the mean.
    const int high = std::max({p[0], p[1], p[2]});
    const int low = std::min({p[0], p[1], p[2]});
    if (high > 0)
      sum += static_cast<double>(high - low) / high;
  }
  // An empty picture answers 0 instead of dividing by zero.
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

PixelBox box_of(const RgbPicture& picture,
                const std::function<bool(std::uint8_t, std::uint8_t, std::uint8_t)>& chosen) {
  const auto* rgb = reinterpret_cast<const unsigned char*>(picture.pixels.data());
  // These start values are narrowed by any matching pixel; right staying −1 means nothing matched.
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const auto* p = rgb + (static_cast<std::size_t>(y) * picture.width + x) * 3;
      if (chosen(p[0], p[1], p[2])) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  if (right < 0)
    return {};
  // The bounds are inclusive: columns 10 to 19 give a width of 10.
  return {left, top, right - left + 1, bottom - top + 1};
}

PixelBox bright_box(const RgbPicture& picture) {
  // A pixel counts as bright when its channel sum exceeds 384, i.e. its channel mean is above 128.
  return box_of(picture, [](int r, int g, int b) { return r + g + b > 3 * 128; });
}

bool is_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 8> magic{};
  in.read(magic.data(), magic.size());
  // A missing file or one shorter than 8 bytes leaves the stream failed, so the answer is false.
  return in && std::string(magic.data(), magic.size()) == "\x89PNG\r\n\x1a\n";
}

} // namespace quorvane::testing
