/*
 * Keeps the editor's shared state: weak handles to live strips, a count of frame commands using
 * the editor folder, and an atomic count of running compressions. The strip list and the folder
 * count change only under the one mutex. That lets remove_folder_if_unused check the count and
 * remove the folder without a FolderUse starting in between.
 */
#include "media/editor_work.hpp"

#include <filesystem>
#include <system_error>

#include "media/editor_frames.hpp"

namespace quorvane::media {

EditorWork::EditorWork(runtime::asio::any_io_executor executor)
    : frames_(std::make_shared<EditorQueue>(executor)),
      strips_(std::make_shared<EditorQueue>(executor)) {}

std::shared_ptr<EditorWork::Strip> EditorWork::strip_asked(const std::string& path) {
  auto strip = std::make_shared<Strip>();
  strip->path = path;
  std::lock_guard lock(mutex_);
  for (const auto& weak : live_strips_)
    if (auto older = weak.lock())
      older->stop.store(true);
  // After the older strips are told to stop, only the newest one is tracked; the earlier ones see
  // the stop only through their own flag.
  live_strips_.clear();
  live_strips_.push_back(strip);
  return strip;
}

void EditorWork::frame_asked(const std::string& path) {
  std::lock_guard lock(mutex_);
  // A strip of the same path keeps running, so a frame of the video on show does not cancel its
  // strip.
  for (const auto& weak : live_strips_)
    if (auto strip = weak.lock(); strip && strip->path != path)
      strip->stop.store(true);
}

void EditorWork::stop_strips() {
  std::lock_guard lock(mutex_);
  for (const auto& weak : live_strips_)
    if (auto strip = weak.lock())
      strip->stop.store(true);
}

EditorWork::FolderUse::FolderUse(EditorWork& work) : work_(work) {
  std::lock_guard lock(work_.mutex_);
  ++work_.folder_users_;
}

EditorWork::FolderUse::~FolderUse() {
  std::lock_guard lock(work_.mutex_);
  --work_.folder_users_;
}

void EditorWork::remove_folder_if_unused() {
  std::lock_guard lock(mutex_);
  // A frame command that holds a FolderUse may still be writing into the folder.
  if (folder_users_ > 0)
    return;
  // Removes an empty folder only; anything still inside keeps it.
  std::error_code ignored;
  if (const auto folder = editor_temp_dir())
    std::filesystem::remove(*folder, ignored);
}

EditorWork::Compressing::Compressing(std::shared_ptr<EditorWork> work) : work_(std::move(work)) {
  work_->compressions_.fetch_add(1);
}

EditorWork::Compressing::~Compressing() {
  work_->compressions_.fetch_sub(1);
}

std::shared_ptr<EditorWork> editor_work(shell::App& app) {
  if (auto work = app.state<EditorWork>())
    return work;
  // Two first requests may race here; manage keeps the first and drops the other.
  app.manage(std::make_shared<EditorWork>(app.runtime().workers()));
  // This reads the state back, so each caller gets the instance the app kept, which may not be the
  // one made just above.
  return app.state<EditorWork>();
}

} // namespace quorvane::media
