#pragma once

#include <cstddef>

namespace tg {

// Throws std::bad_alloc when `count` items of `bytes_per_item` bytes each exceed the memory of
// the machine (RAM plus swap). Used before allocations whose size the caller of the library
// chooses, where the allocator alone could hand out memory that is never really there and the
// process would be killed on first touch instead of seeing an error.
void check_memory(std::size_t count, std::size_t bytes_per_item);

}  // namespace tg
