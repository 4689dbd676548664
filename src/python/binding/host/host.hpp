// Everything in the binding layer that depends on the interpreter running the module (CPython or
// PyPy), behind one interface: the rest of the binding layer calls these and never asks which
// interpreter it runs on. Each file beside this one holds one topic, for both interpreters:
//
//   interrupts.cpp  how the core's long loops look for Ctrl-C
//   lists.cpp       plain lists and tuples in and out (PyPy: trackgeom/_pypy_convert.py)
//   classes.cpp     classes that show on PyPy what they show on CPython
//   memory.cpp      native memory reported to the interpreter, and on PyPy the pacing of the
//                   collections that free it (the policy is described there)
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "path2d/points.hpp"
#include "python/binding/python.hpp"

namespace tg::py::host {

#ifdef PYPY_VERSION
inline constexpr bool is_pypy = true;
#else
inline constexpr bool is_pypy = false;
#endif

// ---- interrupts (interrupts.cpp) ------------------------------------------------------------

// Installs the core's interrupt hook: it runs the interpreter's pending signal handlers (this is
// where Ctrl-C becomes KeyboardInterrupt) and says stop when one of them raised.
void install_interrupt_hook() noexcept;

// ---- arguments -------------------------------------------------------------------------------

// Walking a keyword dictionary through PyPy's C-API layer is slow; looking each parameter name
// up is not. The binder then looks the names up first (args.cpp).
inline constexpr bool look_up_keywords = is_pypy;

// ---- lists (lists.cpp) -----------------------------------------------------------------------

// PyPy: plain lists and tuples are moved in and out of native memory by the package's private
// module trackgeom._pypy_convert, which runs as Python under PyPy's JIT. Reading list items
// through PyPy's C-API layer makes a C copy of every item (and leaves the list in that slow form
// for its owner); the Python side reads the list's own storage. The `fill_*` functions take only
// exact lists and tuples of exact floats and ints (of pairs of them for points); for anything
// else they return nothing, having changed nothing observable, and the caller converts item by
// item as usual. Short inputs and results (up to 256 numbers) go through a buffer of the helper
// module, which spares the call its address and count arguments. Python errors that the helper
// itself meets (MemoryError, KeyboardInterrupt) propagate. CPython: nothing is handled here.

// `obj` is an exact list or tuple (checked by the caller).
std::optional<Values> fill_values(PyObject* obj);
std::optional<Points> fill_points(PyObject* obj);

// New lists built on the Python side; an empty Ref when the helper is not available.
Ref values_list(const double* data, std::size_t n);
Ref points_list(const Point* data, std::size_t n);

// ---- classes (classes.cpp) -------------------------------------------------------------------

// Makes a new class show on PyPy what it shows on CPython: documented properties, the empty
// docstring of a class documented by its signature alone, the refusal to pickle instances
// (nothing to do on CPython). `getset` is sentinel-terminated, or nullptr.
void match_cpython_class(PyObject* type, std::vector<PyGetSetDef>* getset, const char* doc);

// ---- native memory (memory.cpp) --------------------------------------------------------------

// The native bytes owned by the value at `value` changed from `before` to `now` (a new object:
// before = 0; a filled cache, added values), or the object holding `bytes` of them is going away.
// CPython sees them in tracemalloc; PyPy as memory pressure, and the pacing counts them.
void native_changed(const void* value, std::size_t before, std::size_t now);
void native_released(const void* value, std::size_t bytes);

// On PyPy: starts a full collection when the pacing policy (memory.cpp) says that dropped objects
// have left enough native memory waiting; called before new objects and input conversions
// allocate. Nothing elsewhere.
void collect_if_native_grew();

}  // namespace tg::py::host
