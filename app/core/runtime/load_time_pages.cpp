#include "core/runtime/load_time_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__)
namespace {

struct Search {
  std::uintptr_t address = 0;
  LoadTimePages::Pages pages;
};

bool contains(const ElfW(Phdr)& ph, std::uintptr_t base, std::uintptr_t address) {
  return address >= base + ph.p_vaddr && address < base + ph.p_vaddr + ph.p_memsz;
}

// Whether [from, to) lies in one segment the library maps read-only, and
// outside the part the loader writes before making it read-only.
bool readOnly(const dl_phdr_info& info, std::uintptr_t from, std::uintptr_t to) {
  bool inSegment = false;
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info.dlpi_phdr[i];
    const std::uintptr_t start = info.dlpi_addr + ph.p_vaddr;
    const std::uintptr_t end = start + ph.p_memsz;
    if (ph.p_type == PT_GNU_RELRO && from < end && to > start) return false;
    if (ph.p_type == PT_LOAD && !(ph.p_flags & PF_W) && from >= start && to <= end) inSegment = true;
  }
  return inSegment;
}

int findIn(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  const ElfW(Dyn)* dynamic = nullptr;
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && contains(ph, info->dlpi_addr, search->address)) holds = true;
    if (ph.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + ph.p_vaddr);
  }
  if (!holds) return 0;
  if (!dynamic) return 1;
  std::uintptr_t table = 0;
  std::size_t size = 0;
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == DT_RELA) table = d->d_un.d_ptr;
    if (d->d_tag == DT_RELASZ) size = d->d_un.d_val;
  }
  if (!table || !size) return 1;
  // The C library rewrites the addresses in a writable dynamic section to
  // where the library was mapped; a read-only one keeps the file's.
  if (table < info->dlpi_addr) table += info->dlpi_addr;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole pages only: the pages at either end hold the data beside the table.
  const std::uintptr_t from = (table + page - 1) & ~(page - 1);
  const std::uintptr_t to = (table + size) & ~(page - 1);
  if (to <= from || !readOnly(*info, from, to)) return 1;
  search->pages = {reinterpret_cast<const void*>(from), to - from};
  return 1;
}

}  // namespace
#endif

LoadTimePages::Pages LoadTimePages::relocationTable(const void* addressInLibrary) {
#if defined(__linux__)
  Search search;
  search.address = reinterpret_cast<std::uintptr_t>(addressInLibrary);
  dl_iterate_phdr(findIn, &search);
  return search.pages;
#else
  (void)addressInLibrary;
  return {};
#endif
}

std::size_t LoadTimePages::releaseRelocationTable(const void* addressInLibrary) {
#if defined(__linux__)
  const Pages pages = relocationTable(addressInLibrary);
  if (!pages.bytes || madvise(const_cast<void*>(pages.start), pages.bytes, MADV_DONTNEED) != 0) return 0;
  return pages.bytes;
#else
  (void)addressInLibrary;
  return 0;
#endif
}
