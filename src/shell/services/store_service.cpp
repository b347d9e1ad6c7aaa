// The key-value store service: JSON files in the application data folder, held in memory
// while open and written back a while after the last change.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/runtime.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"
#include "shell/services/builtin_services.hpp"
#include "shell/services/store_file.hpp"
#include "shell/services/store_writes.hpp"

namespace quorvane::shell {

namespace {

namespace fs = std::filesystem;

/// The delay of a store opened without an `autoSave` option, or with `true`.
constexpr int default_auto_save_ms = 100;

struct Store {
  fs::path path;
  std::optional<int> auto_save_ms; ///< none: only an explicit save writes

  std::mutex mutex; ///< guards the members below
  OrderedJson entries = OrderedJson::object();
  bool dirty = false;       ///< changed since the last write
  std::uint64_t change = 0; ///< counts changes; a pending write belongs to one of them

  /// One write of the file at a time; each takes its text under this lock, so the last
  /// write always carries the newest entries.
  std::mutex file_mutex;
  /// Where the file found unreadable is kept, once the first write has moved it there; set
  /// when the store opened it, for the life of the store. Guarded by `file_mutex`.
  std::optional<fs::path> kept_as;
  bool kept = false; ///< it has been moved there
};

/// The entries of a store file as found; an unreadable file is noted for keeping aside.
void take_found(Store& store, const store_file::Found& found) {
  const std::optional<std::string>& text = found.text;
  store.entries = text ? store_file::parse(*text) : OrderedJson::object();
  store.kept = false;
  store.kept_as.reset();
  if (found.foreign || (text && store_file::unreadable(*text)))
    store.kept_as = store_file::aside_path(store.path);
}

/// Writes the entries when they changed since the last write, or always when `force`.
Result<void> flush(Store& store, bool force) {
  std::lock_guard file_lock(store.file_mutex);
  std::string text;
  {
    std::lock_guard lock(store.mutex);
    if (!store.dirty && !force)
      return {};
    text = store_file::serialise(store.entries);
    store.dirty = false;
  }
  // What the user wrote is never replaced unseen: an unreadable file is kept aside first.
  Result<void> written;
  if (store.kept_as && !store.kept) {
    written = store_file::move_aside(store.path, *store.kept_as);
    store.kept = bool(written);
  }
  if (written)
    written = store_file::write(store.path, text);
  if (!written) {
    // Kept for the next change or the end of the loop to try again.
    std::lock_guard lock(store.mutex);
    store.dirty = true;
  }
  return written;
}

Result<std::uint64_t> arg_rid(const Invocation& call) {
  auto value = arg_value(call, "rid");
  if (!value)
    return fail(value.error());
  const Json& rid = **value;
  if (rid.is_number_unsigned())
    return rid.get<std::uint64_t>();
  if (rid.is_number_integer() && rid.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(rid.get<std::int64_t>());
  return fail(argument_error(call.command, "rid", invalid_type(rid, "a resource id")));
}

/// The `autoSave` option: a delay in milliseconds, true for the default, false for none.
Result<std::optional<int>> arg_auto_save(const Invocation& call) {
  auto options = arg_options(call);
  if (!options)
    return fail(options.error());
  if (!*options)
    return std::optional<int>(default_auto_save_ms);
  const Json& map = **options;
  auto auto_save = map.find("autoSave");
  if (auto_save == map.end() || auto_save->is_null())
    return std::optional<int>(default_auto_save_ms);
  if (auto_save->is_boolean())
    return auto_save->get<bool>() ? std::optional<int>(default_auto_save_ms) : std::nullopt;
  if (auto_save->is_number()) {
    const double ms = auto_save->get<double>();
    if (std::isfinite(ms) && ms >= 0 && ms <= std::numeric_limits<int>::max())
      return std::optional<int>(static_cast<int>(ms));
  }
  return fail(
      argument_error(call.command, "options",
                     fmt::format("`autoSave` must be a number of milliseconds or a boolean, got {}",
                                 describe_json(*auto_save))));
}

class StoreService final : public Service {
public:
  std::string_view name() const override { return "store"; }

  void on_exit(App&, std::chrono::steady_clock::time_point) override {
    // The loop has ended: pending writes are done now, on this thread, whatever the deadline:
    // a settings file is small, and what the user set must not be lost.
    for (const auto& store : all_stores())
      (void)flush(*store, false);
  }

  void handle(App& app, std::string_view operation, Invocation call) override {
    if (operation == "load")
      return load(app, std::move(call));
    if (operation == "get_store")
      return get_store(app, call);
    auto rid = arg_rid(call);
    if (!rid)
      return call.responder.reject(rid.error());
    auto store = find(*rid);
    if (!store)
      return call.responder.reject(
          fmt::format("{} failed: no store is open with the resource id {}", call.command, *rid));
    if (operation == "reload")
      return reload(app, store, std::move(call));
    if (operation == "save")
      return save(app, store, std::move(call));
    if (operation == "unreadable")
      return call.responder.resolve(unreadable(*store));
    auto answer = change_or_read(app, store, operation, call);
    if (!answer)
      call.responder.reject(answer.error());
    else
      call.responder.resolve(*answer);
  }

private:
  std::shared_ptr<Store> find(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    auto it = stores_.find(rid);
    return it == stores_.end() ? nullptr : it->second;
  }

  std::optional<std::uint64_t> rid_of(const fs::path& path) {
    std::lock_guard lock(mutex_);
    return rid_of_locked(path);
  }

  /// The caller holds `mutex_`.
  std::optional<std::uint64_t> rid_of_locked(const fs::path& path) const {
    for (const auto& [rid, store] : stores_)
      if (store->path == path)
        return rid;
    return std::nullopt;
  }

  std::vector<std::shared_ptr<Store>> all_stores() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Store>> stores;
    for (const auto& [rid, store] : stores_)
      stores.push_back(store);
    return stores;
  }

  static Result<fs::path> store_path(App& app, const Invocation& call) {
    auto relative = arg_string(call, "path");
    if (!relative)
      return fail(relative.error());
    auto data_dir = app.app_data_dir();
    if (!data_dir)
      return fail(fmt::format("{} failed: {}", call.command, data_dir.error()));
    auto path = store_file::resolve(*data_dir, *relative);
    if (!path)
      return fail(argument_error(call.command, "path", path.error()));
    return path;
  }

  void get_store(App& app, const Invocation& call) {
    auto path = store_path(app, call);
    if (!path)
      return call.responder.reject(path.error());
    if (auto rid = rid_of(*path))
      call.responder.resolve(*rid);
    else
      call.responder.resolve(nullptr);
  }

  void load(App& app, Invocation call) {
    auto path = store_path(app, call);
    if (!path)
      return call.responder.reject(path.error());
    auto auto_save = arg_auto_save(call);
    if (!auto_save)
      return call.responder.reject(auto_save.error());
    // A file already open is shared, so that two stores never write the same file.
    if (auto rid = rid_of(*path))
      return call.responder.resolve(*rid);
    runtime::Runtime& rt = app.runtime();
    rt.spawn([this, &rt, path = *path, auto_save_ms = *auto_save,
              call = std::move(call)]() -> runtime::Task<void> {
      // Named jobs throughout: GCC 12 destroys temporaries of a co_await expression twice.
      auto job = [path] { return store_file::read(path); };
      auto text = co_await runtime::run_blocking_flat(rt, std::move(job));
      if (!text) {
        call.responder.reject(fmt::format("{} failed: {}", call.command, text.error()));
        co_return;
      }
      auto store = std::make_shared<Store>();
      store->path = path;
      store->auto_save_ms = auto_save_ms;
      // A file that is not a JSON object opens empty and stays as it is until a change.
      take_found(*store, *text);
      std::uint64_t rid = 0;
      {
        std::lock_guard lock(mutex_);
        // Another load of the same file may have finished while this one read it.
        if (auto open = rid_of_locked(path)) {
          rid = *open;
        } else {
          rid = next_rid_++;
          stores_.emplace(rid, store);
        }
      }
      call.responder.resolve(rid);
    });
  }

  void reload(App& app, std::shared_ptr<Store> store, Invocation call) {
    runtime::Runtime& rt = app.runtime();
    rt.spawn([store, &rt, call = std::move(call)]() -> runtime::Task<void> {
      auto job = [store] { return store_file::read(store->path); };
      auto text = co_await runtime::run_blocking_flat(rt, std::move(job));
      if (!text) {
        call.responder.reject(fmt::format("{} failed: {}", call.command, text.error()));
        co_return;
      }
      {
        std::lock_guard file_lock(store->file_mutex);
        std::lock_guard lock(store->mutex);
        take_found(*store, *text);
        store->dirty = false;
        ++store->change;
      }
      call.responder.resolve(nullptr);
    });
  }

  /// Whether the file could not be read when the store opened it: null, or where it is kept
  /// (its file name beside the store file) before the first write replaces it.
  static OrderedJson unreadable(Store& store) {
    std::lock_guard file_lock(store.file_mutex);
    if (!store.kept_as)
      return nullptr;
    OrderedJson answer;
    answer["keptAs"] = store.kept_as->filename().string();
    return answer;
  }

  void save(App& app, std::shared_ptr<Store> store, Invocation call) {
    runtime::Runtime& rt = app.runtime();
    rt.spawn([store, &rt, call = std::move(call)]() -> runtime::Task<void> {
      auto job = [store] { return flush(*store, true); };
      auto written = co_await runtime::run_blocking_flat(rt, std::move(job));
      if (!written)
        call.responder.reject(fmt::format("{} failed: {}", call.command, written.error()));
      else
        call.responder.resolve(nullptr);
    });
  }

  /// The in-memory operations; a change schedules the automatic write.
  Result<OrderedJson> change_or_read(App& app, const std::shared_ptr<Store>& store,
                                     std::string_view operation, const Invocation& call) {
    std::optional<std::uint64_t> changed;
    OrderedJson answer;
    std::string key;
    if (operation == "get" || operation == "has" || operation == "set" || operation == "delete") {
      auto given = arg_string(call, "key");
      if (!given)
        return fail(given.error());
      key = std::move(*given);
    }
    {
      std::unique_lock lock(store->mutex);
      auto mark_changed = [&] {
        store->dirty = true;
        changed = ++store->change;
      };
      if (operation == "get") {
        auto it = store->entries.find(key);
        const bool exists = it != store->entries.end();
        answer = OrderedJson::array({exists ? *it : OrderedJson(nullptr), exists});
      } else if (operation == "has") {
        answer = store->entries.contains(key);
      } else if (operation == "set") {
        auto value = call.args.find("value");
        if (value == call.args.end())
          return fail(
              argument_error(call.command, "value",
                             fmt::format("command {} missing required key value", call.command)));
        store->entries[key] = OrderedJson(*value);
        mark_changed();
        answer = nullptr;
      } else if (operation == "delete") {
        const bool existed = store->entries.erase(key) > 0;
        if (existed)
          mark_changed();
        answer = existed;
      } else if (operation == "clear" || operation == "reset") {
        if (!store->entries.empty()) {
          store->entries = OrderedJson::object();
          mark_changed();
        }
        answer = nullptr;
      } else if (operation == "keys" || operation == "values" || operation == "entries") {
        answer = OrderedJson::array();
        for (const auto& [k, v] : store->entries.items()) {
          if (operation == "keys")
            answer.push_back(k);
          else if (operation == "values")
            answer.push_back(v);
          else
            answer.push_back(OrderedJson::array({k, v}));
        }
      } else if (operation == "length") {
        answer = store->entries.size();
      } else {
        return fail(fmt::format("command {} not found", call.command));
      }
    }
    if (changed)
      schedule_write(app, store, *changed);
    return answer;
  }

  /// Writes once the store has seen no change for its delay: a burst of changes is one write.
  static void schedule_write(App& app, const std::shared_ptr<Store>& store, std::uint64_t change) {
    if (!store->auto_save_ms)
      return;
    runtime::Runtime& rt = app.runtime();
    auto writes = store_writes(app);
    writes->scheduled();
    rt.spawn([store, change, &rt, ms = *store->auto_save_ms, writes]() -> runtime::Task<void> {
      co_await runtime::sleep_for_ms(ms);
      {
        std::lock_guard lock(store->mutex);
        if (store->change != change) {
          writes->ended();
          co_return;
        }
      }
      // A failed write stays pending for the next change or the end of the loop.
      auto job = [store] { return flush(*store, false); };
      auto outcome = co_await runtime::run_blocking(rt, std::move(job));
      (void)outcome;
      writes->ended();
    });
  }

  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Store>> stores_;
  std::uint64_t next_rid_ = 1;
};

} // namespace

std::unique_ptr<Service> make_store_service() {
  return std::make_unique<StoreService>();
}

} // namespace quorvane::shell
