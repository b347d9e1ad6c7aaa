#include "updater/release_manifest.hpp"

#include <nlohmann/json.hpp>

#include <optional>

#include "runtime/http_client.hpp"
#include "runtime/text.hpp"

namespace quorvane::updater {

std::string release_base() {
  return std::string(config::dist_url) + "/quorvane/releases";
}

namespace {

enum class Field { none, version, date, files, changelog, ignored, too_many };

// Reads the manifest in one pass, so that a repeated field is seen before a JSON object
// would fold it away.
class ManifestReader final : public nlohmann::json_sax<nlohmann::json> {
public:
  explicit ManifestReader(ReleaseManifest& out) : out_(out) {}

  const std::string& error() const { return error_; }

  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool binary(binary_t&) override { return scalar("bytes"); }

  bool string(string_t& value) override {
    if (skipping_)
      return true;
    if (depth_ == 2) {
      out_.files[files_key_] = value;
      return true;
    }
    if (depth_ == 0)
      return set_error("the manifest is a string");
    switch (take_field()) {
    case Field::version:
      out_.version = value;
      return true;
    case Field::date:
      out_.date = value;
      return true;
    case Field::changelog:
      out_.changelog = value;
      return true;
    case Field::ignored:
      return true;
    case Field::files:
      return set_error("`files` is a string");
    default:
      return set_error("too many elements");
    }
  }

  bool start_object(std::size_t) override { return start(true); }
  bool start_array(std::size_t) override { return start(false); }

  bool key(string_t& name) override {
    if (skipping_)
      return true;
    if (depth_ == 2) {
      files_key_ = name;
      return true;
    }
    Field field = Field::ignored;
    bool* seen = nullptr;
    if (name == "version") {
      field = Field::version;
      seen = &seen_version_;
    } else if (name == "date") {
      field = Field::date;
      seen = &seen_date_;
    } else if (name == "files") {
      field = Field::files;
      seen = &seen_files_;
    } else if (name == "changelog") {
      field = Field::changelog;
      seen = &seen_changelog_;
    }
    if (seen) {
      if (*seen)
        return set_error("duplicate field `" + name + "`");
      *seen = true;
    }
    pending_ = field;
    return true;
  }

  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    if (error_.empty())
      error_ = error.what();
    return false;
  }

private:
  // The field the value starting now fills: the last key's in the object form, the next
  // element's in the array form.
  Field take_field() {
    if (is_object_) {
      const Field field = pending_;
      pending_ = Field::none;
      return field;
    }
    switch (elements_++) {
    case 0:
      seen_version_ = true;
      return Field::version;
    case 1:
      seen_date_ = true;
      return Field::date;
    case 2:
      seen_files_ = true;
      return Field::files;
    case 3:
      seen_changelog_ = true;
      return Field::changelog;
    default:
      return Field::too_many;
    }
  }

  bool scalar(const char* what) {
    if (skipping_)
      return true;
    if (depth_ == 1 && take_field() == Field::ignored)
      return true;
    return set_error(std::string("unexpected ") + what);
  }

  bool start(bool object) {
    if (skipping_) {
      ++depth_;
      return true;
    }
    if (depth_ == 0) {
      is_object_ = object;
      depth_ = 1;
      return true;
    }
    if (depth_ == 2)
      return set_error("a value inside `files` is not a string");
    const Field field = take_field();
    if (field == Field::ignored) {
      skipping_ = true;
      skip_depth_ = depth_;
      ++depth_;
      return true;
    }
    if (field == Field::files && object) {
      depth_ = 2;
      return true;
    }
    return set_error(field == Field::too_many ? "too many elements" : "a field of the wrong type");
  }

  bool end() {
    --depth_;
    if (skipping_) {
      if (depth_ == skip_depth_)
        skipping_ = false;
      return true;
    }
    if (depth_ > 0)
      return true;
    if (!is_object_ && elements_ < 3)
      return set_error("too few elements");
    if (!seen_version_)
      return set_error("missing field `version`");
    if (!seen_date_)
      return set_error("missing field `date`");
    if (!seen_files_)
      return set_error("missing field `files`");
    return true;
  }

  bool set_error(std::string text) {
    error_ = std::move(text);
    return false;
  }

  ReleaseManifest& out_;
  std::size_t depth_ = 0;
  bool is_object_ = true;
  bool skipping_ = false;
  std::size_t skip_depth_ = 0;
  Field pending_ = Field::none;
  std::size_t elements_ = 0;
  std::string files_key_;
  bool seen_version_ = false;
  bool seen_date_ = false;
  bool seen_files_ = false;
  bool seen_changelog_ = false;
  std::string error_;
};

} // namespace

Result<ReleaseManifest> read_release_manifest(std::string_view text) {
  // The JSON reader skips a byte-order mark; the manifest must not carry one.
  if (text.starts_with("\xEF\xBB\xBF"))
    return fail("a byte-order mark precedes the manifest");
  ReleaseManifest manifest;
  ManifestReader reader(manifest);
  if (!nlohmann::json::sax_parse(text, &reader))
    return fail(reader.error().empty() ? "invalid manifest" : reader.error());
  return manifest;
}

runtime::Task<Result<ReleaseManifest>> fetch_release_manifest(std::string release_base) {
  auto response = co_await runtime::http_get(release_base + "/latest.json");
  if (!response)
    co_return fail("Failed to fetch release manifest: " + response.error());
  if (response->status() < 200 || response->status() > 299)
    co_return fail("Release manifest request failed: " +
                   runtime::format_http_status(response->status()));
  auto body = co_await response->read_all();
  if (!body)
    co_return fail("Failed to parse release manifest: " + body.error());
  auto manifest = read_release_manifest(*body);
  if (!manifest)
    // The client's description of a body it could not decode; the reader's detail stays out.
    co_return fail("Failed to parse release manifest: error decoding response body");
  co_return std::move(*manifest);
}

} // namespace quorvane::updater
