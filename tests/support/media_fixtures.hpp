#pragma once
#include <nlohmann/json.hpp>

#include <filesystem>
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
/// 320 x 240 video stream unless `cover_only`.
std::filesystem::path make_cover_art_mp4(const std::filesystem::path& path,
                                         bool cover_only = false);

/// True when the file begins with the PNG signature.
bool is_png(const std::filesystem::path& path);

} // namespace quorvane::testing
