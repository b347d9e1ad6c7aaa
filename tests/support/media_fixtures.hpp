#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quorvane::testing {

/// A stand-in for a program that writes `out` to standard output and `err` to standard error
/// and exits with `code`.
std::filesystem::path fake_program(const std::filesystem::path& path, const std::string& out,
                                   int code = 0, const std::string& err = "");

/// The eight required keys of a compression record, small and fast: 160 wide at "ultrafast".
nlohmann::json compress_settings(const std::filesystem::path& input,
                                 const std::filesystem::path& output, bool keep_audio = true);

/// The types of the top-level boxes of an MP4 file, in file order ("ftyp", "moov", ...).
std::vector<std::string> mp4_top_level_boxes(const std::filesystem::path& path);

/// The system ffprobe's view of a file's streams ("-show_streams").
nlohmann::json probe_streams(const std::filesystem::path& path);

/// A small PNG image of one colour, made with the system's ffmpeg.
std::filesystem::path make_png(const std::filesystem::path& path, int width, int height);

/// A 1280 x 720 H.264 clip stored with a display matrix that turns it by `degrees`, as a
/// phone records a portrait video.
std::filesystem::path make_turned_clip(const std::filesystem::path& path, int degrees,
                                       double seconds = 1.0);

/// An MP4 whose first stream is an attached cover picture (a 600 x 600 JPEG), followed by a
/// 320 x 240 video stream with audio, or with `cover_only` by an AAC tone alone, as in a
/// music file.
std::filesystem::path make_cover_art_mp4(const std::filesystem::path& path,
                                         bool cover_only = false);

/// A 320 x 180 testsrc2 clip, the picture make_clip's testsrc2 shows, coded as phones code HDR:
/// 10-bit HEVC in BT.2020 with the transfer `transfer` ("smpte2084" for PQ, "arib-std-b67" for
/// HLG), SDR white at HDR's reference white of 203 nits. Video only. With `letterbox_height`,
/// black bars above and below make the frame that tall.
std::filesystem::path make_hdr_clip(const std::filesystem::path& path, const std::string& transfer,
                                    double seconds = 1.0, int letterbox_height = 0);

/// Where the white box of make_white_box_clip sits.
inline constexpr int white_box_x = 120, white_box_y = 50, white_box_side = 80;

/// Colour bars (75 %, within every gamut) at 320 x 180 with a full-white box on them, one
/// second coded without loss. `transfer` "bt709" gives the SDR original (8-bit H.264); PQ
/// ("smpte2084") and HLG ("arib-std-b67") give it as HDR with its white at 203 nits (10-bit
/// HEVC in BT.2020), with the mastering metadata of a 1000-nit display when `mastered`.
std::filesystem::path make_white_box_clip(const std::filesystem::path& path,
                                          const std::string& transfer, bool mastered = false);

/// How a recorder timed a fixture's uneven frames.
enum class Recorder {
  screen_mp4,    ///< 98 frames in bursts on a 60 fps grid, 3.67 s, H.264 in MP4
  screen_mov,    ///< 23 frames at times of their own in 1/600 s ticks, 2.68 s, QuickTime
  matroska_gaps, ///< 50 of 120 frames at 25 fps, the rest left out, 4.76 s, Matroska
  gif,           ///< 26 frames with delays of 3 to 15 hundredths, 2.41 s
};

/// A 160 x 120 video-only clip whose frames come unevenly, written as `recorder` writes
/// them: every frame at its own time, none repeated to fill a constant rate.
std::filesystem::path make_uneven_clip(const std::filesystem::path& path, Recorder recorder);

/// A 1920 x 1080 interlaced testsrc2 clip, top field first and tagged so: each frame holds two
/// moments 1/50 s apart, 25 frames a second. Video only.
std::filesystem::path make_interlaced_clip(const std::filesystem::path& path, double seconds = 1.0);

/// A white disc on black, round on screen, stored `width` x `height` with pixels of the shape
/// `sar_num`:`sar_den` (so `display_width` columns wide on screen). Video only, 10 frames.
std::filesystem::path make_disc_clip(const std::filesystem::path& path, int width, int height,
                                     int sar_num, int sar_den, int display_width);

/// One decoded picture as 8-bit RGB.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::string pixels; ///< width * height * 3 bytes
};
/// The frame of `path` at `seconds` (a still image: its picture), decoded by the system's
/// ffmpeg.
RgbPicture decode_rgb(const std::filesystem::path& path, double seconds = 0);

/// The mean HSV saturation of the picture's pixels, 0 to 1.
double mean_saturation(const RgbPicture& picture);

/// The bounding box of the pixels for which `chosen` (red, green, blue) is true; empty when
/// there are none.
struct PixelBox {
  int x = 0, y = 0, w = 0, h = 0;
};
PixelBox box_of(const RgbPicture& picture,
                const std::function<bool(std::uint8_t, std::uint8_t, std::uint8_t)>& chosen);
/// The pixels brighter than mid-grey.
PixelBox bright_box(const RgbPicture& picture);

/// True when the file begins with the PNG signature.
bool is_png(const std::filesystem::path& path);

} // namespace quorvane::testing
