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

std::mutex& copyLock() {
  static std::mutex lock;
  return lock;
}

// The libraries' variables are read through copies: made when the
// libraries load (GObject's type ids are set by then) and anew after each
// init call (GStreamer sets its type ids in gst_init), at their sizes.
void copyVariables() {
  const std::lock_guard hold(copyLock());
  for (unsigned i = 0; i < halvix_lazy_counts[kVariables]; ++i) {
    const void* real = dlsym(library(halvix_lazy_data_library_of[i]), halvix_lazy_data_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_data_names[i]);
    std::memcpy(halvix_lazy_data[i], real, halvix_lazy_data_sizes[i]);
  }
}

void bindAll() {
  for (unsigned i = 0; i < halvix_lazy_counts[kLibraries]; ++i) library(i);
  for (unsigned i = 0; i < halvix_lazy_counts[kFunctions]; ++i) {
    void* real = dlsym(library(halvix_lazy_library_of[i]), halvix_lazy_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_names[i]);
    __atomic_store_n(&halvix_lazy_slots[i], real, __ATOMIC_RELEASE);
  }
  copyVariables();
}

void bindOnce() {
  static std::once_flag once;
  std::call_once(once, bindAll);
}

}  // namespace

void* halvix_lazy_resolve(unsigned index) {
  bindOnce();
  return __atomic_load_n(&halvix_lazy_slots[index], __ATOMIC_ACQUIRE);
}

void halvix_lazy_copy_variables() {
  bindOnce();
  copyVariables();
}
