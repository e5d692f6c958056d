// Binds the trampolines that lazy_bind.py writes: the first call into a
// library loads it (once, whichever thread comes first) and fills the slots
// of every function of that library, and each call after it jumps straight
// to the real function. Libraries nobody calls stay unloaded.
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

constexpr unsigned kMaxLibraries = 64;

// Each library stays loaded for the life of the process, its symbols in the
// global scope, as if the program had been linked with it. Called only
// inside the library's once below.
void* load(unsigned index) {
  void* handle = dlopen(halvix_lazy_sonames[index], RTLD_LAZY | RTLD_GLOBAL);
  if (!handle) fail("cannot load", halvix_lazy_sonames[index]);
  return handle;
}

void* handles[kMaxLibraries] = {};

std::mutex& copyLock() {
  static std::mutex lock;
  return lock;
}

// The libraries' variables are read through copies: made when their library
// loads (GObject's type ids are set by then) and anew after each init call
// (GStreamer sets its type ids in gst_init), at their sizes.
void copyVariablesOf(unsigned library) {
  const std::lock_guard hold(copyLock());
  for (unsigned i = 0; i < halvix_lazy_counts[kVariables]; ++i) {
    if (halvix_lazy_data_library_of[i] != library) continue;
    const void* real = dlsym(handles[library], halvix_lazy_data_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_data_names[i]);
    std::memcpy(halvix_lazy_data[i], real, halvix_lazy_data_sizes[i]);
  }
}

void bindLibrary(unsigned library) {
  handles[library] = load(library);
  for (unsigned i = 0; i < halvix_lazy_counts[kFunctions]; ++i) {
    if (halvix_lazy_library_of[i] != library) continue;
    void* real = dlsym(handles[library], halvix_lazy_names[i]);
    if (!real) fail("cannot bind", halvix_lazy_names[i]);
    __atomic_store_n(&halvix_lazy_slots[i], real, __ATOMIC_RELEASE);
  }
  copyVariablesOf(library);
}

void ensureBound(unsigned library) {
  static std::once_flag once[kMaxLibraries];
  if (library >= kMaxLibraries || library >= halvix_lazy_counts[kLibraries]) std::abort();
  std::call_once(once[library], bindLibrary, library);
}

}  // namespace

void* halvix_lazy_resolve(unsigned index) {
  ensureBound(halvix_lazy_library_of[index]);
  return __atomic_load_n(&halvix_lazy_slots[index], __ATOMIC_ACQUIRE);
}

void halvix_lazy_copy_variables() {
  // After an init call: the variables of every library that has any, each
  // library bound first (the init's own library is by then).
  for (unsigned i = 0; i < halvix_lazy_counts[kVariables]; ++i) ensureBound(halvix_lazy_data_library_of[i]);
  for (unsigned library = 0; library < halvix_lazy_counts[kLibraries]; ++library) {
    bool has = false;
    for (unsigned i = 0; i < halvix_lazy_counts[kVariables] && !has; ++i) has = halvix_lazy_data_library_of[i] == library;
    if (has) copyVariablesOf(library);
  }
}
