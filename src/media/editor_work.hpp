#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/editor_queue.hpp"
#include "runtime/runtime.hpp"
#include "shell/app.hpp"

namespace quorvane::media {

/// What the editor's frame commands share. Frames and strips run side by side, each kind one
/// at a time: a frame file is named after its time and a strip's after its index, so two of
/// a kind would write over each other, while the two kinds never touch each other's files.
/// The page shows one video at a time, so a strip gives way to a newer strip and to a frame
/// of another video; it also waits while a compression runs, so as not to slow it down.
class EditorWork {
public:
  explicit EditorWork(runtime::asio::any_io_executor executor);

  EditorQueue& frames() { return *frames_; }
  EditorQueue& strips() { return *strips_; }

  /// One strip's claim: set to stop once the strip is no longer wanted.
  struct Strip {
    std::string path;
    std::atomic<bool> stop{false};
  };
  /// A strip of `path` was asked for: every older strip stops.
  std::shared_ptr<Strip> strip_asked(const std::string& path);
  /// A frame of `path` was asked for: strips of other videos stop.
  void frame_asked(const std::string& path);
  /// Every strip stops.
  void stop_strips();

  /// Held by a frame command while it uses the editor folder, so a strip that ends does not
  /// remove the folder under it.
  class FolderUse {
  public:
    explicit FolderUse(EditorWork& work);
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;
    ~FolderUse();

  private:
    EditorWork& work_;
  };
  /// Removes the editor folder if it is empty and no frame command uses it.
  void remove_folder_if_unused();

  /// Held around a compression job; strips wait between their frames while one is held.
  class Compressing {
  public:
    explicit Compressing(std::shared_ptr<EditorWork> work);
    Compressing(const Compressing&) = delete;
    Compressing& operator=(const Compressing&) = delete;
    ~Compressing();

  private:
    std::shared_ptr<EditorWork> work_;
  };
  bool compressing() const { return compressions_.load() > 0; }
  /// How many times a strip has found a compression running and waited before its next frame:
  /// tests wait on it for the point where the strip would otherwise have run.
  std::uint64_t strip_holds() const { return strip_holds_.load(); }
  void note_strip_held() { strip_holds_.fetch_add(1); }

  /// How long one FFmpeg or FFprobe run of a frame or strip may take, on a processor or
  /// blocked, before it is given up (see runtime::RunBound).
  std::chrono::milliseconds frame_limit() const { return frame_limit_.load(); }
  void set_frame_limit(std::chrono::milliseconds limit) { frame_limit_.store(limit); }

private:
  std::shared_ptr<EditorQueue> frames_;
  std::shared_ptr<EditorQueue> strips_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<Strip>> live_strips_;
  int folder_users_ = 0;
  std::atomic<int> compressions_{0};
  std::atomic<std::uint64_t> strip_holds_{0};
  std::atomic<std::chrono::milliseconds> frame_limit_{std::chrono::seconds(60)};
};

/// The application's editor work, made on first use.
std::shared_ptr<EditorWork> editor_work(shell::App& app);

} // namespace quorvane::media
