// Native memory owned by the values of this module's objects, reported to the interpreter so
// that its memory accounting and its garbage collector see what an object really costs.
#pragma once

#include <cstddef>

#include "python/binding/host/host.hpp"

namespace tg::py {

// Native memory owned by a value, reported to the interpreter (tracemalloc on CPython, memory
// pressure for the garbage collector on PyPy). Specialised for values that own sizeable buffers;
// others report nothing.
template <class V>
struct NativeSize {
  static std::size_t of(const V&) { return 0; }
};

// Reports the value's native size now, where `reported` holds what was last reported for it
// (updated here). Counting from the last report, rather than from a size read when a call began,
// keeps the count right when calls on one object overlap: on PyPy other threads run while a call
// polls for Ctrl-C, and may fill the caches this call then finds filled.
template <class V>
void report_native_size(const V& value, std::size_t& reported) {
  const std::size_t now = NativeSize<V>::of(value);
  if (now == reported) return;
  host::native_changed(&value, reported, now);
  reported = now;
}

}  // namespace tg::py
