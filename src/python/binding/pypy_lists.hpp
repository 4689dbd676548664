// PyPy only: plain lists and tuples are moved in and out of native memory by the package's
// private module trackgeom._pypy_convert, which runs as Python under PyPy's JIT. Reading list
// items through PyPy's C-API layer makes a C copy of every item (and leaves the list in that
// slow form for its owner); the Python side reads the list's own storage.
//
// The `fill_*` functions take only exact lists and tuples of exact floats and ints (of pairs of
// them for points); they return
// false (having changed nothing observable) for anything else, and the caller converts item by
// item as usual. Python errors that the helper itself meets (MemoryError, KeyboardInterrupt)
// propagate. Elsewhere (CPython) everything here is a no-op that answers "not handled".
#pragma once

#include <cstddef>
#include <optional>

#include "path2d/points.hpp"
#include "python/binding/python.hpp"

namespace tg::py::pypy {

#ifdef PYPY_VERSION
inline constexpr bool active = true;
#else
inline constexpr bool active = false;
#endif

// `obj` is an exact list or tuple (checked by the caller).
std::optional<Values> fill_values(PyObject* obj);
std::optional<Points> fill_points(PyObject* obj);

// New lists built on the Python side; an empty Ref when the helper is not available.
Ref values_list(const double* data, std::size_t n);
Ref points_list(const Point* data, std::size_t n);

}  // namespace tg::py::pypy
