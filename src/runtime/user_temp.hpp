#pragma once
#include <filesystem>

#include "runtime/result.hpp"

namespace quorvane::runtime {

/// The temporary folder of this user alone, under which the program keeps its scratch folders.
/// Linux: $XDG_RUNTIME_DIR when set to an absolute path, else "quorvane-<uid>" under $TMPDIR
/// or /tmp, made with mode 0700 when missing and `make` is set. Checked on every call, since
/// the shared folder it lives in lets anyone plant a name: it must be a folder, not a link,
/// owned by this user and open to no one else; otherwise it is refused with a sentence that
/// names it. Windows: the system's per-user temporary folder.
Result<std::filesystem::path> user_temp_dir(bool make = true);

/// The scratch folder `name` inside `base`, made with mode 0700 when missing; refused when
/// the name is taken by a link or by anything but a folder of this user.
Result<std::filesystem::path> private_folder(const std::filesystem::path& base,
                                             const std::filesystem::path& name);

} // namespace quorvane::runtime
