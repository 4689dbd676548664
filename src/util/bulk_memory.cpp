/*
 * Linux helpers for bulk storage: a huge page hint and a RAM-plus-swap size check; elsewhere both
 * do nothing.
 */
#include "util/bulk_memory.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#endif

namespace tg {

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Only whole 2 MiB pages inside the range: begin 0x1F0000 with 5 MiB gives 0x200000 to 0x600000,
  // two pages.
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void check_fits_in_memory(std::size_t count, std::size_t item_bytes) {
#if defined(__linux__)
  struct sysinfo info {};
  // When sysinfo fails, nothing is checked.
  if (sysinfo(&info) != 0) return;
  const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
  const unsigned long long total =
      (static_cast<unsigned long long>(info.totalram) + info.totalswap) * unit;
  // Dividing avoids overflowing count times item_bytes; zero-byte items always pass.
  if (item_bytes != 0 && count > total / item_bytes) throw std::bad_alloc();
#else
  (void)count;
  (void)item_bytes;
#endif
}

}  // namespace tg
