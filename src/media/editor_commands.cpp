/*
 * Shell commands for the video editor: crop detection, one frame at a time, thumbnail strips, and
 * emptying the editor's temporary folder. Each command reads its arguments in turn and returns the
 * first error. It then resolves the FFmpeg engine and checks that the file is a video before any
 * work starts. The frame and thumbnail commands use the shared object from editor_work(app).
 * Cleanup stops strips and waits for a turn on both the strip and frame queues before deleting
 * anything.
 */
#include "media/editor_commands.hpp"

#include "media/crop_detect.hpp"
#include "media/editor_frames.hpp"
#include "media/editor_work.hpp"
#include "media/engine_arg.hpp"
#include "media/file_checks.hpp"
#include "setup/engine_state.hpp"
#include "shell/args.hpp"

namespace quorvane::media {

using shell::arg_f64;
using shell::arg_path;
using shell::arg_u32;

runtime::Task<Result<OrderedJson>> detect_crop_command(App& app, const Invocation& call) {
  auto path = arg_path(call, "path");
  if (!path)
    co_return fail(path.error());
  auto ffmpeg = engine_arg(app, call);
  if (!ffmpeg)
    co_return fail(ffmpeg.error());
  if (auto file = check_video_file(*path); !file)
    co_return fail(file.error());
  // Crop detection writes no file, so it does not wait for the editor folder.
  auto rect = co_await detect_crop(**ffmpeg, *path);
  if (!rect)
    co_return fail(rect.error());
  // The answer is an object with keys w, h, x and y, in that order.
  co_return serialize_crop_rect(*rect);
}

runtime::Task<Result<OrderedJson>> extract_frame_at_command(App& app, const Invocation& call) {
  auto path = arg_path(call, "path");
  if (!path)
    co_return fail(path.error());
  auto timestamp = arg_f64(call, "timestamp");
  if (!timestamp)
    co_return fail(timestamp.error());
  auto width = arg_u32(call, "width");
  if (!width)
    co_return fail(width.error());
  auto ffmpeg = engine_arg(app, call);
  if (!ffmpeg)
    co_return fail(ffmpeg.error());
  if (auto file = check_video_file(*path); !file)
    co_return fail(file.error());

  const auto work = editor_work(app);
  // frame_asked is called with the path before the extraction is awaited.
  work->frame_asked(*path);
  auto url = co_await extract_frame_at(*work, **ffmpeg, *path, *timestamp, *width);
  if (!url)
    co_return fail(url.error());
  // The extracted frame's URL string is the whole answer.
  co_return OrderedJson(std::move(*url));
}

runtime::Task<Result<OrderedJson>> extract_thumbnails_command(App& app, const Invocation& call) {
  auto path = arg_path(call, "path");
  if (!path)
    co_return fail(path.error());
  auto count = arg_u32(call, "count");
  if (!count)
    co_return fail(count.error());
  auto width = arg_u32(call, "width");
  if (!width)
    co_return fail(width.error());
  auto ffmpeg = engine_arg(app, call);
  if (!ffmpeg)
    co_return fail(ffmpeg.error());
  if (auto file = check_video_file(*path); !file)
    co_return fail(file.error());

  const auto work = editor_work(app);
  // The handle strip_asked returns is passed to extract_thumbnails, tying this extraction to that
  // strip.
  const auto strip = work->strip_asked(*path);
  auto urls = co_await extract_thumbnails(*work, *strip, **ffmpeg, *path, *count, *width);
  if (!urls)
    co_return fail(urls.error());
  co_return OrderedJson(std::move(*urls));
}

runtime::Task<Result<OrderedJson>> cleanup_editor_temp_command(App& app, const Invocation&) {
  // Strips give way at once; then nothing else is writing in the folder.
  const auto work = editor_work(app);
  work->stop_strips();
  // Both turns are held until the coroutine ends, strips first and then frames, so
  // cleanup_editor_temp runs while neither kind of work is writing.
  const auto strips = co_await work->strips().wait_turn();
  const auto frames = co_await work->frames().wait_turn();
  if (auto done = cleanup_editor_temp(); !done)
    co_return fail(done.error());
  // Success answers JSON null.
  co_return OrderedJson(nullptr);
}

} // namespace quorvane::media
