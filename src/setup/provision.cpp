/*
 * Makes sure the FFmpeg and FFprobe programs sit in the per-user engine folder and run.
 * ensure_ffmpeg first test-runs any programs already there with "-version". If both pass, it
 * returns their paths; otherwise it deletes the folder and calls install_engine. install_engine
 * fetches the manifest and the expected checksum, then downloads, hashes and extracts the archive.
 * It moves both programs into place, marks them runnable and test-runs them again. Every
 * filesystem change goes through on_blocking_pool onto the runtime's blocking pool, and each stage
 * is announced with emit_setup_progress as it starts.
 */
#include "setup/provision.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "config/build_settings.hpp"
#include "runtime/bounded_run.hpp"
#include "setup/download.hpp"
#include "setup/engine_manifest.hpp"
#include "setup/extract.hpp"
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

namespace fs = std::filesystem;

namespace {

// Pause after the Initializing and Ready events, in milliseconds.
constexpr int pause_ms = 500;

// File work goes to the blocking pool; the answer is the system's error, if any.
template <class F> runtime::Task<std::error_code> on_blocking_pool(runtime::Runtime& rt, F job) {
  // Named, not a temporary of the co_await expression, which GCC 12 destroys twice.
  auto run = [job = std::move(job)]() mutable {
    // The job reports through the error_code instead of throwing, so every filesystem call passed
    // in uses the non-throwing overload.
    std::error_code ec;
    job(ec);
    return ec;
  };
  // An empty result means the pool never ran the job; that case is reported as io_error, like a
  // failed file operation.
  auto done = co_await runtime::run_blocking(rt, std::move(run));
  if (!done)
    co_return std::make_error_code(std::errc::io_error);
  co_return *done;
}

// Downloaded programs are not runnable until marked so. A failure shows in the test run.
runtime::Task<void> prepare_program(runtime::Runtime& rt, const fs::path& program) {
  auto mark_runnable = [program](std::error_code& ec) {
    // 0755 gives the owner read, write and execute, and everyone else read and execute; replace
    // sets exactly these bits. The error is dropped because a program left unrunnable fails
    // verify_binary afterwards.
    fs::permissions(program, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
  };
  (void)co_await on_blocking_pool(rt, std::move(mark_runnable));
}

runtime::Task<Result<void>> move_into_place(runtime::Runtime& rt, const fs::path& extracted,
                                            const fs::path& program, const char* what) {
  // Extraction may already have left the program at its final path, and renaming a path onto
  // itself is skipped.
  if (extracted == program)
    co_return Result<void>{};
  // std::filesystem::rename replaces an existing file at the destination, so a leftover program
  // from a broken install does not block the move.
  auto rename = [extracted, program](std::error_code& e) { fs::rename(extracted, program, e); };
  const std::error_code ec = co_await on_blocking_pool(rt, std::move(rename));
  if (ec)
    co_return fail(std::string("Failed to move ") + what + " binary: " + ec.message());
  co_return Result<void>{};
}

std::chrono::milliseconds verify_limit(const shell::App& app) {
  // Tests register a VerifyLimit to shorten the test run; without one the standard limit applies.
  const auto managed = app.state<VerifyLimit>();
  return managed ? managed->limit : VerifyLimit::standard;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  // The error_code overload returns false on any error instead of throwing, so an unreadable path
  // counts as missing and leads to a reinstall.
  return fs::exists(path, ec);
}

// Steps from the manifest to the installed, verified programs. GCC 12 mishandles temporaries
// in co_await expressions, so every awaited call here takes named values.
runtime::Task<Result<void>> install_engine(shell::App& app, const SetupEndpoints& endpoints,
                                           const fs::path& engine_dir, const fs::path& ffmpeg,
                                           const fs::path& ffprobe) {
  runtime::Runtime& rt = app.runtime();
  // The archive is written inside the engine folder, so that folder must be created before the
  // download.
  const fs::path archive = engine_dir / "ffmpeg.zip";

  const std::string base = endpoints.ffmpeg_base;
  auto manifest = co_await fetch_ffmpeg_manifest(base);
  if (!manifest)
    co_return fail(manifest.error());
  const std::string archive_value = manifest->files.platform_archive;
  const std::string archive_name = archive_file_name(archive_value);
  // Names are joined with a single "/": with ffmpeg_base "B" and a checksums entry "sums.txt", the
  // URL is "B/sums.txt"; this is why the base carries no trailing slash.
  const std::string checksums_url = base + "/" + manifest->checksums;
  const std::string archive_url = base + "/" + archive_value;

  auto expected = co_await fetch_expected_checksum(checksums_url, archive_name);
  if (!expected)
    co_return fail(expected.error());

  auto create_folder = [engine_dir](std::error_code& ec) {
    fs::create_directories(engine_dir, ec);
  };
  const std::error_code created = co_await on_blocking_pool(rt, std::move(create_folder));
  if (created)
    co_return fail("Failed to create ffmpeg dir: " + created.message());

  auto downloaded = co_await download_archive(app, archive_url, archive);
  if (!downloaded)
    co_return fail(downloaded.error());

  // Built once and copied into each call that deletes the archive, so it stays usable on every
  // failure path.
  auto remove_archive = [archive](std::error_code& ec) { fs::remove(archive, ec); };
  auto actual = co_await file_sha256_hex(rt, archive);
  if (!actual)
    co_return fail(actual.error());
  // The digests are compared as exact strings. On a mismatch, the archive is deleted before
  // failing.
  if (*actual != *expected) {
    (void)co_await on_blocking_pool(rt, remove_archive);
    co_return fail("Checksum mismatch: expected " + *expected + ", got " + *actual);
  }

  emit_setup_progress(app, {SetupProgress::Extracting{}});
  auto extracted = co_await extract_blocking_task(rt, archive, engine_dir);
  // The outer result fails when the extraction task itself could not run; the inner one fails when
  // extraction reported an error.
  if (!extracted || !*extracted) {
    // The extraction removed what it wrote; the archive goes too, so nothing fills the disk.
    (void)co_await on_blocking_pool(rt, remove_archive);
    if (!extracted)
      co_return fail("Extract task failed: " + extracted.error());
    co_return fail(extracted->error());
  }
  const fs::path extracted_ffmpeg = (*extracted)->first;
  const fs::path extracted_ffprobe = (*extracted)->second;

  // ffmpeg is moved before ffprobe, and a failed move ends the install without touching the other
  // program.
  auto moved = co_await move_into_place(rt, extracted_ffmpeg, ffmpeg, "ffmpeg");
  if (!moved)
    co_return fail(moved.error());
  moved = co_await move_into_place(rt, extracted_ffprobe, ffprobe, "ffprobe");
  if (!moved)
    co_return fail(moved.error());

  (void)co_await on_blocking_pool(rt, remove_archive);

  // Permissions are set before the test runs below, since the test runs need the programs to be
  // runnable.
  co_await prepare_program(rt, ffmpeg);
  co_await prepare_program(rt, ffprobe);

  emit_setup_progress(app, {SetupProgress::Verifying{}});
  const auto limit = verify_limit(app);
  // ffprobe is tested only after ffmpeg passes, and both use the same limit.
  const bool ffmpeg_runs = co_await verify_binary(ffmpeg, limit);
  if (!ffmpeg_runs)
    co_return fail("FFmpeg binary failed verification");
  const bool ffprobe_runs = co_await verify_binary(ffprobe, limit);
  if (!ffprobe_runs)
    co_return fail("FFprobe binary failed verification");
  co_return Result<void>{};
}

} // namespace

SetupEndpoints default_setup_endpoints() {
  // No trailing slash, matching the way install_engine joins URL parts with "/".
  return {std::string(config::dist_url) + "/ffmpeg"};
}

runtime::Task<bool> verify_binary(const fs::path& program, std::chrono::milliseconds limit) {
  const std::vector<std::string> args{std::string("-version")};
  const runtime::SpawnOptions quiet{
      .in = runtime::Stdio::null, .out = runtime::Stdio::null, .err = runtime::Stdio::null};
  runtime::RunBound bound{.limit = limit};
  auto run = co_await runtime::run_bounded(program, args, quiet, std::move(bound));
  // A run that failed to start, was stopped at the limit or ended any way but a normal exit counts
  // as failing, and so does any exit code other than 0.
  co_return run && run->ending == runtime::BoundedRun::Ending::exited && run->exit_code == 0;
}

runtime::Task<Result<EnginePaths>> ensure_ffmpeg(shell::App& app, const SetupEndpoints& endpoints) {
  runtime::Runtime& rt = app.runtime();
  emit_setup_progress(app, {SetupProgress::Initializing{}});
  co_await runtime::sleep_for_ms(pause_ms);
  emit_setup_progress(app, {SetupProgress::Checking{}});

  auto data_dir = app.app_data_dir();
  if (!data_dir)
    co_return fail("Failed to resolve app data dir: " + data_dir.error());
  const fs::path engine_dir = *data_dir / "ffmpeg";
  const fs::path ffmpeg = engine_dir / "ffmpeg";
  const fs::path ffprobe = engine_dir / "ffprobe";

  // The fast path needs both files. If either is missing, the folder is not removed, and
  // install_engine recreates and overwrites it.
  if (path_exists(ffmpeg) && path_exists(ffprobe)) {
    const auto limit = verify_limit(app);
    bool good = co_await verify_binary(ffmpeg, limit);
    if (good)
      good = co_await verify_binary(ffprobe, limit);
    if (good) {
      emit_setup_progress(app, {SetupProgress::Ready{}});
      co_await runtime::sleep_for_ms(pause_ms);
      co_return EnginePaths{ffmpeg, ffprobe};
    }
    // A failing install is wiped along with everything else in the engine folder. The removal
    // error is ignored, because install_engine creates the folder again and fails there if it
    // cannot.
    auto remove_engine = [engine_dir](std::error_code& ec) { fs::remove_all(engine_dir, ec); };
    (void)co_await on_blocking_pool(rt, std::move(remove_engine));
  }

  auto installed = co_await install_engine(app, endpoints, engine_dir, ffmpeg, ffprobe);
  if (!installed)
    co_return fail(installed.error());

  emit_setup_progress(app, {SetupProgress::Ready{}});
  co_await runtime::sleep_for_ms(pause_ms);
  co_return EnginePaths{ffmpeg, ffprobe};
}

} // namespace quorvane::setup
