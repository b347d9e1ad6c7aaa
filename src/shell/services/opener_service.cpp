#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <string>
#include <system_error>

#include "runtime/process.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"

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

Result<void> run_opener(const std::string& target) {
  auto program = runtime::find_program("xdg-open");
  if (!program)
    return fail("xdg-open was not found on PATH");
  return runtime::spawn_detached(*program, {target});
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
    Result<void> done = fail("");
    if (operation == "open_url")
      done = open_url(app, call);
    else if (operation == "open_path")
      done = open_path(app, call);
    else
      done = fail(fmt::format("plugin:opener|{} is not supported by this shell", operation));
    if (done)
      call.responder.resolve(nullptr);
    else
      call.responder.reject(done.error());
  }

private:
  static Result<void> open_url(App& app, const Invocation& call) {
    auto url = arg_string(call, "url");
    if (!url)
      return fail(url.error());
    if (auto ok = check_no_program(call); !ok)
      return ok;
    const auto& scope = app.config().permissions.open_url_scope;
    if (!in_scope(scope, *url)) {
      const std::string scheme = scheme_of(*url);
      return fail(fmt::format(
          "Not allowed to open {}: {} is not allowed for plugin:opener|open_url (allowed: {})",
          *url, scheme.empty() ? "an address without a scheme" : "the scheme \"" + scheme + "\"",
          fmt::join(scope, ", ")));
    }
    if (auto ok = run_opener(*url); !ok)
      return fail(fmt::format("Failed to open {}: {}", *url, ok.error()));
    return {};
  }

  static Result<void> open_path(App& app, const Invocation& call) {
    auto path = arg_path(call, "path");
    if (!path)
      return fail(path.error());
    if (auto ok = check_no_program(call); !ok)
      return ok;
    if (path->empty())
      return fail("Failed to open the path: it is empty");
    if (!in_scope(app.config().permissions.open_path_scope, *path))
      return fail(
          fmt::format("Not allowed to open {}: the path is outside the opener's scope", *path));
    // xdg-open is detached and reports nothing back, so a missing path is reported here.
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec))
      return fail(
          fmt::format("Failed to open {}: {}", *path,
                      std::make_error_code(std::errc::no_such_file_or_directory).message()));
    // A relative name that starts with '-' would read as an option.
    const std::string target = path->starts_with('-') ? "./" + *path : *path;
    if (auto ok = run_opener(target); !ok)
      return fail(fmt::format("Failed to open {}: {}", *path, ok.error()));
    return {};
  }
};

} // namespace

std::unique_ptr<Service> make_opener_service() {
  return std::make_unique<OpenerService>();
}

} // namespace quorvane::shell
