// NumPy arrays, with NumPy located on first use (importing trackgeom never needs NumPy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "python/binding/python.hpp"

namespace tg::py {

// A new C-ordered, writeable float64 array of the given shape (one or two dimensions) holding a
// copy of `count` doubles from `data`. FatalError "Failed to access NumPy array API capsule..."
// when NumPy's C API cannot be reached.
Ref new_float64_array(std::initializer_list<std::size_t> shape, const void* data,
                      std::size_t count);

// A new C-ordered, writeable array of the given shape whose elements the caller writes next,
// through `data` (the array is new: nothing else can see it until it is returned).
template <class T>
struct NewArray {
  Ref array;
  T* data;
};
NewArray<double> new_float64_array(std::initializer_list<std::size_t> shape);
NewArray<std::int64_t> new_int64_array(std::initializer_list<std::size_t> shape);
// A new one-dimensional int64 array holding the `count` indices at `data`.
Ref new_int64_array(const std::size_t* data, std::size_t count);

}  // namespace tg::py
