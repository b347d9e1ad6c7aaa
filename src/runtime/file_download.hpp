#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "runtime/http_client.hpp"
#include "runtime/result.hpp"
#include "runtime/runtime.hpp"

namespace quorvane::runtime {

/// Where one download goes, what it may take, and how its failures begin.
struct FileDownload {
  std::filesystem::path target;
  /// The most the body may hold: a larger declared length is refused before anything is
  /// written, and a body that grows past it is stopped.
  std::uint64_t cap = 0;
  /// Write beside the target under a name that says the file is unfinished and rename it only
  /// when whole; otherwise write the target itself (a file checked before use, such as the
  /// engine's archive).
  bool partial = true;
  /// What the room is needed for, as in "Not enough disk space to download the engine".
  std::string_view task;
  /// The beginnings of the failures' texts, each followed by the system's description.
  std::string_view create_error;
  std::string_view write_error;
  std::string_view flush_error;
};

/// Streams the body of `response` into the download's file. The declared length is checked
/// against the cap and the disk's room before the file is made; each piece is handed to the
/// disk in the background while the next one arrives, and `on_piece` hears the bytes taken so
/// far after each. Succeeds once the body has ended and every byte is in the file under the
/// target's name; any failure (a cut or stalled body, a full disk, the cap) removes what was
/// written. A body that breaks off fails with "Download stream error: " and the client's
/// description.
Task<Result<void>> save_body(Runtime& rt, HttpResponse& response, const FileDownload& download,
                             const std::function<void(std::uint64_t)>& on_piece);

} // namespace quorvane::runtime
