// Binds the trampolines that lazy_bind.py writes: the first call of any of
// them loads the libraries (once, whichever thread comes first) and fills
// every slot, and each call after it jumps straight to the real function.
// A symbol missing from its library ends the process, as the loader would
// have at start had the library been linked directly.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#define HALVIX_LAZY_HIDDEN __attribute__((visibility("hidden")))

extern "C" {
// Written by lazy_bind.py.
HALVIX_LAZY_HIDDEN extern void* halvix_lazy_slots[];
HALVIX_LAZY_HIDDEN extern const unsigned halvix_lazy_counts[3];  // functions, libraries, variables
HALVIX_LAZY_HIDDEN extern const char* const halvix_lazy_sonames[];
HALVIX_LAZY_HIDDEN extern const char* const halvix_lazy_names[];
HALVIX_LAZY_HIDDEN extern const unsigned halvix_lazy_library_of[];
HALVIX_LAZY_HIDDEN extern const char* const halvix_lazy_data_names[];
HALVIX_LAZY_HIDDEN extern const unsigned halvix_lazy_data_library_of[];
HALVIX_LAZY_HIDDEN extern void* const halvix_lazy_data[];
HALVIX_LAZY_HIDDEN extern const unsigned long halvix_lazy_data_sizes[];

HALVIX_LAZY_HIDDEN void* halvix_lazy_resolve(unsigned index);
HALVIX_LAZY_HIDDEN void halvix_lazy_copy_variables();
}

namespace {

constexpr unsigned kFunctions = 0, kLibraries = 1, kVariables = 2;

[[noreturn]] void fail(const char* what, const char* name) {
  const char* reason = dlerror();
  std::fprintf(stderr, "halvix: %s %s: %s\n", what, name, reason ? reason : "not found");
  std::abort();
}

void* library(unsigned index) {
  // Each library stays loaded for the life of the process, its symbols in
  // the global scope, as if the program had been linked with it.
  static void* handles[64] = {};
  if (index >= sizeof handles / sizeof *handles) std::abort();
  if (!handles[index]) {
    handles[index] = dlopen(halvix_lazy_sonames[index], RTLD_LAZY | RTLD_GLOBAL);
    if (!handles[index]) fail("cannot load", halvix_lazy_sonames[index]);
  }
  return handles[index];
}

void bindAll() {
  for (unsigned i = 0; i < halvix_lazy_counts[kLibraries]; ++i) library(i);
  for (unsigned i = 0; i < halvix_lazy_counts[kFunctions]; ++i) {
    void* real = dlsym(library(halvix_lazy_library_of[i]), halvix_lazy_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_names[i]);
    __atomic_store_n(&halvix_lazy_slots[i], real, __ATOMIC_RELEASE);
  }
}

void bindOnce() {
  static std::once_flag once;
  std::call_once(once, bindAll);
}

std::mutex& copyLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void* halvix_lazy_resolve(unsigned index) {
  bindOnce();
  return __atomic_load_n(&halvix_lazy_slots[index], __ATOMIC_ACQUIRE);
}

// The libraries' variables (GStreamer's type ids) are set by their init
// functions and read only after one has run: each init call copies them
// anew, at the libraries' sizes.
void halvix_lazy_copy_variables() {
  bindOnce();
  const std::lock_guard hold(copyLock());
  for (unsigned i = 0; i < halvix_lazy_counts[kVariables]; ++i) {
    const void* real = dlsym(library(halvix_lazy_data_library_of[i]), halvix_lazy_data_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_data_names[i]);
    std::memcpy(halvix_lazy_data[i], real, halvix_lazy_data_sizes[i]);
  }
}

