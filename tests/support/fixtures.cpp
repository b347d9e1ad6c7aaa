/*
 * Holds the general helpers the other fixture files build on. run_program runs a program and
 * throws on any failure, the clip makers assemble ffmpeg argument lists for it, and the file
 * helpers read, write and list files or make runnable scripts. A digest and a JSON key lister give
 * tests stable values to compare.
 */
#include "support/fixtures.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runtime/files.hpp"
#include "runtime/process.hpp"

namespace quorvane::testing {

std::string run_program(const std::string& program, const std::vector<std::string>& args) {
  auto result = runtime::run_captured_blocking(program, args);
  // A program that could not be started and one that exited non-zero both throw; the second
  // message carries its standard error.
  if (!result)
    throw std::runtime_error(program + " did not run: " + result.error());
  if (result->exit_code != 0)
    throw std::runtime_error(
        fmt::format("{} failed with {}: {}", program, result->exit_code, result->err));
  return result->out;
}

std::filesystem::path make_clip(const std::filesystem::path& path, const ClipSpec& spec) {
  // With the defaults the source reads "testsrc2=size=160x120:rate=25:duration=2".
  std::vector<std::string> args = {"-y",
                                   "-v",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   fmt::format("{}=size={}x{}:rate={}:duration={}",
                                               spec.video_source, spec.width, spec.height, spec.fps,
                                               spec.seconds)};
  // The tone becomes a second lavfi input, so the output gets an audio stream.
  if (spec.audio) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i",
                 fmt::format("sine=frequency=440:sample_rate=44100:duration={}", spec.seconds)});
  }
  if (spec.letterbox_height > 0) {
    // The picture is centred vertically: 120 rows inside a 160-row frame leave (160 - 120) / 2 =
    // 20 black rows above.
    args.insert(args.end(), {"-vf", fmt::format("pad={}:{}:0:(oh-ih)/2:black", spec.width,
                                                spec.letterbox_height)});
  }
  const auto ext = path.extension().string();
  // Codecs are named only for these containers; any other extension gets ffmpeg's choice for that
  // format.
  if (ext == ".mp4" || ext == ".mov" || ext == ".mkv") {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (spec.audio)
      args.insert(args.end(), {"-c:a", "aac", "-b:a", "64k"});
  }
  // The extra arguments come after the codec options but before -shortest and the file name.
  args.insert(args.end(), spec.extra_args.begin(), spec.extra_args.end());
  // -shortest ends the file with the shorter of the video and tone inputs.
  args.insert(args.end(), {"-shortest", path.string()});
  run_program("/usr/bin/ffmpeg", args);
  return path;
}

std::filesystem::path make_audio_only(const std::filesystem::path& path, double seconds) {
  run_program("/usr/bin/ffmpeg",
              {"-y", "-v", "error", "-f", "lavfi", "-i",
               fmt::format("sine=frequency=440:duration={}", seconds), path.string()});
  return path;
}

std::string file_digest(const std::filesystem::path& path) {
  auto digest = runtime::sha256_file_hex(path);
  if (!digest)
    throw std::runtime_error("cannot read " + path.string() + ": " + digest.error());
  return *digest;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  // directory_iterator throws when the folder does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // The iteration order is unspecified, so the names are sorted to keep results stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened leaves the stream empty, so the answer is "".
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state is checked after the write, so both open and write failures throw.
  if (!out)
    throw std::runtime_error("cannot write " + path.string());
}

void write_program(const std::filesystem::path& path, const std::string& content) {
  write_file(path, content);
  std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0755));
}

std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  write_program(path, "#!/bin/sh\n" + body + "\n");
  return path;
}

std::vector<std::string> key_order(const std::string& json_text) {
  // ordered_json keeps keys in written order; parse throws on invalid text, and the text must be
  // an object for key() to work.
  const auto json = nlohmann::ordered_json::parse(json_text);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

} // namespace quorvane::testing
