/*
 * Serves "plugin:dialog|open" and "plugin:dialog|save". It checks the page's optional options
 * object field by field, builds DialogOptions from it, and shows the dialog through the backend on
 * the loop thread, answering the page from the backend's callback. Each reader treats a missing or
 * null field as its default and turns a wrong type into an argument error naming
 * "options.<field>". A save dialog forces a single, file-only choice whatever the page asked for.
 */
#include <fmt/format.h>

#include "runtime/text.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"

namespace quorvane::shell {

namespace {

Result<std::string> optional_string(const Invocation& call, const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null())
    return std::string();
  if (!it->is_string())
    return fail(argument_error(call.command, fmt::format("options.{}", key),
                               invalid_type(*it, "a string")));
  return it->get<std::string>();
}

Result<bool> optional_bool(const Invocation& call, const Json& options, const char* key) {
  auto it = options.find(key);
  if (it == options.end() || it->is_null())
    return false;
  if (!it->is_boolean())
    return fail(argument_error(call.command, fmt::format("options.{}", key),
                               invalid_type(*it, "a boolean")));
  return it->get<bool>();
}

Result<std::vector<DialogOptions::Filter>> read_filters(const Invocation& call,
                                                        const Json& options) {
  std::vector<DialogOptions::Filter> filters;
  auto it = options.find("filters");
  if (it == options.end() || it->is_null())
    return filters;
  auto bad = [&](std::string reason) {
    return fail(argument_error(call.command, "options.filters", reason));
  };
  if (!it->is_array())
    return bad("expected a list of {name, extensions}");
  for (const Json& entry : *it) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("extensions") || !entry["extensions"].is_array())
      return bad("each filter needs a text `name` and a list `extensions`");
    DialogOptions::Filter filter{entry["name"].get<std::string>(), {}};
    for (const Json& extension : entry["extensions"]) {
      if (!extension.is_string() || extension.get<std::string>().empty())
        return bad("each extension must be a non-empty text");
      std::string text = extension.get<std::string>();
      // "mp4" and ".mp4" both name the extension.
      if (text.starts_with('.'))
        text.erase(0, 1);
      // Once the leading dot is stripped, "." becomes empty and fails, ".." becomes "." and
      // passes, and any text with a slash fails. The error quotes the extension as the page sent
      // it.
      if (text.empty() || text.find('/') != std::string::npos)
        return bad(fmt::format("invalid extension \"{}\"", extension.get<std::string>()));
      filter.extensions.push_back(std::move(text));
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<DialogOptions> read_options(const Invocation& call, bool save) {
  DialogOptions options;
  options.save = save;
  auto passed = arg_options(call);
  if (!passed)
    return fail(passed.error());
  // When the page sent no options, an empty object stands in, so every field below takes its
  // default.
  const Json given = *passed ? **passed : Json::object();
  auto title = optional_string(call, given, "title");
  auto default_path = optional_string(call, given, "defaultPath");
  auto multiple = optional_bool(call, given, "multiple");
  auto directory = optional_bool(call, given, "directory");
  auto filters = read_filters(call, given);
  // All five fields are read before any is checked. The first failure in the order title,
  // defaultPath, multiple, directory, filters is the one reported.
  if (!title)
    return fail(title.error());
  if (!default_path)
    return fail(default_path.error());
  if (!multiple)
    return fail(multiple.error());
  if (!directory)
    return fail(directory.error());
  if (!filters)
    return fail(filters.error());
  options.title = std::move(*title);
  // The page's text is turned back into a path with runtime::path_from_page before it reaches the
  // backend.
  options.default_path = runtime::path_from_page(*default_path);
  // A save dialog chooses one new file.
  options.multiple = !save && *multiple;
  options.directory = !save && *directory;
  options.filters = std::move(*filters);
  return options;
}

class DialogService final : public Service {
public:
  std::string_view name() const override { return "dialog"; }

  void handle(App& app, std::string_view operation, Invocation call) override {
    if (operation != "open" && operation != "save") {
      call.responder.reject(
          fmt::format("plugin:dialog|{} is not supported by this shell", operation));
      return;
    }
    auto options = read_options(call, operation == "save");
    if (!options) {
      call.responder.reject(options.error());
      return;
    }
    // The backend shows dialogs on the loop thread; the page waits for the answer, not the loop.
    const Responder responder = call.responder;
    const bool posted =
        app.post_to_loop([&app, window = call.window, options = *options, responder] {
          app.backend().show_dialog(window, options, [responder](Result<Json> answer) {
            if (answer)
              responder.resolve(OrderedJson(*answer));
            else
              responder.reject(answer.error());
          });
        });
    // When posting fails the task never runs, so the page is answered here instead of waiting
    // forever.
    if (!posted)
      responder.reject("the event loop has ended");
  }
};

} // namespace

std::unique_ptr<Service> make_dialog_service() {
  return std::make_unique<DialogService>();
}

} // namespace quorvane::shell
