// Memory for the core's sequences.
//
// Every sequence whose length grows with the input (points, coordinates, caches, results) is a
// `BulkVector`: a std::vector with the allocator below. It differs from the standard allocator
// in two ways, both invisible in the values a program sees:
//
// - Elements are default-initialised: `resize(n)` and `BulkVector<T>(n)` leave plain numbers
//   unwritten instead of zero-filling memory that the caller is about to overwrite. Code that
//   needs zeros says so (`BulkVector<double>(n, 0.0)`).
// - Blocks of `kLargeBlock` bytes and more are mapped directly, with the huge-page hint, and a
//   freed large block is kept for the next large request instead of being handed back to the
//   kernel at once. A fresh mapping is faulted in page by page on first touch, which costs more
//   than filling it; reusing the module's own recently freed blocks avoids that for the common
//   pattern of calls that build, return and drop large results one after another. At most
//   `kKeptBytes` (and a small number of blocks) are kept; the rest is unmapped. This concerns
//   only the module's own blocks: the host's allocator and its settings are left alone. When
//   memory runs short (a mapping or an allocation fails, or a request exceeds what is left), the
//   kept blocks are given back and the request is tried once more before it fails.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/error.hpp"

namespace tg {

// Throws std::bad_alloc when `count` items of `bytes_per_item` bytes each exceed the memory of
// the machine (RAM plus swap) or, for large requests, what is left of it: the available memory
// and the headroom under the memory limit of the process's control group (memory_limit.hpp). Used
// before allocations whose size the caller of the library chooses, where the allocator alone could
// hand out memory that is never really there and the process would be killed on first touch instead
// of seeing an error.
void check_memory(std::size_t count, std::size_t bytes_per_item);

// Large blocks: at least this many bytes; kept between uses up to kKeptBytes in all. Under
// AddressSanitizer every block comes from the ordinary allocator, which it watches.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMapLargeBlocks = false;
#else
inline constexpr bool kMapLargeBlocks = true;
#endif
inline constexpr std::size_t kKeptBytes = std::size_t{128} << 20;

// A block of at least `bytes` (>= kLargeBlock) bytes, page aligned, or std::bad_alloc. Its pages
// may hold anything.
void* allocate_large(std::size_t bytes);
// Gives back a block from allocate_large with the same `bytes`.
void release_large(void* block, std::size_t bytes) noexcept;
// Gives every kept block back to the system. Returns whether there was any, that is whether a
// request that failed for want of memory is worth trying again.
bool release_kept_blocks() noexcept;

template <class T>
struct BulkAllocator {
  using value_type = T;

  BulkAllocator() noexcept = default;
  template <class U>
  BulkAllocator(const BulkAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = n * sizeof(T);
    if (kMapLargeBlocks && bytes >= kLargeBlock) return static_cast<T*>(allocate_large(bytes));
    try {
      return allocate_small(bytes);
    } catch (const std::bad_alloc&) {
      if (!release_kept_blocks()) throw;
    }
    return allocate_small(bytes);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (kMapLargeBlocks && bytes >= kLargeBlock)
      release_large(p, bytes);
    else if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete (p, std::align_val_t{alignof(T)});
    else
      ::operator delete(p);
  }

  // Default-initialisation for value-less construction (no zero fill of plain numbers); any
  // other construction as usual.
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const BulkAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static T* allocate_small(std::size_t bytes) {
    if constexpr (alignof(T) > __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
      return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
    } else {
      return static_cast<T*>(::operator new(bytes));
    }
  }
};

template <class T>
using BulkVector = std::vector<T, BulkAllocator<T>>;

// A vector with room for exactly `count` elements whose values the caller writes next, checked
// like every allocation whose size the caller of the library chooses: "capacity overflow" when
// the count cannot be stored at all, MemoryError when it exceeds the machine's memory.
template <class T>
BulkVector<T> uninitialized(std::size_t count) {
  check_capacity<T>(count);
  if (count * sizeof(T) >= kLargeBlock) check_memory(count, sizeof(T));
  BulkVector<T> v;
  v.resize(count);
  return v;
}

}  // namespace tg
