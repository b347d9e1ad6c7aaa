#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

void attach_drag_and_drop(GtkBackend&, GtkBackend::Window&) {}

} // namespace quorvane::shell
