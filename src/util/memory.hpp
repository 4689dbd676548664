#pragma once

#include <cstddef>
#include <vector>

#include "util/error.hpp"

namespace tg {

// Throws std::bad_alloc when `count` items of `bytes_per_item` bytes each exceed the memory of
// the machine (RAM plus swap) or, for large requests, what is left of it: the available memory
// and the headroom under the memory limit of the process's control group (memory_limit.hpp). Used
// before allocations whose size the caller of the library chooses, where the allocator alone could
// hand out memory that is never really there and the process would be killed on first touch instead
// of seeing an error.
void check_memory(std::size_t count, std::size_t bytes_per_item);

// Asks the kernel to back [data, data + bytes) with huge pages where whole ones fit. Fresh large
// allocations are otherwise faulted in 4 KiB at a time, which can cost more than filling them.
// Only a hint: without transparent huge pages, or elsewhere than Linux, nothing changes.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// reserve_checked, plus the huge page hint for sizes of 4 MiB and more: for large sequences that
// are filled once, front to back.
template <class T>
void reserve_bulk(std::vector<T>& v, std::size_t count) {
  reserve_checked(v, count);
  constexpr std::size_t threshold = std::size_t{4} << 20;
  if (count * sizeof(T) >= threshold) advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace tg
