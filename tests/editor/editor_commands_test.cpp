// The editor commands through the headless shell, as the pages call them, with the real
// ffmpeg and ffprobe on clips made at test time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "media/editor_frames.hpp"
#include "media/editor_work.hpp"
#include "media/probe_slots.hpp"
#include "setup/engine_state.hpp"
#include "support/editor_fixtures.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/processes.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::Json;
using testing::names_in;

// Strings come back without the quotes that dump() would add, so error texts compare directly; any
// other value, such as an array or null, is given in its dumped form for messages.
std::string text_of(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// rfind from position 0 can only match at the very start, so this is true exactly when text begins
// with prefix; an empty prefix matches any text.
bool starts_with(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

void write_text(const fs::path& path, const std::string& text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the function returns; trunc replaces any earlier contents.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// 25 frames per second: the last strip frame of a short clip lies before its last frame.
testing::ClipSpec spec(double seconds, int width = 64, int height = 48, int fps = 25) {
  // Only the four size and timing fields are set here; the rest keep ClipSpec's defaults, and
  // callers set extras such as extra_args or letterbox_height afterwards.
  testing::ClipSpec clip;
  clip.seconds = seconds;
  clip.width = width;
  clip.height = height;
  clip.fps = fps;
  return clip;
}

// Options whose refuse_output_suffix names an output file ending; StripStopsAtFirstMissingFrame
// passes "thumb_0003.png" and gets two of six frames back, so a refused run leaves that output
// unwritten.
testing::RecordingFfmpegOptions refusing(const std::string& output_suffix) {
  testing::RecordingFfmpegOptions options;
  options.refuse_output_suffix = output_suffix;
  return options;
}

// Each test gets a fresh HeadlessApp and the path where the editor's folder is expected to appear.
class Editor : public ::testing::Test {
protected:
  // The per-user folder as the program leaves it, so that a test can put files into it.
  Editor() {
    fs::create_directories(app.user_temp_dir());
    // Replaces the folder's mode with owner read, write and execute only, so group and others get
    // no access.
    fs::permissions(app.user_temp_dir(), fs::perms::owner_all);
  }

  HeadlessApp app;
  // Declared after app so app is built first; swapping the two members would call user_temp_dir on
  // an unconstructed object. Only the last name of editor_temp_dir() is kept and joined onto this
  // test's user folder.
  fs::path folder = app.user_temp_dir() / media::editor_temp_dir()->filename();

  std::string clip(const std::string& name, testing::ClipSpec spec = {}) {
    // Audio is turned off for every clip made through this helper, whatever the caller's spec
    // says.
    spec.audio = false;
    return testing::make_clip(app.work_dir() / name, spec).string();
  }
  void use_ffmpeg(const fs::path& ffmpeg, const fs::path& ffprobe = "/usr/bin/ffprobe") {
    // Registers the engine paths the commands look up; a test that never calls this has no
    // FfmpegState, which ArgumentsAreReadInTableOrderBeforeAnyWork relies on for its `ffmpeg`
    // errors.
    app.app().manage(std::make_shared<setup::FfmpegState>(setup::FfmpegState{ffmpeg, ffprobe}));
  }
  // An engine program that is there but cannot be started.
  fs::path unstartable_ffmpeg() {
    const auto path = app.work_dir() / "ffmpeg-not-runnable";
    // A file created this way gets no execute bit from its default mode, and its contents are no
    // program, so spawning it fails.
    write_text(path, "not a program\n");
    return path;
  }
  std::string not_a_video() {
    // The .mp4 extension means a check by name passes and the failure comes from reading the
    // contents.
    const auto path = app.work_dir() / "notes.mp4";
    write_text(path, "these are notes, not a video\n");
    return path.string();
  }
};

// --- extract_frame_at ---

TEST_F(Editor, FrameAtAnswersPngOfRequestedWidthAndRemovesItsFile) {
  use_ffmpeg("/usr/bin/ffmpeg");
  // A 13 second clip at 320 by 240 and 5 frames per second, long enough for the 12.3456 timestamp
  // below.
  const auto video = clip("plain.mp4", spec(13, 320, 240, 5));
  const auto answer =
      app.call("extract_frame_at", {{"path", video}, {"timestamp", 12.3456}, {"width", 200}});
  ASSERT_TRUE(answer.ok) << answer.value;
  const std::string png = testing::png_bytes_of_data_url(answer.value.get<std::string>());
  const auto size = testing::png_size(png);
  EXPECT_EQ(size.width, 200u);
  // Height follows the source's 4:3 aspect: 240 × 200 / 320 = 150.
  EXPECT_EQ(size.height, 150u);
  ASSERT_TRUE(fs::is_directory(folder));
  // The frame's PNG was read into the answer and then deleted, while the folder itself stays.
  EXPECT_TRUE(names_in(folder).empty());

  // An integer timestamp is a float too.
  const auto whole =
      app.call("extract_frame_at", {{"path", video}, {"timestamp", 3}, {"width", 64}});
  ASSERT_TRUE(whole.ok) << whole.value;
  EXPECT_EQ(testing::png_size(testing::png_bytes_of_data_url(whole.value)).width, 64u);
}

TEST_F(Editor, FrameAtFailuresAndWhatTheyLeave) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("short.mp4", spec(1));

  // Past the end FFmpeg succeeds but writes nothing.
  auto past = app.call("extract_frame_at", {{"path", video}, {"timestamp", 30}, {"width", 64}});
  // A one second clip has nothing at 30 seconds.
  ASSERT_FALSE(past.ok);
  // The name carries the timestamp with three decimals, so 30 becomes frame_30.000.png.
  const std::string frame = (folder / "frame_30.000.png").string();
  EXPECT_EQ(past.value, "Failed to read " + frame + ": No such file or directory");
  // A failed frame request does not remove the folder.
  EXPECT_TRUE(fs::is_directory(folder));

  auto bad =
      app.call("extract_frame_at", {{"path", not_a_video()}, {"timestamp", 0.5}, {"width", 64}});
  // Here the engine run itself fails, so the answer is the extraction error rather than a read
  // error.
  EXPECT_EQ(text_of(bad.value), "FFmpeg frame extraction failed");
  EXPECT_TRUE(fs::is_directory(folder));
}

// Links at the frames' names, in the shared temporary folder as another user would leave them
// and in the program's own: FFmpeg's -y would write a PNG through them.
TEST_F(Editor, PlantedLinksNeverTakeAFrame) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("plain.mp4", spec(3));
  // The file every planted link points to; its unchanged text at the end shows no PNG was written
  // through any of them.
  const fs::path victim = app.work_dir() / "victim-document.txt";
  write_text(victim, "the user's words");
  // The same folder name, but under work_dir()/tmp, standing for the shared temporary folder the
  // links are planted in.
  const fs::path shared = app.work_dir() / "tmp" / folder.filename();
  fs::create_directories(shared);
  // fs::perms::all makes the shared folder writable by anyone, as a shared temporary folder is.
  fs::permissions(shared, fs::perms::all);
  fs::create_symlink(victim, shared / "frame_1.000.png");
  fs::create_symlink(victim, shared / media::thumb_file_name(1));
  // Only root can give a folder away; then the shared folder's owner becomes an id other than the
  // running user's, so it is not the program's own.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown(shared.c_str(), 65534, 65534), 0);
  }
  // The program's own folder gets links too, at the names of the second frame request and the
  // second strip frame.
  fs::create_directories(folder);
  fs::create_symlink(victim, folder / "frame_2.000.png");
  fs::create_symlink(victim, folder / media::thumb_file_name(2));

  // Timestamps 1 and 2 produce frame_1.000.png and frame_2.000.png, exactly the linked names.
  for (const double timestamp : {1.0, 2.0}) {
    const auto frame =
        app.call("extract_frame_at", {{"path", video}, {"timestamp", timestamp}, {"width", 32}});
    ASSERT_TRUE(frame.ok) << frame.value;
    EXPECT_EQ(testing::png_size(testing::png_bytes_of_data_url(frame.value)).width, 32u);
  }
  // Two strip frames are named thumb_file_name(1) and (2), the other two planted names.
  const auto strip = app.call("extract_thumbnails", {{"path", video}, {"count", 2}, {"width", 16}});
  ASSERT_TRUE(strip.ok) << strip.value;
  EXPECT_EQ(strip.value.size(), 2u);
  EXPECT_EQ(testing::read_file(victim), "the user's words");
}

TEST_F(Editor, FrameAtCannotStartFfmpeg) {
  use_ffmpeg(unstartable_ffmpeg());
  const auto answer =
      app.call("extract_frame_at", {{"path", "/v/a.mp4"}, {"timestamp", 1}, {"width", 64}});
  ASSERT_FALSE(answer.ok);
  EXPECT_TRUE(starts_with(text_of(answer.value), "Failed to spawn ffmpeg: ")) << answer.value;
  // Requires some reason after the prefix, not just the prefix.
  EXPECT_GT(text_of(answer.value).size(), std::string("Failed to spawn ffmpeg: ").size());
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(Editor, FolderThatCannotBeMadeFailsFramesAndStrips) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("plain.mp4", spec(2));
  // A regular file at the folder's path makes creating the directory fail for both commands.
  write_text(folder, "a file where the folder should be");
  for (const auto& [command, args] :
       {std::pair<const char*, Json>{"extract_frame_at",
                                     {{"path", video}, {"timestamp", 1}, {"width", 64}}},
        std::pair<const char*, Json>{"extract_thumbnails",
                                     {{"path", video}, {"count", 2}, {"width", 64}}}}) {
    const auto answer = app.call(command, args);
    ASSERT_FALSE(answer.ok) << command;
    EXPECT_TRUE(starts_with(text_of(answer.value), "Failed to create temp dir: "))
        << command << ": " << answer.value;
    // The failing command neither replaces nor removes that file.
    EXPECT_TRUE(fs::is_regular_file(folder)) << command;
  }
}

// --- extract_thumbnails ---

TEST_F(Editor, StripFramesSitAtEvenInnerPointsOfTheDuration) {
  use_ffmpeg("/usr/bin/ffmpeg");
  // The clip lasts 10 seconds and its grey level changes each second, so a frame's centre colour
  // tells which second it came from.
  const auto video = testing::make_grey_steps_clip(app.work_dir() / "steps.mp4", 10).string();
  const auto answer =
      app.call("extract_thumbnails", {{"path", video}, {"count", 4}, {"width", 32}});
  ASSERT_TRUE(answer.ok) << answer.value;
  ASSERT_EQ(answer.value.size(), 4u);
  std::vector<int> seconds;
  for (const auto& url : answer.value) {
    const std::string png = testing::png_bytes_of_data_url(url);
    EXPECT_EQ(testing::png_size(png).width, 32u);
    // Reads the first channel of the centre pixel and maps that grey back to its second.
    seconds.push_back(testing::grey_step_of(testing::png_centre_rgb(png, app.work_dir())[0]));
  }
  // Four frames over 10 seconds sit at 10/(4+1) = 2 second steps, so seconds 2, 4, 6 and 8;
  // neither the start nor the end is taken.
  EXPECT_EQ(seconds, (std::vector<int>{2, 4, 6, 8}));
  // A strip that finishes removes the folder it used.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Editor, StripCountIsClamped) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("tiny.mp4", spec(2));
  // A count of 0 is raised to the lowest, 2 frames; 100 is lowered to the highest, 30.
  for (const auto& [count, frames] : {std::pair{0, 2u}, std::pair{100, 30u}}) {
    const auto answer =
        app.call("extract_thumbnails", {{"path", video}, {"count", count}, {"width", 16}});
    ASSERT_TRUE(answer.ok) << count << ": " << answer.value;
    EXPECT_EQ(answer.value.size(), frames) << count;
    // Only the last frame's width is checked.
    EXPECT_EQ(testing::png_size(testing::png_bytes_of_data_url(answer.value.back())).width, 16u);
    EXPECT_FALSE(fs::exists(folder));
  }
}

TEST_F(Editor, StripWithoutDurationLeavesFolderUntouched) {
  use_ffmpeg("/usr/bin/ffmpeg");
  // A raw H.264 stream has no container duration, and is no video file the program reads.
  const auto raw = clip("raw.h264", spec(1));
  // A frame request's file sits in the folder before both failing strips.
  fs::create_directories(folder);
  write_text(folder / "frame_1.000.png", "left by a frame request");
  for (const auto& [path, reason] :
       {std::pair{raw, "The file is not in a format Quorvane reads (h264)."},
        std::pair{not_a_video(), "Could not determine video duration"}}) {
    const auto answer =
        app.call("extract_thumbnails", {{"path", path}, {"count", 3}, {"width", 32}});
    // The raw stream is turned away by its format name; the notes file fails at finding a
    // duration.
    EXPECT_EQ(text_of(answer.value), reason) << path;
    // Both failures come before the strip empties the folder, so the frame request's file stays.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"frame_1.000.png"}) << path;
  }
}

TEST_F(Editor, StripStopsAtFirstMissingFrame) {
  // Every run whose output ends in thumb_0003.png is refused, so frames 1 and 2 are made and the
  // third is missing.
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), refusing("thumb_0003.png"));
  use_ffmpeg(ffmpeg.program());
  const auto video = clip("tiny.mp4", spec(2));
  const auto answer =
      app.call("extract_thumbnails", {{"path", video}, {"count", 6}, {"width", 16}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // The answer holds only the frames before the first missing one: 1 and 2.
  EXPECT_EQ(answer.value.size(), 2u);
  // Frames 4 to 6 were still made, and removed with the folder.
  EXPECT_EQ(ffmpeg.runs().size(), 6u);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Editor, StripWithNoFrameAtAll) {
  // The very first frame is refused, so nothing comes before the gap.
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), refusing("thumb_0001.png"));
  use_ffmpeg(ffmpeg.program());
  const auto video = clip("tiny.mp4", spec(2));
  const auto answer =
      app.call("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}});
  // An empty strip is an error, not an empty list, and the folder is still removed.
  EXPECT_EQ(text_of(answer.value), "No thumbnails were generated");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Editor, StripEmptiesOlderStripFramesFirst) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("tiny.mp4", spec(2));
  // An earlier strip that could not finish left ten frames behind; the frame file belongs
  // to a frame request, which a strip never touches.
  fs::create_directories(folder);
  // Ten stale thumb files, more than the two this strip asks for, so leftovers beyond its own
  // count must also go.
  for (std::uint32_t i = 1; i <= 10; ++i)
    write_text(folder / media::thumb_file_name(i), "stale");
  write_text(folder / "frame_2.000.png", "a frame request's");
  const auto answer =
      app.call("extract_thumbnails", {{"path", video}, {"count", 2}, {"width", 16}});
  ASSERT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value.size(), 2u);
  // Stale thumbs 3 to 10 are gone too, not just the two names the strip wrote; only the frame
  // request's file remains, and it keeps the folder.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"frame_2.000.png"});
  fs::remove(folder / "frame_2.000.png");
  // With the frame file gone, the same strip now removes the folder.
  ASSERT_TRUE(app.call("extract_thumbnails", {{"path", video}, {"count", 2}, {"width", 16}}).ok);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Editor, StripCannotStartFfmpegKeepsFolder) {
  use_ffmpeg(unstartable_ffmpeg());
  const auto video = clip("tiny.mp4", spec(2));
  const auto answer =
      app.call("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}});
  EXPECT_TRUE(starts_with(text_of(answer.value), "Failed to spawn ffmpeg: ")) << answer.value;
  // Unlike a finished strip, a strip whose run could not start leaves the folder.
  EXPECT_TRUE(fs::is_directory(folder));
}

// --- the exact runs ---

TEST_F(Editor, FrameRunsHaveExactArguments) {
  // RecordingFfmpeg records the argument list of each run; here nothing is refused or hangs, so
  // every run completes.
  testing::RecordingFfmpeg ffmpeg(app.work_dir());
  use_ffmpeg(ffmpeg.program());
  const auto video = testing::make_grey_steps_clip(app.work_dir() / "steps.mp4", 10).string();
  ASSERT_TRUE(
      app.call("extract_frame_at", {{"path", video}, {"timestamp", 2.0625}, {"width", 48}}).ok);
  ASSERT_TRUE(app.call("extract_thumbnails", {{"path", video}, {"count", 4}, {"width", 24}}).ok);

  using Args = std::vector<std::string>;
  const auto runs = ffmpeg.runs();
  // One frame run plus four strip runs.
  ASSERT_EQ(runs.size(), 5u);
  // 2.0625 is an exact binary half and rounds to even, giving 2.062 in both -ss and the file name.
  // Beside frame_run_args's own list, the recorded run also has -map 0:0 after the input.
  EXPECT_EQ(runs[0], (Args{"-y", "-ss", "2.062", "-format_whitelist", "mov,matroska,avi,gif,mpegts",
                           "-protocol_whitelist", "file", "-i", video, "-map", "0:0", "-frames:v",
                           "1", "-vf", "scale=48:-1", (folder / "frame_2.062.png").string()}));
  // 10 seconds split into five parts, as in StripFramesSitAtEvenInnerPointsOfTheDuration.
  const char* times[] = {"2.000", "4.000", "6.000", "8.000"};
  for (std::uint32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(runs[i],
              (Args{"-y", "-ss", times[i - 1], "-format_whitelist", "mov,matroska,avi,gif,mpegts",
                    "-protocol_whitelist", "file", "-i", video, "-map", "0:0", "-frames:v", "1",
                    "-vf", "scale=24:-1", (folder / media::thumb_file_name(i)).string()}));
  }
}

TEST_F(Editor, OptionLikeRelativePathsStillNameFiles) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const fs::path before = fs::current_path();
  // The working directory changes for the whole process; it is put back before any check so a
  // failed expectation cannot leave it changed.
  fs::current_path(app.work_dir());
  // Relative paths that FFmpeg would take for an option or for standard input.
  testing::ClipSpec unnamed = spec(2);
  unnamed.extra_args = {"-f", "mp4"}; // no extension to tell the container
  // The clip's file is named "-", which ffmpeg would read as standard input if given bare.
  clip("-", unnamed);
  // A relative temporary folder whose name starts with a dash, so it looks like an option; TMPDIR
  // is pointed at it next.
  fs::create_directories("-tmp");
  ::setenv("TMPDIR", "-tmp", 1);

  const auto frame = app.call("extract_frame_at", {{"path", "-"}, {"timestamp", 1}, {"width", 32}});
  // Checked before the working directory is restored, since the path is relative to it; the user
  // folder sits one level below TMPDIR.
  const bool folder_made =
      fs::is_directory(fs::path("-tmp") / folder.parent_path().filename() / folder.filename());
  const auto strip = app.call("extract_thumbnails", {{"path", "-"}, {"count", 2}, {"width", 16}});
  const auto crop = app.call("detect_crop", {{"path", "-"}});
  // Both the directory and TMPDIR are put back before the expectations; TMPDIR returns to the
  // grandparent of the editor folder, the folder that holds the user folder.
  fs::current_path(before);
  ::setenv("TMPDIR", folder.parent_path().parent_path().c_str(), 1);

  EXPECT_TRUE(frame.ok) << frame.value;
  EXPECT_TRUE(folder_made);
  EXPECT_TRUE(strip.ok) << strip.value;
  EXPECT_EQ(strip.value.size(), 2u);
  // detect_crop must also find the file named "-".
  EXPECT_TRUE(crop.ok) << crop.value;
}

// --- cleanup_editor_temp ---

TEST_F(Editor, CleanupRemovesFolderAndIgnoresArguments) {
  // The folder does not exist yet and the argument is unknown; both are accepted and the answer is
  // null.
  auto absent = app.call("cleanup_editor_temp", {{"unused", 1}});
  ASSERT_TRUE(absent.ok) << absent.value;
  EXPECT_TRUE(absent.value.is_null());

  fs::create_directories(folder / "inner");
  write_text(folder / "frame_1.000.png", "x");
  // An array in place of an object is ignored as well.
  auto present = app.call("cleanup_editor_temp", Json::array());
  ASSERT_TRUE(present.ok) << present.value;
  EXPECT_TRUE(present.value.is_null());
  // The folder goes with its nested folder and files.
  EXPECT_FALSE(fs::exists(folder));

  // A regular file at the folder's path makes removal fail.
  write_text(folder, "not a folder");
  auto refused = app.call("cleanup_editor_temp");
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(text_of(refused.value), "Failed to clean temp dir: Not a directory");
  // The file at that path survives the failed cleanup.
  EXPECT_TRUE(fs::exists(folder));
}

// --- detect_crop ---

TEST_F(Editor, CropFindsLetterboxPictureArea) {
  use_ffmpeg("/usr/bin/ffmpeg");
  testing::ClipSpec letterbox = spec(2, 320, 176);
  letterbox.letterbox_height = 240; // bars of 32 pixels above and below
  const auto video = clip("letterbox.mp4", letterbox);
  const auto answer = app.call("detect_crop", {{"path", video}});
  ASSERT_TRUE(answer.ok) << answer.value;
  // The answered area is exactly the picture: full width from column 0, 176 rows starting below
  // the 32 rows of the top bar.
  EXPECT_EQ(answer.text, R"({"w":320,"h":176,"x":0,"y":32})");
}

// The detector rounds the area down to a multiple of 16 and answers it unchanged, so frames
// without bars lose rows too; the pages judge what is a bar (ui/src/lib/letterbox.ts).
TEST_F(Editor, CropAnswersTheDetectorsRoundedArea) {
  use_ffmpeg("/usr/bin/ffmpeg");
  struct Case {
    const char* name;
    int width, height;
    std::vector<std::string> extra_args;
    const char* answer;
  };
  // 1080 rows round down to 1072 = 67 × 16, and the 8 rows lost are split so y is 4; 360 gives 352
  // = 22 × 16 and y = 4. The pillarbox's 1440 columns are already a multiple of 16, so only its
  // rows shrink, and x stays at the bar's 240.
  const Case cases[] = {
      {"clean-1080p.mp4", 1920, 1080, {}, R"({"w":1920,"h":1072,"x":0,"y":4})"},
      {"clean-360p.mp4", 640, 360, {}, R"({"w":640,"h":352,"x":0,"y":4})"},
      {"pillarbox.mp4",
       1440,
       1080,
       {"-vf", "pad=1920:1080:240:0:black"},
       R"({"w":1440,"h":1072,"x":240,"y":4})"},
  };
  for (const Case& c : cases) {
    // Clips of 0.3 seconds at 10 frames per second keep each run short.
    testing::ClipSpec frames = spec(0.3, c.width, c.height, 10);
    frames.extra_args = c.extra_args;
    const auto video = clip(c.name, frames);
    // The digest and the list of work_dir names taken before the call show detect_crop neither
    // changes the video nor leaves files beside it.
    const std::string digest = testing::file_digest(video);
    const auto before = names_in(app.work_dir());
    const auto answer = app.call("detect_crop", {{"path", video}});
    ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value;
    EXPECT_EQ(answer.text, c.answer) << c.name;
    EXPECT_EQ(testing::file_digest(video), digest) << c.name;
    EXPECT_EQ(names_in(app.work_dir()), before) << c.name;
  }
}

TEST_F(Editor, CropWithoutCropLines) {
  use_ffmpeg("/usr/bin/ffmpeg");
  for (const std::string& path : {not_a_video(), (app.work_dir() / "missing.mp4").string()}) {
    const auto answer = app.call("detect_crop", {{"path", path}});
    // An unreadable file and a missing one both end with no crop lines, so the same message.
    EXPECT_EQ(text_of(answer.value), "No crop detected") << path;
  }
}

TEST_F(Editor, CropCannotStartFfmpeg) {
  use_ffmpeg(unstartable_ffmpeg());
  const auto answer = app.call("detect_crop", {{"path", "/v/a.mp4"}});
  // The crop run reports spawn failures with its own prefix.
  EXPECT_TRUE(starts_with(text_of(answer.value), "Failed to run cropdetect: ")) << answer.value;
}

// --- arguments and serialisation ---

TEST_F(Editor, ArgumentsAreReadInTableOrderBeforeAnyWork) {
  struct Case {
    const char* command;
    Json args;
    const char* named; // the argument the error must name
  };
  // Each case is valid up to the argument it names, so the error shows which one is read first;
  // the engine is never configured in this test, so once all arguments pass the error names
  // `ffmpeg`.
  const Case cases[] = {
      {"detect_crop", Json::object(), "`path`"},
      {"detect_crop", {{"path", "/v/a.mp4"}}, "`ffmpeg`"},
      {"extract_frame_at", {{"timestamp", 1}, {"width", 64}}, "`path`"},
      {"extract_frame_at",
       {{"path", "/v/a.mp4"}, {"timestamp", "1"}, {"width", 64}},
       "`timestamp`"},
      {"extract_frame_at", {{"path", "/v/a.mp4"}, {"timestamp", 1}, {"width", -1}}, "`width`"},
      {"extract_frame_at", {{"path", "/v/a.mp4"}, {"timestamp", 1}, {"width", 64}}, "`ffmpeg`"},
      {"extract_thumbnails", {{"path", "/v/a.mp4"}, {"count", 20.5}, {"width", 64}}, "`count`"},
      {"extract_thumbnails", {{"path", "/v/a.mp4"}, {"count", -1}, {"width", 64}}, "`count`"},
      {"extract_thumbnails",
       {{"path", "/v/a.mp4"}, {"count", 4294967296}, {"width", 64}},
       "`count`"},
      {"extract_thumbnails", {{"path", "/v/a.mp4"}, {"count", 4}, {"width", nullptr}}, "`width`"},
      {"extract_thumbnails", {{"path", "/v/a.mp4"}, {"count", 4}, {"width", 64}}, "`ffmpeg`"},
  };
  // A count of 20.5 is no whole number, -1 is negative and 4294967296 is one past the largest
  // 32-bit unsigned value, so each fails as `count`; a width of -1 or null fails as `width`.
  for (const Case& c : cases) {
    const auto answer = app.call(c.command, c.args);
    ASSERT_FALSE(answer.ok) << c.command << " " << c.args;
    const std::string text = text_of(answer.value);
    EXPECT_NE(text.find(c.named), std::string::npos) << c.command << ": " << text;
    // The error also names the command.
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
  }
  // No case reaches the work that makes the folder.
  EXPECT_FALSE(fs::exists(folder));
}

// --- requests side by side ---

testing::RecordingFfmpegOptions hanging(const std::string& argument_suffix) {
  testing::RecordingFfmpegOptions options;
  // Sets hang_argument_suffix; the tests below pass either an output name such as thumb_0001.png
  // or an input such as slow.mp4, and a run with a matching argument never finishes on its own.
  options.hang_argument_suffix = argument_suffix;
  return options;
}

// Waits for `done`, at most five minutes (a machine at a load of a hundred is that slow);
// false when it never came.
bool wait_for(const std::function<bool()>& done) {
  // steady_clock is not moved by changes to the wall clock.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    // Polls every 20 milliseconds; the deadline is checked only after a failed check, so a true
    // result on the last poll still counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The runs of strip frames of `video` started so far.
std::size_t strip_runs(const testing::RecordingFfmpeg& ffmpeg, const std::string& video) {
  // Counts runs that name the video in any argument and whose last argument, the output, contains
  // thumb_; frame requests of the same video write frame_ names and are not counted.
  std::size_t n = 0;
  for (const auto& run : ffmpeg.runs())
    if (std::ranges::find(run, video) != run.end() &&
        run.back().find("thumb_") != std::string::npos)
      ++n;
  return n;
}

template <class Future> bool answered(Future& future) {
  // A zero wait asks whether the answer is in without blocking.
  return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The error a strip answers when something stops it: a frame of another video, a newer strip or a
// cleanup, in the tests below.
const std::string stopped_strip = "Thumbnail strip stopped: the editor no longer needs it";

TEST_F(Editor, FramesRunBesideAStripThatAFrameOfAnotherVideoStops) {
  // The strip's first frame never comes, so the strip is still running for what follows.
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), hanging("thumb_0001.png"));
  use_ffmpeg(ffmpeg.program());
  const auto video = clip("first.mp4", spec(2));
  const auto next = clip("next.mp4", spec(2));
  // invoke hands back a future without waiting, so the strip keeps running while the calls below
  // are made.
  auto strip =
      app.shell().invoke("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}});
  // Waits until the strip's first run has started, so the strip is surely in progress before the
  // frame requests.
  ASSERT_TRUE(wait_for([&] { return strip_runs(ffmpeg, video) == 1; })) << "the strip's first run";

  const auto same =
      app.call("extract_frame_at", {{"path", video}, {"timestamp", 1}, {"width", 16}});
  ASSERT_TRUE(same.ok) << same.value;
  EXPECT_FALSE(answered(strip)) << "a frame of the same video leaves its strip running";

  const auto other =
      app.call("extract_frame_at", {{"path", next}, {"timestamp", 1}, {"width", 16}});
  ASSERT_TRUE(other.ok) << other.value;
  // Blocks until the strip answers; the frame of next.mp4 is what stopped it.
  const auto stopped = strip.get();
  EXPECT_EQ(text_of(stopped.value), stopped_strip);
  // The hanging first run stays the strip's only one: no later frame started after the stop.
  EXPECT_EQ(strip_runs(ffmpeg, video), 1u) << "no frame after the stop";
  // Its frames are gone; the folder may stay for the frame request that ran meanwhile.
  EXPECT_TRUE(!fs::exists(folder) || names_in(folder).empty())
      << ::testing::PrintToString(names_in(folder));
}

TEST_F(Editor, ANewerStripStopsTheOlderOne) {
  // Every run given slow.mp4 hangs, so the older strip's first run never ends; next.mp4 runs
  // normally.
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), hanging("slow.mp4"));
  use_ffmpeg(ffmpeg.program());
  const auto slow = clip("slow.mp4", spec(2));
  const auto next = clip("next.mp4", spec(2));
  auto older =
      app.shell().invoke("extract_thumbnails", {{"path", slow}, {"count", 3}, {"width", 16}});
  ASSERT_TRUE(wait_for([&] { return strip_runs(ffmpeg, slow) == 1; })) << "the older strip's run";

  const auto newer = app.call("extract_thumbnails", {{"path", next}, {"count", 3}, {"width", 16}});
  ASSERT_TRUE(newer.ok) << newer.value;
  EXPECT_EQ(newer.value.size(), 3u);
  // The newer strip finished all three frames, and the older answers the stop text.
  EXPECT_EQ(text_of(older.get().value), stopped_strip);
  EXPECT_EQ(strip_runs(ffmpeg, slow), 1u);
}

// A crowd of frame requests, as a page scrubbing fast or a script sends them: every one
// answers its frame, no more FFprobe run at once than there are processors (each holds its
// memory while it runs), and the frames' FFmpeg runs go one at a time. Eight requests per
// slot show the limit; bench_editor sends 200 and prints the tree's memory.
TEST_F(Editor, ACrowdOfFrameRequestsAllAnswerWithinTheProbeLimit) {
  use_ffmpeg("/usr/bin/ffmpeg");
  const auto video = clip("plain.mp4", spec(1, 64, 48, 10));
  std::atomic<bool> done = false;
  std::size_t most_probes = 0, most_frames = 0;
  // Samples the live child processes every 5 milliseconds and keeps the highest counts of ffprobe
  // and ffmpeg seen at once; the counters are read only after join, which orders the watcher's
  // writes before those reads.
  std::thread watcher([&] {
    while (!done) {
      std::size_t probes = 0, frames = 0;
      for (const auto& child : testing::live_children()) {
        probes += child.name == "ffprobe";
        frames += child.name == "ffmpeg";
      }
      most_probes = std::max(most_probes, probes);
      most_frames = std::max(most_frames, frames);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // Eight requests for each ffprobe slot keep every slot busy and leave many waiting.
  const std::size_t crowd = 8 * media::probe_slots().limit();
  std::vector<std::future<shell::HeadlessBackend::Answer>> pending;
  // Timestamps cycle through 0.0 to 0.9 in tenths, so many requests share a frame file name.
  for (std::size_t i = 0; i < crowd; ++i)
    pending.push_back(app.shell().invoke(
        "extract_frame_at", {{"path", video}, {"timestamp", (i % 10) * 0.1}, {"width", 16}}));
  std::size_t framed = 0;
  std::string failure;
  for (auto& answer : pending) {
    // Ten minutes per request at most; one that has not answered by then ends the loop with a
    // failure text.
    if (answer.wait_for(std::chrono::minutes(10)) != std::future_status::ready) {
      failure = "a request never answered";
      break;
    }
    const auto frame = answer.get();
    // A frame counts only if it is a PNG 16 pixels wide; the first failure's text is kept for the
    // message.
    if (frame.ok && testing::png_size(testing::png_bytes_of_data_url(frame.value)).width == 16)
      ++framed;
    else if (failure.empty())
      failure = frame.text;
  }
  done = true;
  // The watcher has stopped writing the maxima before they are checked.
  watcher.join();
  EXPECT_EQ(framed, crowd) << failure;
  // Without this, a watcher that sampled too rarely to see anything would let the next check pass
  // without showing the limit.
  EXPECT_GT(most_probes, 0u) << "the watcher saw no FFprobe";
  EXPECT_LE(most_probes, media::probe_slots().limit());
  // At most one frame's ffmpeg was seen at any sample.
  EXPECT_LE(most_frames, 1u);
}

TEST_F(Editor, ARunThatNeverEndsIsGivenUpAfterTheLimit) {
  const auto work = media::editor_work(app.app());
  // Half a second per frame run; the stuck run reads this value when it starts.
  work->set_frame_limit(std::chrono::milliseconds(500));
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), hanging("slow.mp4"));
  use_ffmpeg(ffmpeg.program());
  const auto slow = clip("slow.mp4", spec(2));
  const auto next = clip("next.mp4", spec(2));

  // The second frame waits for the first one's file name, but not for ever. A run reads
  // the limit as it starts, so the second one, a real run, has all the time a busy machine
  // may need.
  auto stuck =
      app.shell().invoke("extract_frame_at", {{"path", slow}, {"timestamp", 1}, {"width", 16}});
  // True once any recorded run names slow.mp4.
  const auto stuck_run = [&] {
    return std::ranges::any_of(
        ffmpeg.runs(), [&](const auto& run) { return std::ranges::find(run, slow) != run.end(); });
  };
  // An answer before the run began is a failure of its own, shown at once.
  ASSERT_TRUE(wait_for([&] { return stuck_run() || answered(stuck); }));
  ASSERT_TRUE(stuck_run()) << "the stuck frame's run never began: " << stuck.get().value;
  // Raised before the queued request starts, so its run reads five minutes while the stuck one
  // keeps its half second.
  work->set_frame_limit(std::chrono::minutes(5));
  auto queued =
      app.shell().invoke("extract_frame_at", {{"path", next}, {"timestamp", 1}, {"width", 16}});
  // 500 milliseconds is reported as 0.5 seconds.
  EXPECT_EQ(text_of(stuck.get().value),
            "FFmpeg frame extraction took longer than 0.5 seconds and was stopped");
  // The queued frame of next.mp4 answers once the stuck run is given up.
  const auto after = queued.get();
  EXPECT_TRUE(after.ok) << after.value;

  // A strip gives up at its first frame that does not come.
  work->set_frame_limit(std::chrono::milliseconds(500));
  // Back at half a second, a strip of slow.mp4 hangs on its first frame.
  const auto strip = app.call("extract_thumbnails", {{"path", slow}, {"count", 4}, {"width", 16}});
  EXPECT_EQ(text_of(strip.value),
            "FFmpeg took longer than 0.5 seconds on a thumbnail and was stopped");
  // The strip starts no further frame after giving up on the first.
  EXPECT_EQ(strip_runs(ffmpeg, slow), 1u);
}

TEST_F(Editor, AStripWaitsWhileACompressionRuns) {
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), hanging("slow.mp4"));
  use_ffmpeg(ffmpeg.program());
  const auto slow = clip("slow.mp4", spec(2));
  const auto video = clip("next.mp4", spec(2));
  const std::string output = (app.work_dir() / "out.mp4").string();
  // A compression of slow.mp4 whose run hangs, so it stays running until cancelled.
  auto job = app.shell().invoke("compress_video", {{"settings", Json{{"inputPath", slow},
                                                                     {"outputPath", output},
                                                                     {"width", 64},
                                                                     {"crf", 30},
                                                                     {"preset", "ultrafast"},
                                                                     {"keepAudio", false},
                                                                     {"audioBitrate", "64k"},
                                                                     {"maxFps", 0}}}});
  ASSERT_TRUE(wait_for([&] {
    // The compression's run is the first one recorded.
    const auto runs = ffmpeg.runs();
    // The compression's run is the one that reports progress.
    return !runs.empty() && std::ranges::find(runs.front(), "-progress") != runs.front().end();
  })) << "the compression's run";

  auto strip =
      app.shell().invoke("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}});
  // Held twice at its first frame: it has probed, got there, and looked again.
  const auto work = media::editor_work(app.app());
  // strip_holds counts the times the strip was held back; the second condition ends the wait early
  // if the strip ran a frame anyway, which the next check then reports.
  ASSERT_TRUE(wait_for([&] { return work->strip_holds() >= 2 || strip_runs(ffmpeg, video) > 0; }))
      << "the strip to reach its first frame";
  EXPECT_EQ(strip_runs(ffmpeg, video), 0u);
  EXPECT_FALSE(answered(strip));

  // Cancelling ends the compression and lets the held strip go on.
  ASSERT_TRUE(app.call("cancel_compression").ok);
  EXPECT_EQ(text_of(job.get().value), "Cancelled");
  const auto frames = strip.get();
  ASSERT_TRUE(frames.ok) << frames.value;
  // All three frames are made once nothing holds the strip back.
  EXPECT_EQ(frames.value.size(), 3u);
}

TEST_F(Editor, CleanupStopsARunningStripFirst) {
  testing::RecordingFfmpeg ffmpeg(app.work_dir(), hanging("thumb_0001.png"));
  use_ffmpeg(ffmpeg.program());
  const auto video = clip("tiny.mp4", spec(2));
  auto strip =
      app.shell().invoke("extract_thumbnails", {{"path", video}, {"count", 3}, {"width", 16}});
  // The strip's first run hangs, so it is still running when cleanup is called.
  ASSERT_TRUE(wait_for([&] { return strip_runs(ffmpeg, video) == 1; })) << "the strip's run";
  const auto cleaned = app.call("cleanup_editor_temp");
  ASSERT_TRUE(cleaned.ok) << cleaned.value;
  // After cleanup returns, the strip has answered the stop text and the folder is gone.
  EXPECT_EQ(text_of(strip.get().value), stopped_strip);
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(Editor, AnEndingStripLeavesTheFolderToAFrameStillUsingIt) {
  const auto work = media::editor_work(app.app());
  fs::create_directories(folder);
  {
    // A FolderUse held for the length of this block marks the folder as in use, as a frame request
    // would.
    const media::EditorWork::FolderUse frame(*work);
    // While a use is held, removal leaves the folder in place.
    work->remove_folder_if_unused();
    EXPECT_TRUE(fs::is_directory(folder));
  }
  // The use ended with the block, so the folder now goes.
  work->remove_folder_if_unused();
  EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace quorvane
