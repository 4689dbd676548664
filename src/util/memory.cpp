#include "util/memory.hpp"

#include <new>

#if defined(__linux__)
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
}

}  // namespace tg
