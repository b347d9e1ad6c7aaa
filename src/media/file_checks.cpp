/*
 * Checks the paths a compression names before it runs. The input video and the watermark image
 * must be regular files if they exist; the output's folder must be a folder and the output name
 * free or a regular file. Each check asks runtime::file_kind about a path and turns a wrong kind
 * into a sentence naming the role, the path and the kind. check_job_files runs them in the order
 * video, image, output and returns the first failure.
 */
#include "media/file_checks.hpp"

#include "media/failure_causes.hpp"
#include "runtime/files.hpp"

namespace quorvane::media {

namespace {

// Only a regular file is read: nothing else that takes a name holds a video or a picture.
Result<void> check_readable(std::string_view role, const std::string& path) {
  const runtime::FileKind kind = runtime::file_kind(path);
  // A missing path passes here and is reported by the tool itself.
  if (kind == runtime::FileKind::none || kind == runtime::FileKind::regular)
    return {};
  return fail(std::string(role) + " " + path + " is " + std::string(runtime::file_kind_text(kind)) +
              ", not a file.");
}

} // namespace

Result<void> check_video_file(const std::string& path) {
  return check_readable("The video", path);
}

Result<void> check_image_file(const std::string& path) {
  return check_readable("The watermark image", path);
}

Result<void> check_output_file(const std::string& path) {
  // The folder is checked before the file, so a path under something that is not a folder is
  // refused for its folder.
  const std::string folder = folder_of(path);
  const runtime::FileKind holder = runtime::file_kind(folder);
  // A missing folder is told of where the output is created.
  if (holder != runtime::FileKind::none && holder != runtime::FileKind::folder)
    return fail("The output folder " + folder + " is " +
                std::string(runtime::file_kind_text(holder)) + ", not a folder.");
  const runtime::FileKind kind = runtime::file_kind(path);
  // An existing regular file passes, since the compression's arguments start with -y and FFmpeg
  // overwrites it.
  if (kind != runtime::FileKind::none && kind != runtime::FileKind::regular)
    return fail("The output file " + path + " is " + std::string(runtime::file_kind_text(kind)) +
                ", not a file; choose another name for it.");
  return {};
}

Result<void> check_job_files(const CompressSettings& settings) {
  if (auto video = check_video_file(settings.input_path); !video)
    return video;
  // The image is checked only when a watermark path is set.
  if (!settings.watermark_path.empty())
    if (auto image = check_image_file(settings.watermark_path); !image)
      return image;
  return check_output_file(settings.output_path);
}

} // namespace quorvane::media
