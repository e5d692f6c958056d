#pragma once

// Gives the memory the C library holds free back to the system, a little
// after the last large piece of work let go of its share (a page's streams
// stopped, a page destroyed). The buffers of finished pipelines and their
// threads otherwise stay in the allocator's arenas, counted as the
// process's own for as long as it runs. Calls close together make one;
// one made while a return waits makes one more after it.

namespace MemoryReturn {
void soon();
// The C library's allocator set for a process that plays video: a few
// arenas shared by every thread, large blocks mapped on their own. Called
// first thing in main(), before any thread starts: the library fixes its
// number of arenas once the ninth thread has allocated, and a later call
// no longer changes it.
void setUpAllocator();
}  // namespace MemoryReturn
