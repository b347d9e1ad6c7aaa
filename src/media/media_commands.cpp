#include "media/media_commands.hpp"

#include <boost/asio/strand.hpp>

#include <string>

#include "media/compress_job.hpp"
#include "media/compress_settings.hpp"
#include "media/compression_state.hpp"
#include "media/editor_work.hpp"
#include "media/engine_arg.hpp"
#include "media/file_checks.hpp"
#include "media/probe.hpp"
#include "media/probe_slots.hpp"
#include "media/tool_limit.hpp"
#include "setup/engine_state.hpp"
#include "shell/args.hpp"

namespace quorvane::media {

namespace asio = boost::asio;

namespace {

// The bulk set a probe is asked for, or empty for a single file.
std::string probe_set(const Invocation& call) {
  if (!call.args.is_object())
    return {};
  const auto set = call.args.find("set");
  return set != call.args.end() && set->is_string() ? set->get<std::string>() : std::string();
}

} // namespace

runtime::Task<Result<OrderedJson>> probe_video_command(App& app, const Invocation& call) {
  auto path = shell::arg_path(call, "path");
  if (!path)
    co_return fail(path.error());
  auto engine = engine_arg(app, call);
  if (!engine)
    co_return fail(engine.error());
  if (auto file = check_video_file(*path); !file)
    co_return fail(file.error());
  // A file of a bulk set waits behind every single file, and not at all once the set is left;
  // its run ends as soon as the set is left, and it gives the window the processor first.
  // The file the user opened runs at normal priority: on a busy machine it is what they wait
  // for.
  const std::string set = probe_set(call);
  runtime::RunBound bound{.limit = tool_limit(app)->get()};
  if (!set.empty())
    bound.stop = [set] { return probe_slots().dropped(set); };
  // A named job: g++ 12 copies a temporary lambda in a co_await expression bytewise, which
  // breaks the short-string buffer of a captured path.
  auto job = [ffprobe = (*engine)->ffprobe_path, path = *path, bound, background = !set.empty()] {
    return probe_video_info(ffprobe, path, bound, background);
  };
  const auto slot = co_await probe_slots().acquire_in(set);
  if (!slot)
    co_return fail("Probe not run: the files it was asked for were closed");
  auto probed = co_await runtime::run_blocking(app.runtime(), std::move(job));
  if (!probed)
    co_return fail("Probe task failed: " + probed.error());
  if (!*probed)
    co_return fail(probed->error());
  co_return serialize_video_info(**probed);
}

runtime::Task<Result<OrderedJson>> drop_probes_command(App&, const Invocation& call) {
  auto set = shell::arg_string(call, "set");
  if (!set)
    co_return fail(set.error());
  probe_slots().drop(*set);
  co_return OrderedJson(nullptr);
}

runtime::Task<Result<OrderedJson>> compress_video_command(App& app, const Invocation& call) {
  auto state = shell::arg_state<CompressionState>(app, call, "state");
  if (!state)
    co_return fail(state.error());
  auto engine = engine_arg(app, call);
  if (!engine)
    co_return fail(engine.error());
  auto settings = arg_compress_settings(call, "settings");
  if (!settings)
    co_return fail(settings.error());
  // Thumbnail strips wait while the job runs, so that they do not slow it down.
  const EditorWork::Compressing compressing(editor_work(app));
  // The job's reader and its read loop share state; a strand keeps them off each other.
  const asio::any_io_executor strand = asio::make_strand(app.runtime().workers());
  auto job = compress_video(app, (*state)->job(call.arrival), **engine, std::move(*settings));
  auto result = co_await asio::co_spawn(strand, std::move(job), asio::use_awaitable);
  if (!result)
    co_return fail(result.error());
  co_return serialize_compress_result(*result);
}

runtime::Task<Result<OrderedJson>> cancel_compression_command(App& app, const Invocation& call) {
  auto state = shell::arg_state<CompressionState>(app, call, "state");
  if (!state)
    co_return fail(state.error());
  // Counted where the calls arrive, so it reaches the job the page sent before it, also when
  // that job's task has not started yet.
  (*state)->cancel_before(call.arrival);
  co_return OrderedJson(nullptr);
}

} // namespace quorvane::media
