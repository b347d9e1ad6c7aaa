#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

void run_file_dialog(GtkBackend::Window&, const DialogOptions&,
                     std::function<void(Result<Json>)> done) {
  done(fail("native dialogs are not available in this build"));
}

} // namespace quorvane::shell
