/*
 * Builder's setters only store their arguments; build moves them into a new App in a fixed order.
 * The backend is initialised first, then registered services are added ahead of the built-in ones,
 * then managed state, hooks and handler, and finally init_services runs. Services and hooks are
 * moved out, so a second build gets none of them. run_event_loop blocks in the backend's loop and
 * shuts the services down once it returns.
 */
#include "shell/builder.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

// Services are added and initialised in the order plugin is called.
Builder& Builder::plugin(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_closed(WindowClosedHook hook) {
  window_closed_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build(AppConfig config, Backend& backend) {
  auto app =
      std::make_unique<App>(std::move(config), backend, std::make_unique<runtime::Runtime>());
  // The backend gets the app before any service exists, and a failure here stops the build with no
  // service added.
  if (auto ready = backend.init(*app); !ready)
    return fail(ready.error());
  for (auto& service : services_)
    app->add_service(std::move(service));
  for (auto& service : builtin_services())
    app->add_service(std::move(service));
  for (auto& add : states_)
    add(*app);
  app->set_setup_hook(std::move(setup_));
  app->set_window_closed_hook(std::move(window_closed_));
  app->set_command_handler(std::move(handler_));
  if (auto ready = app->init_services(); !ready)
    return fail(ready.error());
  return app;
}

int run_event_loop(App& app) {
  // The callback runs once the loop is ready, and creates the configured windows.
  app.backend().run([&app] {
    if (auto ready = app.on_loop_ready(); !ready) {
      std::fprintf(stderr, "error while creating the configured windows: %s\n",
                   ready.error().c_str());
      std::fflush(stderr);
      // _Exit ends the process without destructors or atexit handlers, so exit_services is not
      // reached.
      std::_Exit(101);
    }
  });
  // Runs only after the loop has returned.
  app.exit_services();
  return 0;
}

} // namespace quorvane::shell
