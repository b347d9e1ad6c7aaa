#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string>
#include <system_error>

#include <boost/asio/post.hpp>

#include "runtime/process.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"
#include "shell/services/system_opener.hpp"

namespace quorvane::shell {

namespace {

// A scheme is letters, digits, '+', '-' and '.' before the first ':' (RFC 3986).
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return {};
  const std::string_view scheme = url.substr(0, colon);
  const bool valid = std::ranges::all_of(scheme, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  return valid ? std::string(scheme) : std::string();
}

// The pages never name a program; running one a page names is not offered.
Result<void> check_no_program(const Invocation& call) {
  if (!call.args.is_object())
    return {};
  auto it = call.args.find("with");
  if (it == call.args.end() || it->is_null())
    return {};
  return fail(argument_error(call.command, "with",
                             "opening with a named program is not supported; leave it null"));
}

// Links meant for a new window (target "_blank", or a Ctrl or Shift click) open in the
// system's browser or mail program instead of the web view. Registered on the window in the
// bubble phase, so a page's own handler runs first and can claim the click.
constexpr const char* link_script = R"JS(window.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
  const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
  if (!link || !link.href) return;
  if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
  let url;
  try {
    url = new URL(link.href, document.baseURI);
  } catch {
    return;
  }
  if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
  event.preventDefault();
  window.__QUORVANE__.invoke('plugin:opener|open_url', { url: url.href }).catch(() => {});
});)JS";

class OpenerService final : public Service {
public:
  std::string_view name() const override { return "opener"; }

  Result<void> init(App& app) override {
    app.add_page_script(link_script);
    return {};
  }

  void handle(App& app, std::string_view operation, Invocation call) override {
    Result<Target> target = fail("");
    if (operation == "open_url")
      target = url_target(app, call);
    else if (operation == "open_path")
      target = path_target(app, call);
    else
      target = fail(fmt::format("plugin:opener|{} is not supported by this shell", operation));
    if (!target) {
      call.responder.reject(target.error());
      return;
    }
    // The opener is waited for, briefly, to hear whether it could open the target; never on
    // the loop thread.
    boost::asio::post(app.runtime().blocking(), [target = *target, wait = opener_wait(app)->get(),
                                                 responder = call.responder] {
      if (auto opened = open_with_system(target.argument, wait); !opened)
        responder.reject(fmt::format("Failed to open {}: {}", target.name, opened.error()));
      else
        responder.resolve(nullptr);
    });
  }

private:
  struct Target {
    std::string argument; ///< what the opener is given
    std::string name;     ///< what a failure names: the address or path as the page sent it
  };

  static Result<Target> url_target(App& app, const Invocation& call) {
    auto url = arg_string(call, "url");
    if (!url)
      return fail(url.error());
    if (auto ok = check_no_program(call); !ok)
      return fail(ok.error());
    const auto& scope = app.config().permissions.open_url_scope;
    if (!in_scope(scope, *url)) {
      const std::string scheme = scheme_of(*url);
      return fail(fmt::format(
          "Not allowed to open {}: {} is not allowed for plugin:opener|open_url (allowed: {})",
          *url, scheme.empty() ? "an address without a scheme" : "the scheme \"" + scheme + "\"",
          fmt::join(scope, ", ")));
    }
    return Target{*url, *url};
  }

  static Result<Target> path_target(App& app, const Invocation& call) {
    auto path = arg_path(call, "path");
    if (!path)
      return fail(path.error());
    if (auto ok = check_no_program(call); !ok)
      return fail(ok.error());
    if (path->empty())
      return fail("Failed to open the path: it is empty");
    if (!in_scope(app.config().permissions.open_path_scope, *path))
      return fail(
          fmt::format("Not allowed to open {}: the path is outside the opener's scope", *path));
    // Said here in the system's words, before any opener is asked.
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec))
      return fail(
          fmt::format("Failed to open {}: {}", *path,
                      std::make_error_code(std::errc::no_such_file_or_directory).message()));
    // A relative name that starts with '-' would read as an option.
    return Target{path->starts_with('-') ? "./" + *path : *path, *path};
  }
};

} // namespace

std::unique_ptr<Service> make_opener_service() {
  return std::make_unique<OpenerService>();
}

} // namespace quorvane::shell
