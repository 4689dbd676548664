// Reserving storage for large sequences that are filled once, front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/error.hpp"

namespace tg {

// Asks the kernel to back [data, data + bytes) with huge pages where whole ones fit. Fresh large
// allocations are otherwise faulted in 4 KiB at a time, which can cost more than filling them.
// Only a hint: without transparent huge pages, or elsewhere than Linux, nothing changes.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

// Throws std::bad_alloc (MemoryError in Python) when `count` items of `item_bytes` each exceed
// the machine's memory and swap together: a request that can never be met fails at once, before
// any of it is allocated and before smaller steps towards it have filled the memory.
void check_fits_in_memory(std::size_t count, std::size_t item_bytes);

// reserve_checked, plus the huge page hint for sizes of 4 MiB and more.
template <class T>
void reserve_bulk(std::vector<T>& v, std::size_t count) {
  reserve_checked(v, count);
  constexpr std::size_t threshold = std::size_t{4} << 20;
  if (count * sizeof(T) >= threshold) advise_huge_pages(v.data(), v.capacity() * sizeof(T));
}

}  // namespace tg
