#include "media/editor_frames.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "media/ffmpeg_args.hpp"
#include "media/frame_run.hpp"
#include "media/input_formats.hpp"
#include "media/number_text.hpp"
#include "media/probe.hpp"
#include "media/stream_maps.hpp"
#include "runtime/files.hpp"
#include "runtime/paths.hpp"
#include "runtime/text.hpp"
#include "runtime/user_temp.hpp"

namespace quorvane::media {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_url_prefix = "data:image/png;base64,";

bool metadata_readable(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Removes a folder tree the way a directory removal does: a link is removed itself, never
// followed, and anything that is not a folder is refused.
std::error_code remove_folder(const fs::path& folder) {
  std::error_code ec;
  const auto status = fs::symlink_status(folder, ec);
  if (ec)
    return ec;
  if (fs::is_symlink(status))
    fs::remove(folder, ec);
  else if (fs::is_directory(status))
    fs::remove_all(folder, ec);
  else
    ec = std::make_error_code(std::errc::not_a_directory);
  return ec;
}

std::string editor_folder_name() {
  return "quorvane-thumbs-" + std::to_string(runtime::process_id());
}

Result<fs::path> make_editor_temp_dir() {
  auto base = runtime::user_temp_dir();
  if (!base)
    return fail(base.error());
  return runtime::private_folder(*base, editor_folder_name());
}

// FFmpeg's -y follows a link at the output's name; a fresh file of our own there leaves it
// nothing to follow.
Result<void> claim_frame_file(const std::string& frame) {
  auto fd = runtime::create_fresh_file(frame);
  if (!fd)
    return fail("Failed to create " + frame + ": " + fd.error());
  ::close(*fd);
  return {};
}

// A claimed frame FFmpeg wrote nothing into is no frame.
void drop_if_empty(const std::string& frame) {
  struct stat info {};
  if (::lstat(frame.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    ::unlink(frame.c_str());
}

} // namespace

Result<fs::path> editor_temp_dir() {
  auto base = runtime::user_temp_dir(false);
  if (!base)
    return fail(base.error());
  return *base / editor_folder_name();
}

std::string frame_file_name(double timestamp) {
  return "frame_" + format_fixed(timestamp, 3) + ".png";
}

std::string thumb_file_name(std::uint32_t index) {
  char name[32];
  std::snprintf(name, sizeof name, "thumb_%04u.png", index);
  return name;
}

std::uint32_t thumbnail_count(std::uint32_t requested) {
  return std::clamp<std::uint32_t>(requested, 2, 30);
}

std::vector<std::string> thumbnail_times(std::int64_t duration_us, std::uint32_t requested) {
  const std::uint32_t n = thumbnail_count(requested);
  const double interval = static_cast<double>(duration_us) / 1'000'000.0 / (n + 1);
  std::vector<std::string> times;
  for (std::uint32_t i = 1; i <= n; ++i)
    times.push_back(format_fixed(i * interval, 3));
  return times;
}

std::vector<std::string> frame_run_args(std::string_view time, const std::string& video_path,
                                        std::uint32_t width, const std::string& frame_path,
                                        const SourcePicture& picture) {
  // Tone-mapping works on whole chroma samples of 4:2:0, so its picture's sides are even.
  const bool even = picture.hdr();
  std::string scale;
  if (!picture.square() && picture.width != 0 && picture.height != 0) {
    const std::uint32_t columns = width == 0 ? display_width(picture.width, picture) : width;
    scale = square_pixel_scale(even ? even_width(columns) : columns, picture.width, picture.height,
                               picture, even ? 2 : 1);
  } else if (even) {
    scale = "scale=" + (width == 0 ? "trunc(iw/2)*2" : std::to_string(even_width(width))) + ":-2";
  } else {
    scale = "scale=" + std::to_string(width) + ":-1";
  }
  std::vector<std::string> args = {"-y", "-ss", std::string(time)};
  const auto guarded = video_input_options();
  args.insert(args.end(), guarded.begin(), guarded.end());
  args.insert(args.end(), {"-i", ffmpeg_file_arg(video_path)});
  const auto map = picture_map(picture);
  args.insert(args.end(), map.begin(), map.end());
  args.insert(args.end(),
              {"-frames:v", "1", "-vf",
               join_filters({deinterlace_filter(picture), scale, tone_map_filter(picture)}),
               ffmpeg_file_arg(frame_path)});
  return args;
}

Result<std::string> png_file_to_data_url(const std::string& path_text) {
  auto bytes = runtime::read_file(path_text);
  if (!bytes)
    return fail("Failed to read " + path_text + ": " + bytes.error());
  return std::string(data_url_prefix) + runtime::base64_encode(*bytes);
}

namespace {

std::string run_failure(const FrameRun& run, std::chrono::milliseconds limit) {
  switch (run.outcome) {
  case FrameRun::Outcome::spawn_failed:
    return "Failed to spawn ffmpeg: " + run.message;
  case FrameRun::Outcome::wait_failed:
    return "Failed to wait for ffmpeg: " + run.message;
  case FrameRun::Outcome::timed_out:
    return "FFmpeg frame extraction took longer than " + runtime::seconds_text(limit) +
           " and was stopped";
  case FrameRun::Outcome::stopped:
    return "FFmpeg frame extraction was stopped";
  case FrameRun::Outcome::exited:
    break;
  }
  return "FFmpeg frame extraction failed";
}

constexpr std::string_view strip_stopped = "Thumbnail strip stopped: the editor no longer needs it";

// Strip frames left by a strip that could not finish; frame files are another request's.
void remove_strip_frames(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("thumb_") && name.ends_with(".png")) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

} // namespace

runtime::Task<Result<std::string>> extract_frame_at(EditorWork& work,
                                                    const setup::FfmpegState& ffmpeg,
                                                    const std::string& path, double timestamp,
                                                    std::uint32_t width) {
  // FFprobe touches no editor file, so it runs before the frame's turn.
  const std::string source_arg = ffmpeg_file_arg(path);
  const auto picture =
      co_await probe_picture(ffmpeg.ffprobe_path, source_arg, {.limit = work.frame_limit()});
  if (!picture)
    co_return fail(picture.error());
  const auto turn = co_await work.frames().wait_turn();
  const EditorWork::FolderUse in_folder(work);
  const auto folder = make_editor_temp_dir();
  if (!folder)
    co_return fail(folder.error());
  const std::string frame = runtime::path_text(*folder / frame_file_name(timestamp));
  if (auto claimed = claim_frame_file(frame); !claimed)
    co_return fail(claimed.error());

  const auto limit = work.frame_limit();
  const FrameRun run = co_await run_frame(
      ffmpeg.ffmpeg_path, frame_run_args(format_fixed(timestamp, 3), path, width, frame, *picture),
      {.limit = limit});
  drop_if_empty(frame);
  if (run.outcome != FrameRun::Outcome::exited || run.exit_code != 0)
    co_return fail(run_failure(run, limit));

  auto url = png_file_to_data_url(frame);
  if (!url)
    co_return fail(url.error());
  std::error_code ignored;
  fs::remove(frame, ignored);
  co_return url;
}

runtime::Task<Result<std::vector<std::string>>>
extract_thumbnails(EditorWork& work, const EditorWork::Strip& strip,
                   const setup::FfmpegState& ffmpeg, const std::string& path, std::uint32_t count,
                   std::uint32_t width) {
  // The probe sees the same file FFmpeg is given, also for a path that looks like an option.
  // It touches no editor file, so it runs before the strip's turn.
  const std::string source_arg = ffmpeg_file_arg(path);
  const runtime::RunBound bound{.limit = work.frame_limit(),
                                .stop = [&strip] { return strip.stop.load(); }};
  const auto duration = co_await probe_duration_us(ffmpeg.ffprobe_path, source_arg, bound);
  if (strip.stop.load())
    co_return fail(std::string(strip_stopped));
  if (!duration)
    co_return fail(duration.error());
  if (*duration <= 0)
    co_return fail("Could not determine video duration");
  const auto picture = co_await probe_picture(ffmpeg.ffprobe_path, source_arg, bound);
  if (strip.stop.load())
    co_return fail(std::string(strip_stopped));
  if (!picture)
    co_return fail(picture.error());

  const auto turn = co_await work.strips().wait_turn();
  if (strip.stop.load())
    co_return fail(std::string(strip_stopped));
  const auto made = make_editor_temp_dir();
  if (!made)
    co_return fail(made.error());
  const fs::path folder = *made;
  remove_strip_frames(folder);
  auto finish = [&] {
    remove_strip_frames(folder);
    work.remove_folder_if_unused();
  };

  const auto limit = work.frame_limit();
  const std::vector<std::string> times = thumbnail_times(*duration, count);
  const auto n = static_cast<std::uint32_t>(times.size());
  bool timed_out = false;
  for (std::uint32_t i = 1; i <= n && !timed_out; ++i) {
    // Between frames, so that a compression started meanwhile has the machine to itself.
    while (work.compressing() && !strip.stop.load()) {
      work.note_strip_held();
      co_await runtime::sleep_for_ms(100);
    }
    if (strip.stop.load()) {
      finish();
      co_return fail(std::string(strip_stopped));
    }
    const std::string frame = runtime::path_text(folder / thumb_file_name(i));
    if (auto claimed = claim_frame_file(frame); !claimed) {
      finish();
      co_return fail(claimed.error());
    }
    const FrameRun run = co_await run_frame(
        ffmpeg.ffmpeg_path, frame_run_args(times[i - 1], path, width, frame, *picture),
        {.limit = limit, .stop = &strip.stop});
    drop_if_empty(frame);
    switch (run.outcome) {
    case FrameRun::Outcome::spawn_failed:
      // The folder and the frames written so far stay, as after any failed start.
      co_return fail(run_failure(run, limit));
    case FrameRun::Outcome::stopped:
      finish();
      co_return fail(std::string(strip_stopped));
    case FrameRun::Outcome::timed_out:
      // A video that keeps FFmpeg this long on one frame would keep it on every other.
      timed_out = true;
      break;
    case FrameRun::Outcome::wait_failed:
    case FrameRun::Outcome::exited:
      // A frame FFmpeg could not write is simply missing.
      break;
    }
  }

  std::vector<std::string> urls;
  for (std::uint32_t j = 1; j <= n + 5; ++j) {
    const fs::path frame = folder / thumb_file_name(j);
    // The strip ends at the first frame that cannot be read, a missing one included.
    auto url = png_file_to_data_url(runtime::path_text(frame));
    if (!url)
      break;
    urls.push_back(std::move(*url));
  }
  finish();

  if (urls.empty()) {
    if (timed_out)
      co_return fail("FFmpeg took longer than " + runtime::seconds_text(limit) +
                     " on a thumbnail and was stopped");
    co_return fail("No thumbnails were generated");
  }
  co_return urls;
}

Result<void> cleanup_editor_temp() {
  const auto folder = editor_temp_dir();
  // A base that is not this user's own never held a folder of ours.
  if (!folder)
    return {};
  if (!metadata_readable(*folder))
    return {};
  if (const auto ec = remove_folder(*folder))
    return fail("Failed to clean temp dir: " + ec.message());
  return {};
}

} // namespace quorvane::media
