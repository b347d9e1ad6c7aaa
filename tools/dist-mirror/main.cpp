// dist-mirror: a local distribution server for development and tests. It packs this machine's
// ffmpeg and ffprobe into the engine archive, writes the engine manifest and checksum list,
// serves them under /ffmpeg, serves a release manifest and a harmless installer under
// /quorvane/releases, and counts the analytics batches and error reports it is sent.
//
//   dist-mirror --port N --data <folder> [--release VERSION] [--installer-failures N]
//               [--installer-pace MS] [--ffprobe PATH]
//
// The release is the program's own version unless --release names another, so a program just
// built finds itself up to date; a newer version lets the update banner be tried.
// For the update banner's tests: --installer-failures answers the first N installer requests
// with status 500; --installer-pace pads the installers to 1 MiB and sends them in 64 KiB
// pieces, one every MS milliseconds, so the download's progress can be watched.
// For the engine check's tests: --ffprobe packs the program at PATH as the engine's ffprobe in
// place of this machine's, such as a stand-in that never answers.
// Port 0 picks a free port. The folder keeps the packed archive, which is reused while the
// programs are unchanged. One line on standard output says when the server is ready.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include <archive.h>
#include <archive_entry.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/build_settings.hpp"
#include "runtime/files.hpp"
#include "runtime/process.hpp"
#include "setup/engine_platform.hpp"
#include "updater/release_file.hpp"

namespace fs = std::filesystem;

namespace {

struct Program {
  const char* name;
  fs::path path;
};

void write_file(const fs::path& path, const std::string& content) {
  const fs::path part = path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
      throw std::runtime_error("cannot write " + part.string());
  }
  fs::rename(part, path);
}

std::string sha256_file(const fs::path& path) {
  auto digest = quorvane::runtime::sha256_file_hex(path);
  if (!digest)
    throw std::runtime_error("cannot read " + path.string() + ": " + digest.error());
  return *digest;
}

// "ffmpeg version 5.1.6-0+deb12u1 Copyright ..." gives "5.1.6-0+deb12u1".
std::string engine_version(const fs::path& ffmpeg) {
  auto run = quorvane::runtime::run_captured_blocking(ffmpeg, {"-version"});
  if (!run || run->exit_code != 0)
    throw std::runtime_error(ffmpeg.string() + " -version failed");
  std::istringstream words(run->out);
  std::string first, second, version;
  words >> first >> second >> version;
  if (version.empty())
    throw std::runtime_error("cannot read the version of " + ffmpeg.string());
  return version;
}

// What identifies the programs packed last time: path, size and modification time of each.
std::string fingerprint(const std::vector<Program>& programs) {
  std::string text;
  for (const Program& program : programs) {
    struct stat info {};
    if (::stat(program.path.c_str(), &info) != 0)
      throw std::runtime_error("cannot find " + program.path.string());
    text += program.path.string() + " " + std::to_string(info.st_size) + " " +
            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
  }
  return text;
}

void check(archive* a, int r, const std::string& what) {
  if (r < ARCHIVE_WARN)
    throw std::runtime_error(what + ": " + archive_error_string(a));
}

// The engine archive: both programs at its top level, Deflate-compressed, streamed from disk.
void pack(const std::vector<Program>& programs, const fs::path& zip) {
  const fs::path part = zip.string() + ".part";
  archive* a = archive_write_new();
  check(a, archive_write_set_format_zip(a), "zip format");
  check(a, archive_write_zip_set_compression_deflate(a), "deflate");
  check(a, archive_write_open_filename(a, part.c_str()), "open " + part.string());
  std::vector<char> buffer(1 << 16);
  for (const Program& program : programs) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, program.name);
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0755);
    archive_entry_set_size(entry, static_cast<la_int64_t>(fs::file_size(program.path)));
    archive_entry_set_mtime(entry, std::time(nullptr), 0);
    check(a, archive_write_header(a, entry), program.name);
    std::ifstream in(program.path, std::ios::binary);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto n = static_cast<std::size_t>(in.gcount());
      if (n > 0 && archive_write_data(a, buffer.data(), n) < 0)
        check(a, ARCHIVE_FATAL, program.name);
    }
    archive_entry_free(entry);
  }
  check(a, archive_write_close(a), "close");
  archive_write_free(a);
  fs::rename(part, zip);
}

struct Engine {
  std::string version;
  std::string archive_name;
  bool repacked = false;
};

Engine prepare_engine(const fs::path& folder, const fs::path& ffprobe) {
  const std::vector<Program> programs{{"ffmpeg", "/usr/bin/ffmpeg"}, {"ffprobe", ffprobe}};
  fs::create_directories(folder);
  Engine engine;
  engine.version = engine_version(programs[0].path);
  engine.archive_name =
      "ffmpeg-" + engine.version + "-" + std::string(quorvane::setup::engine_platform_key) + ".zip";
  const fs::path zip = folder / engine.archive_name;
  const fs::path source = folder / "source.txt";
  const std::string current = fingerprint(programs);
  // A missing or unreadable record matches no fingerprint.
  if (!fs::exists(zip) || quorvane::runtime::read_file(source) != current) {
    pack(programs, zip);
    write_file(source, current);
    engine.repacked = true;
  }
  nlohmann::ordered_json manifest;
  manifest["version"] = engine.version;
  manifest["files"][quorvane::setup::engine_platform_key] = engine.archive_name;
  manifest["checksums"] = "checksums.txt";
  write_file(folder / "latest.json", manifest.dump(2) + "\n");
  // The form sha256sum writes in text mode: digest, two blanks, name.
  write_file(folder / "checksums.txt", sha256_file(zip) + "  " + engine.archive_name + "\n");
  return engine;
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

constexpr std::size_t paced_installer_size = 1 << 20;
constexpr std::size_t paced_piece_size = 64 << 10;

void prepare_releases(const fs::path& folder, const std::string& release_version, bool padded) {
  fs::create_directories(folder);
  const std::string amd64 = "Quorvane_" + release_version + "_amd64.sh";
  const std::string arm64 = "Quorvane_" + release_version + "_arm64.sh";
  const std::string installer =
      std::string("#!/bin/sh\n") +
      "# A stand-in installer from the local distribution mirror: it installs nothing.\n"
      "message='Quorvane " +
      release_version +
      " (local mirror): this stand-in installer changes nothing.'\n"
      "echo \"$message\"\n"
      "if command -v notify-send >/dev/null 2>&1; then notify-send 'Quorvane' \"$message\"; "
      "fi\n";
  std::string body = installer;
  if (padded)
    while (body.size() < paced_installer_size)
      body += "# padding that lets a download's progress be seen\n";
  for (const std::string& name : {amd64, arm64}) {
    write_file(folder / name, body);
    fs::permissions(folder / name, static_cast<fs::perms>(0755));
  }
  nlohmann::ordered_json manifest;
  manifest["version"] = release_version;
  manifest["date"] = today();
  // Both Linux keys: the updater picks one by the machine's architecture.
  manifest["files"][quorvane::updater::linux_release_keys.x64] = amd64;
  manifest["files"][quorvane::updater::linux_release_keys.arm64] = arm64;
  manifest["changelog"] = "Quorvane " + release_version +
                          " from the local mirror.\n\n- A stand-in release for development.";
  write_file(folder / "latest.json", manifest.dump(2) + "\n");
}

// Counts the events of one analytics batch: an array of events, or an object holding one.
std::size_t batch_events(const std::string& body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded())
    return 0;
  if (json.is_array())
    return json.size();
  if (json.is_object())
    for (const auto& [key, value] : json.items())
      if (value.is_array())
        return value.size();
  return 1;
}

std::string report_title(const std::string& body) {
  const auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_discarded() && json.is_object() && json.contains("data")) {
    const auto& data = json["data"];
    if (data.contains("title") && data["title"].is_string())
      return data["title"];
    if (data.contains("body") && data["body"].contains("trace") &&
        data["body"]["trace"].contains("exception"))
      return data["body"]["trace"]["exception"].value("message", "");
  }
  return body.substr(0, 80);
}

struct Options {
  int port = 27800;
  fs::path data = "mirror";
  std::string release{quorvane::config::app_version};
  int installer_failures = 0;
  int installer_pace_ms = 0;
  fs::path ffprobe = "/usr/bin/ffprobe";
};

bool is_installer_request(const httplib::Request& req) {
  return req.method == "GET" && req.path.starts_with("/quorvane/releases/") &&
         req.path.ends_with(".sh");
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc)
      options.port = std::stoi(argv[++i]);
    else if (arg == "--data" && i + 1 < argc)
      options.data = argv[++i];
    else if (arg == "--release" && i + 1 < argc)
      options.release = argv[++i];
    else if (arg == "--installer-failures" && i + 1 < argc)
      options.installer_failures = std::stoi(argv[++i]);
    else if (arg == "--installer-pace" && i + 1 < argc)
      options.installer_pace_ms = std::stoi(argv[++i]);
    else if (arg == "--ffprobe" && i + 1 < argc)
      options.ffprobe = argv[++i];
    else
      throw std::runtime_error("usage: dist-mirror --port N --data <folder> [--release VERSION] "
                               "[--installer-failures N] [--installer-pace MS] [--ffprobe PATH]");
  }
  return options;
}

} // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse_options(argc, argv);
    const Engine engine = prepare_engine(options.data / "ffmpeg", options.ffprobe);
    const fs::path releases = options.data / "quorvane" / "releases";
    prepare_releases(releases, options.release, options.installer_pace_ms > 0);

    // Signals are taken by a waiting thread rather than a handler, so stopping is safe.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;

    // This httplib sets only SO_REUSEPORT, which cannot take a port over connections of an
    // earlier server still in TIME_WAIT; a restarted mirror must get its fixed port back.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    std::atomic<std::size_t> batches{0}, events{0}, reports{0};
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    server.set_mount_point("/ffmpeg", (options.data / "ffmpeg").string());
    server.set_mount_point("/quorvane/releases", releases.string());
    std::atomic<int> failures_left{options.installer_failures};
    server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
      if (!is_installer_request(req))
        return httplib::Server::HandlerResponse::Unhandled;
      if (failures_left.fetch_sub(1) > 0) {
        res.status = 500;
        res.set_content("installer failure on purpose", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      const fs::path file = releases / fs::path(req.path).filename();
      if (options.installer_pace_ms <= 0 || !fs::is_regular_file(file))
        return httplib::Server::HandlerResponse::Unhandled;
      auto body = std::make_shared<std::string>(read_file(file));
      const auto pace = std::chrono::milliseconds(options.installer_pace_ms);
      res.set_content_provider(
          body->size(), "application/octet-stream",
          [body, pace](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::this_thread::sleep_for(pace);
            sink.write(body->data() + offset, std::min(length, paced_piece_size));
            return true;
          });
      return httplib::Server::HandlerResponse::Handled;
    });
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
      res.status = 204;
      res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "*");
    });
    server.Post("/analytics/batch", [&](const httplib::Request& req, httplib::Response& res) {
      const std::size_t count = batch_events(req.body);
      const std::size_t batch = ++batches;
      const std::size_t total = events += count;
      std::printf("analytics: batch %zu with %zu events (%zu events in all)\n", batch, count,
                  total);
      std::fflush(stdout);
      res.set_content(R"({"code":200})", "application/json");
    });
    server.Post("/errors/api/1/item/", [&](const httplib::Request& req, httplib::Response& res) {
      const std::size_t report = ++reports;
      std::printf("error report %zu: %s\n", report, report_title(req.body).c_str());
      std::fflush(stdout);
      res.set_content(R"({"err":0,"result":{"id":null,"uuid":")" + std::to_string(report) +
                          R"("}})",
                      "application/json");
    });

    const int port = options.port == 0
                         ? server.bind_to_any_port("127.0.0.1")
                         : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0)
      throw std::runtime_error("cannot listen on 127.0.0.1 port " + std::to_string(options.port));
    std::thread listener([&] { server.listen_after_bind(); });
    // A stop that comes before the loop runs would be lost, and the join would never end.
    while (!server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::printf("dist-mirror: serving http://127.0.0.1:%d (ffmpeg %s, %s %s; release %s)\n", port,
                engine.version.c_str(), engine.archive_name.c_str(),
                engine.repacked ? "packed" : "reused", options.release.c_str());
    std::fflush(stdout);

    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.stop();
    listener.join();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dist-mirror: %s\n", e.what());
    return 1;
  }
}
