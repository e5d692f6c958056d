// What a running program throws, and from where: a library loaded before the
// program (LD_PRELOAD) that stands in front of the C++ runtime's throw entry
// points and of backtrace(), and appends one line per event to the file named
// by HALVIX_THROW_LOG:
//
//   throw <pid> <seconds> <mangled type> <module>+0x<offset> ...
//   rethrow ...        a `throw;` in a handler
//   rethrow_ptr ...    std::rethrow_exception (a coroutine's stored failure)
//   backtrace ...      a call of backtrace() by the program
//
// Every one of these reads the unwind tables of each library on the stack.
// Only the process named by HALVIX_THROW_LOG_PROGRAM (default "halvix")
// writes, so the wrappers and daemons started beside it stay quiet. Lines are
// written as they happen, so a program ended by a signal loses none.
// bench/memory/throw_report.py groups them and names the frames.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <cxxabi.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

constexpr int kFrames = 14;

int g_fd = -1;
bool g_ready = false;
thread_local bool t_inside = false;

using BacktraceFn = int (*)(void**, int);

BacktraceFn realBacktrace() {
  static BacktraceFn const fn = reinterpret_cast<BacktraceFn>(dlsym(RTLD_NEXT, "backtrace"));
  return fn;
}

__attribute__((constructor)) void open_log() {
  const char* path = getenv("HALVIX_THROW_LOG");
  if (!path || !*path) return;
  const char* wanted = getenv("HALVIX_THROW_LOG_PROGRAM");
  if (!wanted || !*wanted) wanted = "halvix";
  if (strcmp(program_invocation_short_name, wanted) != 0) return;
  g_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  g_ready = g_fd >= 0;
}

// One line: the kind, the type, and the caller's frames as module+offset
// (offsets into the file, for addr2line), skipping `skip` frames of ours.
void record(const char* kind, const char* type, int skip) {
  if (!g_ready || t_inside) return;
  t_inside = true;
  const int saved = errno;
  void* frames[kFrames + 4];
  const int n = realBacktrace() ? realBacktrace()(frames, kFrames + skip) : 0;
  char line[4096];
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  int len = snprintf(line, sizeof line, "%s %d %ld.%03ld %s", kind, static_cast<int>(getpid()),
                     static_cast<long>(now.tv_sec), now.tv_nsec / 1000000L, type && *type ? type : "?");
  for (int i = skip; i < n && len < static_cast<int>(sizeof line) - 300; ++i) {
    Dl_info info{};
    // A return address points after the call; one byte back stays inside it.
    void* at = static_cast<char*>(frames[i]) - 1;
    if (dladdr(at, &info) && info.dli_fname) {
      const char* base = strrchr(info.dli_fname, '/');
      base = base ? base + 1 : info.dli_fname;
      len += snprintf(line + len, sizeof line - len, " %s+0x%lx", base,
                      static_cast<unsigned long>(static_cast<char*>(at) - static_cast<char*>(info.dli_fbase)));
    } else {
      len += snprintf(line + len, sizeof line - len, " ?+%p", at);
    }
  }
  if (len < static_cast<int>(sizeof line) - 1) line[len++] = '\n';
  (void)!write(g_fd, line, static_cast<size_t>(len));
  errno = saved;
  t_inside = false;
}

}  // namespace

extern "C" {

[[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using Fn = void (*)(void*, std::type_info*, void (*)(void*));
  static Fn const next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "__cxa_throw"));
  record("throw", type ? type->name() : nullptr, 1);
  next(object, type, destroy);
  __builtin_unreachable();
}

[[noreturn]] void __cxa_rethrow() {
  using Fn = void (*)();
  static Fn const next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "__cxa_rethrow"));
  const std::type_info* type = abi::__cxa_current_exception_type();
  record("rethrow", type ? type->name() : nullptr, 1);
  next();
  __builtin_unreachable();
}

struct _Unwind_Exception;
int _Unwind_RaiseException(struct _Unwind_Exception* exception) {
  using Fn = int (*)(struct _Unwind_Exception*);
  static Fn const next = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_Unwind_RaiseException"));
  record("raise", "-", 1);
  return next(exception);
}

int backtrace(void** buffer, int size) {
  record("backtrace", "-", 1);
  BacktraceFn fn = realBacktrace();
  return fn ? fn(buffer, size) : 0;
}

}  // extern "C"

// std::rethrow_exception, by its mangled name: what a coroutine's awaiter
// calls to hand the failure it stored to the code awaiting it.
namespace std {

[[noreturn]] void rethrow_exception(exception_ptr failure) {
  using Fn = void (*)(exception_ptr);
  static Fn const next =
      reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "_ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE"));
  const std::type_info* type = failure.__cxa_exception_type();
  record("rethrow_ptr", type ? type->name() : nullptr, 1);
  next(failure);
  __builtin_unreachable();
}

}  // namespace std
