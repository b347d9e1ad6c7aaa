// Provisioning figures, no assertions: loopback download throughput against curl, digest
// throughput against sha256sum, extraction time against bsdtar, the peak memory of the
// download and the digest for two archive sizes, and what hostile answers cost before they are
// refused.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "setup/download.hpp"
#include "setup/extract.hpp"
#include "support/fixtures.hpp"
#include "support/headless_app.hpp"
#include "support/mirror_process.hpp"
#include "support/run_task.hpp"
#include "support/test_server.hpp"
#include "support/zip_fixture.hpp"

namespace fs = std::filesystem;
using namespace quorvane;

namespace {

// Measures `work`'s wall time on the steady clock.
double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `rfind(field, 0) == 0` is a prefix test. `stol` skips the spaces after the field name and stops
// before " kB". Returns -1 when the field is absent.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::stol(line.substr(std::string(field).size()));
  return -1;
}

// Peak resident memory added while `work` runs, in MiB.
double peak_growth_mib(const std::function<void()>& work) {
  { std::ofstream("/proc/self/clear_refs") << "5"; } // resets the peak to the current size
  // Peak minus the resident size right after the reset. For example, VmRSS 120000 kB and then
  // VmHWM 185536 kB gives 65536 / 1024 = 64 MiB.
  const long before = status_kib("VmRSS:");
  work();
  return static_cast<double>(status_kib("VmHWM:") - before) / 1024.0;
}

// Repeats one 1 MiB random piece, built with seed 7, `mib` times, so the file is exactly `mib`
// MiB.
void write_blob(const fs::path& path, std::size_t mib) {
  std::ofstream out(path, std::ios::binary);
  const std::string piece = testing::random_bytes(1 << 20, 7);
  for (std::size_t i = 0; i < mib; ++i)
    out << piece;
}

} // namespace

int main() {
  const fs::path work = testing::make_temp_dir("quorvane-bench-provision");
  testing::HeadlessApp app;
  // The mirror serves `work/mirror`, so each blob written under `ffmpeg/` appears at
  // `/ffmpeg/<name>`.
  testing::MirrorProcess mirror(work / "mirror");
  std::printf("provision benchmark (loopback mirror %s)\n\n", mirror.url().c_str());

  for (std::size_t mib : {64u, 256u}) {
    const std::string name = "blob-" + std::to_string(mib) + ".bin";
    write_blob(work / "mirror" / "ffmpeg" / name, mib);
    const std::string url = mirror.url() + "/ffmpeg/" + name;
    const fs::path ours = work / "ours.bin";
    const fs::path theirs = work / "curl.bin";
    const double size = static_cast<double>(mib);

    // Warm the server's and the page cache's copies first.
    testing::run_program("/usr/bin/curl", {"-s", "-o", theirs.string(), url});
    const double curl_s = seconds([&] {
      testing::run_program("/usr/bin/curl", {"-s", "-o", theirs.string(), url});
    });
    double download_s = 0;
    // Time and memory come from the same download, because the timing runs inside the peak
    // measurement.
    const double download_mib = peak_growth_mib([&] {
      download_s = seconds([&] {
        auto done = testing::run_task(app.app(), setup::download_archive(app.app(), url, ours));
        if (!done)
          std::printf("download failed: %s\n", done.error().c_str());
      });
    });
    // Drops the events the download recorded, so they do not carry into the digest's measurement
    // or the next size.
    app.shell().clear_events();

    const double sum_s =
        seconds([&] { testing::run_program("/usr/bin/sha256sum", {ours.string()}); });
    double digest_s = 0;
    const double digest_mib = peak_growth_mib([&] {
      digest_s = seconds([&] {
        (void)testing::run_task(app.app(), setup::file_sha256_hex(app.app().runtime(), ours));
      });
    });

    std::printf("archive %zu MiB\n", mib);
    // Each ratio is the other tool's time over ours, so above 1 means ours is faster. For example,
    // 64 MiB with curl at 0.5 s and ours at 0.4 s prints 160 and 128 MiB/s and a ratio of 1.25.
    std::printf("  download  %7.1f MiB/s   curl %7.1f MiB/s   ratio %.2f   peak +%.1f MiB\n",
                size / download_s, size / curl_s, curl_s / download_s, download_mib);
    std::printf("  digest    %7.1f MiB/s   sha256sum %7.1f MiB/s   ratio %.2f   peak +%.1f MiB\n",
                size / digest_s, size / sum_s, sum_s / digest_s, digest_mib);
    // Removes the blob once it is measured, so the larger size does not sit beside it on disk.
    fs::remove(work / "mirror" / "ffmpeg" / name);
  }
  std::printf("  (the download's peak includes the headless shell's record of every event)\n\n");

  // Extraction: two Deflate members of 96 MiB each, half compressible.
  const std::string half = std::string(48 << 20, 'q') + testing::random_bytes(48 << 20, 5);
  // Both members hold the same 96 MiB: 48 MiB of one repeated letter followed by 48 MiB of random
  // bytes.
  testing::write_zip_libarchive(work / "engine.zip",
                                {{"bin/ffmpeg", half, testing::ZipMethod::deflate},
                                 {"bin/ffprobe", half, testing::ZipMethod::deflate}});
  fs::create_directories(work / "ours");
  fs::create_directories(work / "bsdtar");
  // Ours and bsdtar extract into separate directories, so neither run meets the other's files.
  const double extract_s =
      seconds([&] { (void)setup::extract_ffmpeg_binaries(work / "engine.zip", work / "ours"); });
  const double bsdtar_s = seconds([&] {
    testing::run_program("/usr/bin/bsdtar",
                         {"-xf", (work / "engine.zip").string(), "-C", (work / "bsdtar").string()});
  });
  std::printf("extraction of 2 x 96 MiB Deflate members\n");
  std::printf("  ours %.2f s   bsdtar %.2f s   ratio %.2f\n", extract_s, bsdtar_s,
              bsdtar_s / extract_s);

  // Hostile answers, each refused: the time to the error and the peak memory it took.
  testing::TestServer hostile;
  // Each piece opens one object that repeats the key "k". The final 0 is the innermost value, and
  // the 40,000 braces close every level, so the text stays well-formed JSON.
  std::string nested;
  for (int i = 0; i < 40000; ++i)
    nested += R"({"k":0,"k":)";
  nested += "0" + std::string(40000, '}');
  testing::TestServer::Reply deep;
  deep.body = nested;
  hostile.set("/ffmpeg/latest.json", deep);
  testing::TestServer::Reply packed;
  // 64 MiB of '0' characters compress to a small body, which the header tells the client to
  // inflate.
  packed.body = testing::gzip_bytes(std::string(64u << 20, '0'));
  packed.headers = {{"Content-Encoding", "gzip"}};
  hostile.set("/ffmpeg/sums.txt", packed);
  std::printf("\nhostile answers\n");
  // Runs `fetch` inside both the timing and the peak measurement and prints the error it returns.
  // The text "read" means the answer was accepted rather than refused.
  const auto refused = [&](const char* what, const std::function<std::string()>& fetch) {
    std::string error;
    double took = 0;
    const double mib = peak_growth_mib([&] { took = seconds([&] { error = fetch(); }); });
    std::printf("  %-34s %6.2f s   peak +%.1f MiB   %s\n", what, took, mib, error.c_str());
  };
  const std::string base = hostile.url() + "/ffmpeg";
  refused("40,000 levels of repeated keys", [&] {
    auto m = testing::run_task(app.app(), setup::fetch_ffmpeg_manifest(base));
    return m ? std::string("read") : m.error();
  });
  const std::string sums = base + "/sums.txt";
  const std::string name = "engine.zip";
  refused("64 MiB gzip-packed checksum list", [&] {
    auto d = testing::run_task(app.app(), setup::fetch_expected_checksum(sums, name));
    return d ? std::string("read") : d.error();
  });
  // Removes the mirror's files, the archive and both extraction directories.
  fs::remove_all(work);
  return 0;
}
