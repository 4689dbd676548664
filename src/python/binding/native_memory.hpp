// Native memory owned by the values of this module's objects, reported to the interpreter so
// that its memory accounting and its garbage collector see what an object really costs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "python/binding/python.hpp"

namespace tg::py {

// Native memory owned by a value, reported to the interpreter (tracemalloc on CPython, memory
// pressure for the garbage collector on PyPy). Specialised for values that own sizeable buffers;
// others report nothing.
template <class V>
struct NativeSize {
  static std::size_t of(const V&) { return 0; }
};

#ifdef PYPY_VERSION
inline int track_native(unsigned int domain, std::uintptr_t address, std::size_t size) {
  return PyTraceMalloc_Track(domain, address, size);
}
inline int untrack_native(unsigned int domain, std::uintptr_t address) {
  return PyTraceMalloc_Untrack(domain, address);
}
#else
// Some CPython headers (3.11) declare these without C linkage when compiled as C++.
namespace c_api {
extern "C" int PyTraceMalloc_Track(unsigned int domain, std::uintptr_t ptr, std::size_t size);
extern "C" int PyTraceMalloc_Untrack(unsigned int domain, std::uintptr_t ptr);
}  // namespace c_api
inline int track_native(unsigned int domain, std::uintptr_t address, std::size_t size) {
  return c_api::PyTraceMalloc_Track(domain, address, size);
}
inline int untrack_native(unsigned int domain, std::uintptr_t address) {
  return c_api::PyTraceMalloc_Untrack(domain, address);
}
#endif

// PyPy frees extension objects in its major collections, which it paces by its own heap and by
// the reported memory pressure, but advances incrementally with its own allocations: a loop that
// drops large paths and allocates little else keeps them all until much later. So native memory
// is counted here, and once it has grown (from the least live since the last collection) by more
// than was live after that collection (at least 64 MiB; while only small objects are made, the
// collector's own heap counts as live too), the next new object starts with a collection, the
// way freed memory comes back at once on CPython; after objects of 16 MiB or more (and as much
// growth since the least live) it does so already when collections have been rare for their cost.
// The conversions of inputs check too, before they allocate, so that a loop dropping one large
// path for the next holds about two of them. (No-ops elsewhere.)
void native_grew(std::size_t bytes) noexcept;
void native_shrank(std::size_t bytes) noexcept;
void collect_if_native_grew();

// The tracemalloc domain of the reported buffers (one trace per object, at its value's address).
inline constexpr unsigned int native_memory_domain = 0x7467;

// Reports the value's native size now, where `reported` holds what was last reported for it
// (updated here). Counting from the last report, rather than from a size read when a call began,
// keeps the count right when calls on one object overlap: on PyPy other threads run while a call
// polls for Ctrl-C, and may fill the caches this call then finds filled. CPython keeps one trace
// per object and replaces it; PyPy only counts growth, as pressure towards its next collection.
template <class V>
void report_native_size(const V& value, std::size_t& reported) {
  const std::size_t now = NativeSize<V>::of(value);
  if (now == reported) return;
  const auto address = reinterpret_cast<std::uintptr_t>(&value);
#ifdef PYPY_VERSION
  if (now > reported) {
    track_native(native_memory_domain, address, now - reported);
    native_grew(now - reported);
  } else {
    native_shrank(reported - now);
  }
#else
  track_native(native_memory_domain, address, now);
#endif
  reported = now;
}

}  // namespace tg::py
