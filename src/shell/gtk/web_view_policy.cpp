// How the web views render and cache, chosen by measurement (README, "How it is built").
#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

void apply_context_policy(WebKitWebContext* context) {
  // Every page comes from the embedded table and nothing navigates back: the smallest
  // memory and page caches do.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void apply_view_policy(WebKitSettings* settings) {
  // The pages are flat and lightly animated: painting them on the CPU keeps the animations
  // smoother than software GL under a display without a GPU, and saves the web process
  // about 110 MiB.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

} // namespace quorvane::shell
