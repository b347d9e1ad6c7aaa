# The asio, JSON and fmt headers take most of each file's compile time; every target parses
# them once.
set(QUORVANE_PCH_HEADERS
    <boost/asio/awaitable.hpp>
    <boost/asio/co_spawn.hpp>
    <boost/asio/detached.hpp>
    <boost/asio/thread_pool.hpp>
    <boost/asio/use_awaitable.hpp>
    <boost/asio/as_tuple.hpp>
    <boost/asio/steady_timer.hpp>
    <nlohmann/json.hpp>
    <fmt/format.h>
    <expected>
    <filesystem>
    <functional>
    <memory>
    <optional>
    <string>
    <string_view>
    <vector>)

function(quorvane_precompile target)
  target_precompile_headers(${target} PRIVATE ${QUORVANE_PCH_HEADERS} ${ARGN})
endfunction()
