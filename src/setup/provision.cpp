#include "setup/provision.hpp"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "config/build_settings.hpp"
#include "runtime/process.hpp"
#include "setup/download.hpp"
#include "setup/engine_manifest.hpp"
#include "setup/extract.hpp"
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

namespace fs = std::filesystem;

namespace {

constexpr int pause_ms = 500;

// File work goes to the blocking pool; the answer is the system's error, if any.
runtime::Task<std::error_code> on_blocking_pool(runtime::Runtime& rt,
                                                std::function<void(std::error_code&)> job) {
  auto done = co_await runtime::run_blocking(rt, [job = std::move(job)] {
    std::error_code ec;
    job(ec);
    return ec;
  });
  if (!done)
    co_return std::make_error_code(std::errc::io_error);
  co_return *done;
}

// Downloaded programs are not runnable until marked so. A failure shows in the test run.
runtime::Task<void> prepare_program(runtime::Runtime& rt, fs::path program) {
  (void)co_await on_blocking_pool(rt, [program](std::error_code& ec) {
    fs::permissions(program, static_cast<fs::perms>(0755), fs::perm_options::replace, ec);
  });
}

runtime::Task<Result<void>> move_into_place(runtime::Runtime& rt, const fs::path& extracted,
                                            const fs::path& program, const char* what) {
  if (extracted == program)
    co_return Result<void>{};
  const std::error_code ec = co_await on_blocking_pool(
      rt, [extracted, program](std::error_code& e) { fs::rename(extracted, program, e); });
  if (ec)
    co_return fail(std::string("Failed to move ") + what + " binary: " + ec.message());
  co_return Result<void>{};
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

} // namespace

SetupEndpoints default_setup_endpoints() {
  return {std::string(config::dist_url) + "/ffmpeg"};
}

runtime::Task<bool> verify_binary(fs::path program) {
  const std::vector<std::string> args{std::string("-version")};
  auto code = co_await runtime::run_quiet(program, args);
  co_return code&&* code == 0;
}

namespace {

// Steps from the manifest to the installed, verified programs.
runtime::Task<Result<void>> install_engine(shell::App& app, const SetupEndpoints& endpoints,
                                           const fs::path& engine_dir, const fs::path& ffmpeg,
                                           const fs::path& ffprobe) {
  runtime::Runtime& rt = app.runtime();
  const fs::path archive = engine_dir / "ffmpeg.zip";
  auto manifest = co_await fetch_ffmpeg_manifest(endpoints.ffmpeg_base);
  if (!manifest)
    co_return fail(manifest.error());
  const std::string& archive_value = manifest->files.platform_archive;
  const std::string archive_name = archive_file_name(archive_value);

  auto expected = co_await fetch_expected_checksum(
      endpoints.ffmpeg_base + "/" + manifest->checksums, archive_name);
  if (!expected)
    co_return fail(expected.error());

  if (auto ec = co_await on_blocking_pool(
          rt, [engine_dir](std::error_code& e) { fs::create_directories(engine_dir, e); });
      ec)
    co_return fail("Failed to create ffmpeg dir: " + ec.message());

  if (auto downloaded =
          co_await download_archive(app, endpoints.ffmpeg_base + "/" + archive_value, archive);
      !downloaded)
    co_return fail(downloaded.error());

  auto actual = co_await file_sha256_hex(rt, archive);
  if (!actual)
    co_return fail(actual.error());
  if (*actual != *expected) {
    (void)co_await on_blocking_pool(rt,
                                    [archive](std::error_code& ec) { fs::remove(archive, ec); });
    co_return fail("Checksum mismatch: expected " + *expected + ", got " + *actual);
  }

  emit_setup_progress(app, {SetupProgress::Extracting{}});
  auto extracted = co_await extract_blocking_task(rt, archive, engine_dir);
  if (!extracted)
    co_return fail("Extract task failed: " + extracted.error());
  if (!*extracted)
    co_return fail(extracted->error());
  const auto [extracted_ffmpeg, extracted_ffprobe] = **extracted;

  if (auto moved = co_await move_into_place(rt, extracted_ffmpeg, ffmpeg, "ffmpeg"); !moved)
    co_return fail(moved.error());
  if (auto moved = co_await move_into_place(rt, extracted_ffprobe, ffprobe, "ffprobe"); !moved)
    co_return fail(moved.error());

  (void)co_await on_blocking_pool(rt, [archive](std::error_code& ec) { fs::remove(archive, ec); });

  co_await prepare_program(rt, ffmpeg);
  co_await prepare_program(rt, ffprobe);

  emit_setup_progress(app, {SetupProgress::Verifying{}});
  if (!co_await verify_binary(ffmpeg))
    co_return fail("FFmpeg binary failed verification");
  if (!co_await verify_binary(ffprobe))
    co_return fail("FFprobe binary failed verification");

  co_return Result<void>{};
}

} // namespace

runtime::Task<Result<EnginePaths>> ensure_ffmpeg(shell::App& app, SetupEndpoints endpoints) {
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

  if (path_exists(ffmpeg) && path_exists(ffprobe)) {
    bool good = co_await verify_binary(ffmpeg);
    if (good)
      good = co_await verify_binary(ffprobe);
    if (good) {
      emit_setup_progress(app, {SetupProgress::Ready{}});
      co_await runtime::sleep_for_ms(pause_ms);
      co_return EnginePaths{ffmpeg, ffprobe};
    }
    (void)co_await on_blocking_pool(
        rt, [engine_dir](std::error_code& ec) { fs::remove_all(engine_dir, ec); });
  }

  if (auto installed = co_await install_engine(app, endpoints, engine_dir, ffmpeg, ffprobe);
      !installed)
    co_return fail(installed.error());

  emit_setup_progress(app, {SetupProgress::Ready{}});
  co_await runtime::sleep_for_ms(pause_ms);
  co_return EnginePaths{ffmpeg, ffprobe};
}

} // namespace quorvane::setup
