/*
 * Turns a SetupProgress step into the JSON payload of the setup-progress event and sends it to the
 * windows. The variant is matched with an overload set holding one lambda per alternative. Each
 * lambda writes "type" first, and Downloading and Error add their own fields.
 */
#include "setup/setup_progress.hpp"

namespace quorvane::setup {

namespace {
// Brings every lambda's operator() into one callable, so std::visit picks the one for the active
// alternative; leaving an alternative without a lambda fails to compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
} // namespace

shell::OrderedJson serialize_setup_progress(const SetupProgress& progress) {
  shell::OrderedJson json;
  std::visit(Overloaded{
                 [&](const SetupProgress::Initializing&) { json["type"] = "initializing"; },
                 [&](const SetupProgress::Checking&) { json["type"] = "checking"; },
                 [&](const SetupProgress::Downloading& d) {
                   json["type"] = "downloading";
                   // The values are copied as they are; the mebibyte rounding and the 0 for an
                   // unknown total are decided by whoever builds the step.
                   json["percent"] = d.percent;
                   json["downloaded"] = d.downloaded;
                   json["total"] = d.total;
                 },
                 [&](const SetupProgress::Extracting&) { json["type"] = "extracting"; },
                 [&](const SetupProgress::Verifying&) { json["type"] = "verifying"; },
                 [&](const SetupProgress::Ready&) { json["type"] = "ready"; },
                 [&](const SetupProgress::Error& e) {
                   json["type"] = "error";
                   json["message"] = e.message;
                 },
             },
             progress.step);
  return json;
}

// The Result of emit is discarded, so a closed event loop does not stop provisioning.
void emit_setup_progress(shell::App& app, const SetupProgress& progress) {
  (void)app.emit("setup-progress", serialize_setup_progress(progress));
}

} // namespace quorvane::setup
