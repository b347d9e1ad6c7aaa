/*
 * Fetches the engine's manifest, checksum list and archive over HTTP, and hashes the saved
 * archive. Each fetch fails early on a transport error or a non-success status, before any body is
 * read. The two documents are read whole up to the response's document limit. The archive is
 * streamed to disk through a FileDownload that caps its size and reports progress after each
 * piece. Hashing runs on the blocking pool, so the file read does not occupy the runtime.
 */
#include "setup/download.hpp"

#include <algorithm>
#include <functional>

#include "runtime/file_download.hpp"
#include "runtime/files.hpp"
#include "runtime/http_client.hpp"
#include "runtime/text.hpp"
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

runtime::Task<Result<Manifest>> fetch_ffmpeg_manifest(const std::string& ffmpeg_base) {
  const std::string url = ffmpeg_base + "/latest.json";
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Failed to fetch manifest: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Manifest request failed with status: " +
                   runtime::format_http_status(response->status()));
  // Reading stops at document_limit, so an oversized manifest fails here, before the parser sees
  // it.
  auto body = co_await response->read_all(runtime::HttpResponse::document_limit);
  if (!body)
    co_return fail("Failed to parse manifest: " + body.error());
  auto manifest = read_manifest(*body);
  if (!manifest)
    co_return fail("Failed to parse manifest: error decoding response body: " + manifest.error());
  co_return std::move(*manifest);
}

runtime::Task<Result<std::string>> fetch_expected_checksum(const std::string& url,
                                                           const std::string& archive_name) {
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Failed to fetch checksums: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Checksums request failed with status: " +
                   runtime::format_http_status(response->status()));
  auto body = co_await response->read_all(runtime::HttpResponse::document_limit);
  if (!body)
    co_return fail("Failed to read checksums body: " + body.error());
  // Lossy decoding keeps stray invalid bytes elsewhere in the list from stopping the search for
  // the archive's line.
  const std::string text = runtime::decode_utf8_lossy(*body);
  if (auto digest = checksum_for_archive(text, archive_name))
    co_return std::move(*digest);
  co_return fail("No checksum found for " + archive_name);
}

runtime::Task<Result<void>> download_archive(shell::App& app, const std::string& url,
                                             const std::filesystem::path& file) {
  auto response = co_await runtime::http_get(url);
  if (!response)
    co_return fail("Download failed: " + response.error());
  if (!runtime::is_success_status(response->status()))
    co_return fail("Download failed with status: " +
                   runtime::format_http_status(response->status()));
  // A missing Content-Length counts as zero, so every event then reports 0 percent of 0 MiB.
  // Shifting by 20 gives whole mebibytes rounded down: 3,500,000 bytes reads as 3.
  const std::uint64_t total = response->content_length().value_or(0);
  const std::uint64_t total_mib = total >> 20;

  // The archive keeps its own name while it is written: it is used only once its digest
  // matches, and removed when the download fails.
  const runtime::FileDownload download{.target = file,
                                       .cap = max_archive_size,
                                       .partial = false,
                                       .task = "download the engine",
                                       .create_error = "Failed to create download file: ",
                                       .write_error = "Failed to write chunk: ",
                                       .flush_error = "Failed to flush download file: "};
  const std::function<void(std::uint64_t)> on_piece = [&](std::uint64_t written) {
    // Clamped at 100 because the body may run past its declared length before the cap stops it.
    // For example, 52,428,800 of 104,857,600 bytes reads 50.
    const double percent =
        total == 0
            ? 0.0
            : std::min(100.0, static_cast<double>(written) / static_cast<double>(total) * 100.0);
    emit_setup_progress(app, {SetupProgress::Downloading{percent, written >> 20, total_mib}});
  };
  // The callback captures total and app by reference, so save_body must finish before this frame
  // ends, which awaiting it here ensures.
  auto saved = co_await runtime::save_body(app.runtime(), *response, download, on_piece);
  co_return saved;
}

runtime::Task<Result<std::string>> file_sha256_hex(runtime::Runtime& rt,
                                                   const std::filesystem::path& file) {
  // The path is captured by value because the job runs on the pool after this coroutine suspends.
  auto hash = [file] { return runtime::sha256_file_hex(file); };
  auto digest = co_await runtime::run_blocking_flat(rt, std::move(hash));
  if (!digest)
    co_return fail("Failed to read file for checksum: " + digest.error());
  co_return std::move(*digest);
}

} // namespace quorvane::setup
