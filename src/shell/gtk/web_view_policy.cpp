// How the web views render and cache, chosen by measurement (README, "How it is built").
#include <webkit2/webkit2.h>

#include "runtime/process.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace quorvane::shell {

void apply_process_policy() {
  // The web process inherits these; the programs the user is sent to do not.
  // The views paint on the CPU (below), so the program never draws with GL itself: GDK need
  // not probe GLX when it opens the display, which under software GL loads the whole driver
  // before the first window can show. WebKit sets up its own display as before.
  runtime::set_own_variable("GDK_GL", "disable");
  // The pages' scripts are small and run briefly: the interpreter keeps up with them, and
  // the web process saves the JIT compilers' memory.
  runtime::set_own_variable("JSC_useJIT", "false");
  // Without accelerated compositing the DMA-BUF renderer has nothing to carry.
  runtime::set_own_variable("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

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
