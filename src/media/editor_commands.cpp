#include "media/editor_commands.hpp"

namespace quorvane::media {

runtime::Task<Result<OrderedJson>> detect_crop_command(App&, const Invocation&) {
  co_return fail("detect_crop is not built yet");
}

runtime::Task<Result<OrderedJson>> extract_frame_at_command(App&, const Invocation&) {
  co_return fail("extract_frame_at is not built yet");
}

runtime::Task<Result<OrderedJson>> extract_thumbnails_command(App&, const Invocation&) {
  co_return fail("extract_thumbnails is not built yet");
}

runtime::Task<Result<OrderedJson>> cleanup_editor_temp_command(App&, const Invocation&) {
  co_return fail("cleanup_editor_temp is not built yet");
}

} // namespace quorvane::media
