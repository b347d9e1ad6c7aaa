/*
 * Answers the processor time of a live Windows process as one ThreadTimes entry carrying its pid.
 * It answers nothing when the process cannot be opened, when its times cannot be read, or when it
 * has already exited.
 */
#include "runtime/thread_times.hpp"

#include <windows.h>

#include <cstdint>

namespace quorvane::runtime {

namespace {

std::uint64_t hundreds_of_ns(const FILETIME& time) {
  // The two 32-bit halves form one count of 100-nanosecond units, which the caller multiplies by
  // 100 to get nanoseconds.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

} // namespace

std::vector<ThreadTimes> thread_times(int pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process)
    return {};
  FILETIME created, exited, kernel, user;
  const bool read = GetProcessTimes(process, &created, &exited, &kernel, &user);
  DWORD code = 0;
  const bool live = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  if (!read || !live)
    return {};
  // Windows does not tell the time a thread waited for a processor.
  const auto running =
      std::chrono::nanoseconds((hundreds_of_ns(kernel) + hundreds_of_ns(user)) * 100);
  return {ThreadTimes{pid, running, std::nullopt}};
}

} // namespace quorvane::runtime
