#include "media/media_commands.hpp"

namespace quorvane::media {

runtime::Task<Result<OrderedJson>> probe_video_command(App&, const Invocation&) {
  co_return fail("probe_video is not built yet");
}

runtime::Task<Result<OrderedJson>> compress_video_command(App&, const Invocation&) {
  co_return fail("compress_video is not built yet");
}

runtime::Task<Result<OrderedJson>> cancel_compression_command(App&, const Invocation&) {
  co_return fail("cancel_compression is not built yet");
}

} // namespace quorvane::media
