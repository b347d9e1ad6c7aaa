/*
 * Assembles the shell, builds its configuration on a large-stack thread, runs the event loop and
 * ends the process. run calls assemble, then build_config, then builder.build. Any failure prints
 * to stderr and exits with 101, while a normal end runs finish_running_work and exits with 0.
 * Every exit goes through exit_with, which flushes stdout and stderr and then calls _Exit, so no
 * static destructors or atexit handlers run.
 */
#include "app/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/commands.hpp"
#include "app/program_end.hpp"
#include "app/splash_phase.hpp"
#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "media/compression_state.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::app {

namespace {

constexpr std::size_t config_stack_bytes = 8u * 1024u * 1024u;

[[noreturn]] void exit_with(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

// Shared by build_config and its thread: the thread writes result or failed, and build_config
// reads them only after pthread_join.
struct ConfigJob {
  const std::function<shell::AppConfig()>* make;
  shell::AppConfig result;
  bool failed = false;
};

void* build_config_thread(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  pthread_setname_np(pthread_self(), "generated-ctx");
  try {
    // Any exception, not only std::exception, marks the job failed, so none escapes the thread's
    // entry function.
    job->result = (*job->make)();
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

} // namespace

void setup_main_window(shell::App& app) {
  if (app.has_window("main"))
    (void)app.set_decorations("main", false);
}

shell::Builder assemble() {
  shell::Builder builder;
  builder.plugin(shell::make_opener_service())
      .plugin(shell::make_dialog_service())
      .plugin(shell::make_fs_service())
      .plugin(shell::make_analytics_service(std::string(config::analytics_key),
                                            std::string(config::analytics_url)))
      .plugin(shell::make_store_service());
  builder.setup(setup_main_window);
  builder.on_window_closed(on_window_closed);
  // These are the objects close_splashscreen, on_window_closed and finish_running_work later reach
  // through app.state.
  builder.manage(std::make_shared<media::CompressionState>());
  builder.manage(std::make_shared<SplashPhase>());
  builder.invoke_handler(invoke_handler);
  return builder;
}

shell::AppConfig build_config(const std::function<shell::AppConfig()>& make) {
  ConfigJob job{&make, {}, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, config_stack_bytes);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_config_thread, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    exit_with(101);
  }
  pthread_join(thread, nullptr);
  if (job.failed) {
    std::fprintf(stderr, "the generated application context failed during creation with a "
                         "fatal error\n");
    exit_with(101);
  }
  return std::move(job.result);
}

void run(shell::Backend& backend, std::span<const shell::PageFile> pages) {
  shell::Builder builder = assemble();
  shell::AppConfig config = build_config([pages] { return config::make_app_config(pages); });
  auto app = builder.build(std::move(config), backend);
  if (!app) {
    std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
    exit_with(101);
  }
  shell::run_event_loop(**app);
  // Runs only after the event loop has returned, within its default bound.
  finish_running_work(**app);
  exit_with(0);
}

} // namespace quorvane::app
