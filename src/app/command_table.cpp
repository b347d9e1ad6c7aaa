/*
 * Maps each native command name to its handler in one table fixed at compile time, which
 * invoke_handler searches by name. An entry with a plain function answers at once. An entry with
 * nullptr in that slot names a coroutine body run as a task. Only get_arch and check_arch_mismatch
 * answer at once.
 */
#include <array>

#include "app/app_commands.hpp"
#include "app/commands.hpp"
#include "media/editor_commands.hpp"
#include "media/media_commands.hpp"
#include "setup/setup_commands.hpp"
#include "updater/updater_commands.hpp"

namespace quorvane::app {

std::span<const Command> command_table() {
  // Static storage keeps the array alive for the whole program, so the returned span never
  // dangles. If a name were duplicated, invoke_handler would use the later entry, because its
  // search keeps the last match.
  static constexpr std::array table{
      Command{"get_arch", get_arch_command},
      Command{"check_arch_mismatch", check_arch_mismatch_command},
      Command{"close_splashscreen", nullptr, close_splashscreen_command},
      Command{"get_output_path", nullptr, get_output_path_command},
      Command{"run_setup", nullptr, setup::run_setup_command},
      Command{"retry_setup", nullptr, setup::retry_setup_command},
      Command{"probe_video", nullptr, media::probe_video_command},
      Command{"drop_probes", nullptr, media::drop_probes_command},
      Command{"compress_video", nullptr, media::compress_video_command},
      Command{"cancel_compression", nullptr, media::cancel_compression_command},
      Command{"detect_crop", nullptr, media::detect_crop_command},
      Command{"extract_frame_at", nullptr, media::extract_frame_at_command},
      Command{"extract_thumbnails", nullptr, media::extract_thumbnails_command},
      Command{"cleanup_editor_temp", nullptr, media::cleanup_editor_temp_command},
      Command{"check_for_updates", nullptr, updater::check_for_updates_command},
      Command{"get_native_download_url", nullptr, updater::get_native_download_url_command},
      Command{"download_update", nullptr, updater::download_update_command},
  };
  return table;
}

} // namespace quorvane::app
