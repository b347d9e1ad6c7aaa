#pragma once

namespace quorvane::runtime {

/// Sets up libcurl's process-wide state the first time it is called; every client calls it
/// before making a handle.
void init_curl_once();

} // namespace quorvane::runtime
