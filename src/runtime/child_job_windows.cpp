/*
 * Ties child processes to one job object that the program keeps open until it ends. program_job
 * makes the job on first use with kill-on-close set, and tie_to_program adds a process handle to
 * it, failing with the system's description of the error.
 */
#include "runtime/child_job.hpp"

#include <windows.h>

#include <string>

namespace quorvane::runtime {

namespace {

std::string system_message(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, freed below; a failed
  // lookup gives length 0 and the code number instead.
  std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  // System messages end in a line break, which would split the composed failure text.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  return message;
}

// Made once and never closed by the program: the system closes the handle as the process
// ends, and the job then kills what is left in it.
HANDLE program_job() {
  // A static local is made once, even under concurrent first calls; a failure stores null, so
  // every later call fails without trying again.
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (!created)
      return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      CloseHandle(created);
      return HANDLE(nullptr);
    }
    return created;
  }();
  return job;
}

} // namespace

Result<void> tie_to_program(void* process_handle) {
  HANDLE job = program_job();
  if (!job)
    return fail("the program's job object could not be made: " + system_message(GetLastError()));
  if (!AssignProcessToJobObject(job, static_cast<HANDLE>(process_handle)))
    return fail(system_message(GetLastError()));
  return {};
}

} // namespace quorvane::runtime
