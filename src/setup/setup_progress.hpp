#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "shell/app.hpp"

namespace quorvane::setup {

/// One step of provisioning as the splash page sees it; serialised with `type` first.
struct SetupProgress {
  struct Initializing {};
  struct Checking {};
  struct Downloading {
    double percent = 0;
    std::uint64_t downloaded = 0; ///< whole mebibytes
    std::uint64_t total = 0;      ///< whole mebibytes, 0 without an announced size
  };
  struct Extracting {};
  struct Verifying {};
  struct Ready {};
  struct Error {
    std::string message;
  };
  std::variant<Initializing, Checking, Downloading, Extracting, Verifying, Ready, Error> step;
};

shell::OrderedJson serialize_setup_progress(const SetupProgress& progress);

/// Sends `setup-progress` to every page; a failure to deliver is dropped.
void emit_setup_progress(shell::App& app, const SetupProgress& progress);

} // namespace quorvane::setup
