#include "util/memory.hpp"

#include <cstdint>
#include <new>

#include "util/memory_limit.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/sysinfo.h>
#endif

namespace tg {

namespace {

std::size_t machine_memory() {
#if defined(__linux__)
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    const unsigned long long unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const unsigned long long total =
        (static_cast<unsigned long long>(info.totalram) + info.totalswap) * unit;
    return static_cast<std::size_t>(total);
  }
#endif
  return static_cast<std::size_t>(-1);  // unknown: leave it to the allocator
}

}  // namespace

void check_memory(std::size_t count, std::size_t bytes_per_item) {
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, bytes_per_item, &bytes) || bytes > machine_memory()) {
    throw std::bad_alloc();
  }
  // What is left: available memory, and the limit of the container the process runs in (where
  // exceeding it gets the process killed). Only for large requests: a small one cannot be what
  // ends the process, and it is spared reading the files.
  constexpr std::size_t large = std::size_t{64} << 20;
  if (bytes >= large && bytes > memory_headroom()) throw std::bad_alloc();
}

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace tg
