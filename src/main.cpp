/*
 * Entry point: it names the main thread, installs a SIGSEGV and SIGBUS handler that runs on an
 * alternate stack, then hands control to run, which never returns. The handler compares the fault
 * address with a band at the low end of the main stack, computed at install time. A fault inside
 * the band prints a stack overflow message and aborts; any other fault gets the default action. If
 * the stack attributes cannot be read, the band stays empty.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/startup.hpp"
#include "pages/page_table.hpp"
#include "shell/gtk/gtk_backend.hpp"

namespace {

// Room on the side for reporting a stack overflow of the main thread.
constexpr std::size_t report_stack_bytes = 20 * 1024;
std::uintptr_t guard_low = 0;
std::uintptr_t guard_high = 0;

void on_segv(int signal, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (address >= guard_low && address < guard_high) {
    static constexpr char message[] =
        "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n";
    (void)!::write(STDERR_FILENO, message, sizeof message - 1);
    ::abort();
  }
  // Not an overflow: let the default action report it.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void install_stack_overflow_reporter() {
  // An overflowed stack has no room left to run the handler, so it gets a buffer of its own;
  // static keeps that buffer alive for the whole process.
  static std::vector<char> report_stack(std::max<std::size_t>(report_stack_bytes, MINSIGSTKSZ));
  stack_t alternate{};
  alternate.ss_sp = report_stack.data();
  alternate.ss_size = report_stack.size();
  if (::sigaltstack(&alternate, nullptr) != 0)
    return;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    std::size_t guard = 0;
    pthread_attr_getguardsize(&attributes, &guard);
    const auto base = reinterpret_cast<std::uintptr_t>(low);
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The band spans the guard size, at least one page, below the stack's lowest address, plus one
    // page above it.
    guard_low = base - std::max(guard, page);
    guard_high = base + page;
    pthread_attr_destroy(&attributes);
  }
  struct sigaction action {};
  action.sa_sigaction = on_segv;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGSEGV, &action, nullptr);
  ::sigaction(SIGBUS, &action, nullptr);
}

int app_main() {
  quorvane::shell::GtkBackend backend;
  quorvane::app::run(backend, quorvane::pages::page_table());
}

} // namespace

int main() {
  pthread_setname_np(pthread_self(), "main");
  install_stack_overflow_reporter();
  return app_main();
}
