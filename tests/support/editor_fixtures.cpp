/*
 * Builds and measures inputs for editor tests with the system's ffmpeg: a clip of timed grey
 * steps, decoding of PNG data URLs with OpenSSL's Base64, and the size and centre colour of a PNG.
 * grey_level is the one mapping that make_grey_steps_clip draws with and grey_step_of inverts.
 * RecordingFfmpeg writes a wrapper script that appends "start" lines with unit-separated arguments
 * and "end" lines to a log; runs and timeline parse that log back.
 */
#include "support/editor_fixtures.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support/fixtures.hpp"

namespace quorvane::testing {

namespace {

std::uint8_t grey_level(int step) {
  // This fits in a byte only up to step 11 (16 + 220 = 236); step 12 would give 256.
  return static_cast<std::uint8_t>(16 + 20 * step);
}

} // namespace

std::filesystem::path make_grey_steps_clip(const std::filesystem::path& path, int seconds,
                                           int width, int height) {
  std::string graph;
  std::string inputs;
  for (int k = 0; k <= seconds; ++k) {
    // The first and last segments are half a second long, so each change falls at k + 0.5 s. With
    // seconds = 3 the lengths are 0.5, 1, 1 and 0.5, which total 3 s.
    const double length = (k == 0 || k == seconds) ? 0.5 : 1.0;
    const unsigned level = grey_level(k);
    // The same level fills all three hex digits of the colour: level 36 gives 0x242424.
    graph += fmt::format("color=c=0x{0:02X}{0:02X}{0:02X}:s={1}x{2}:r=20:d={3}[s{4}];", level,
                         width, height, length, k);
    inputs += fmt::format("[s{}]", k);
  }
  // The seconds + 1 segments are joined in order into the single output [v].
  graph += fmt::format("{}concat=n={}:v=1:a=0[v]", inputs, seconds + 1);
  run_program("/usr/bin/ffmpeg",
              {"-y", "-v", "error", "-filter_complex", graph, "-map", "[v]", "-c:v", "libx264",
               "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()});
  return path;
}

int grey_step_of(std::uint8_t level) {
  int best = 0;
  // Only steps 0 to 11 are tried, and the strict comparison keeps the lower step on a tie. For
  // level 30 the distance to step 0 (16) is 14 and to step 1 (36) is 6, so the result is 1.
  for (int k = 1; k <= 11; ++k)
    if (std::abs(level - grey_level(k)) < std::abs(level - grey_level(best)))
      best = k;
  return best;
}

std::string png_bytes_of_data_url(const std::string& url) {
  static const std::string prefix = "data:image/png;base64,";
  // rfind with position 0 only matches the prefix at the very start.
  if (url.rfind(prefix, 0) != 0)
    throw std::runtime_error("not a PNG data URL: " + url.substr(0, 40));
  const std::string text = url.substr(prefix.size());
  if (text.size() % 4 != 0)
    throw std::runtime_error("Base64 text is not a multiple of four long");
  // Every 4 Base64 characters decode to 3 bytes, so this is the most the text can hold.
  std::string bytes(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0)
    throw std::runtime_error("invalid Base64");
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::size_t padding = 0;
  // For "QQ==" EVP_DecodeBlock returns 3; two '=' are counted, leaving 1 real byte.
  for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
    ++padding;
  bytes.resize(static_cast<std::size_t>(n) - padding);
  return bytes;
}

PngSize png_size(const std::string& png) {
  static const std::string signature = "\x89PNG\r\n\x1a\n";
  // 24 bytes cover the 8-byte signature, the chunk length, "IHDR" and then the big-endian width at
  // offset 16 and height at offset 20.
  if (png.size() < 24 || png.compare(0, 8, signature) != 0 || png.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error("not a PNG file");
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
      v = v << 8 | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

std::array<std::uint8_t, 3> png_centre_rgb(const std::string& png,
                                           const std::filesystem::path& scratch) {
  const auto file = scratch / "centre-probe.png";
  write_file(file, png);
  // The crop keeps the pixel at (iw/2, ih/2), e.g. (32, 24) for 64×48, and rgb24 raw output yields
  // exactly 3 bytes on standard output.
  const std::string rgb = run_program("/usr/bin/ffmpeg", {"-v", "error", "-i", file.string(), "-vf",
                                                          "crop=1:1:iw/2:ih/2", "-f", "rawvideo",
                                                          "-pix_fmt", "rgb24", "-"});
  std::filesystem::remove(file);
  if (rgb.size() != 3)
    throw std::runtime_error("expected one pixel, got " + std::to_string(rgb.size()) + " bytes");
  return {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
          static_cast<std::uint8_t>(rgb[2])};
}

RecordingFfmpeg::RecordingFfmpeg(const std::filesystem::path& dir,
                                 const RecordingFfmpegOptions& options)
    : program_(dir / "recording-ffmpeg"), log_(dir / "recording-ffmpeg.log") {
  // The log path is single-quoted in the script, so it must not contain a quote.
  std::string script = fmt::format("log='{}'\n", log_.string());
  // Each argument is preceded by byte 037, so arguments with spaces stay whole; runs splits on
  // that byte.
  script += "{ printf 'start'; for a in \"$@\"; do printf '\\037%s' \"$a\"; done; "
            "printf '\\n'; } >> \"$log\"\n";
  script += "for a in \"$@\"; do last=$a; done\n";
  if (!options.refuse_output_suffix.empty()) {
    // A refused run writes "end" before exiting, so the timeline still pairs it with its start.
    script += fmt::format("case \"$last\" in *'{}') printf 'end\\n' >> \"$log\"; exit 1 ;; esac\n",
                          options.refuse_output_suffix);
  }
  if (!options.hang_argument_suffix.empty()) {
    script +=
        fmt::format("for a in \"$@\"; do case \"$a\" in *'{}') exec sleep 120 ;; esac; done\n",
                    options.hang_argument_suffix);
  }
  // The real ffmpeg's status is saved before logging "end" and is returned as the script's own.
  script += "/usr/bin/ffmpeg \"$@\"\nrc=$?\nprintf 'end\\n' >> \"$log\"\nexit $rc";
  write_script(program_, script);
  // The empty log exists from the start, so runs and timeline answer empty before any run.
  write_file(log_, "");
}

std::vector<std::vector<std::string>> RecordingFfmpeg::runs() const {
  std::vector<std::vector<std::string>> runs;
  std::istringstream lines(read_file(log_));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("start", 0) != 0)
      continue;
    std::vector<std::string> args;
    std::size_t at = line.find('\037');
    while (at != std::string::npos) {
      const std::size_t next = line.find('\037', at + 1);
      // For "start\037-i\037a.mp4" this yields {"-i", "a.mp4"}; the last argument takes the rest
      // of the line.
      args.push_back(line.substr(at + 1, next == std::string::npos ? next : next - at - 1));
      at = next;
    }
    runs.push_back(std::move(args));
  }
  return runs;
}

std::vector<std::string> RecordingFfmpeg::timeline() const {
  std::vector<std::string> events;
  std::istringstream lines(read_file(log_));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("start", 0) == 0)
      events.push_back("start " + line.substr(line.rfind('\037') + 1));
    else
      events.push_back(line);
  }
  return events;
}

} // namespace quorvane::testing
