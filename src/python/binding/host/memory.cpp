// Native memory reported to the interpreter, and on PyPy the pacing of collections (host.hpp).
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "python/binding/errors.hpp"
#include "python/binding/host/host.hpp"

namespace tg::py::host {

namespace {

// The tracemalloc domain of the reported buffers (one trace per object, at its value's address).
inline constexpr unsigned int native_memory_domain = 0x7467;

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

}  // namespace

#ifdef PYPY_VERSION
// How trackgeom paces PyPy's collections (the one description of it; the README and the
// documentation point here).
//
// PyPy frees extension objects only in its major collections. It paces those by its own heap and
// by the reported memory pressure, and advances them with its own allocations, so a loop that
// drops large paths and allocates little else would keep them all until much later. So the
// native bytes of every object are counted (live: reported and not yet released), and a full
// collection is started before a new object is made, and before an input is converted, when
//
// - native memory has grown by the budget, counted from the least live since the last collection
//   started here (so that paths PyPy's own collections freed leave room for new ones). The budget
//   is what was live after that collection, at least 64 MiB. While only small objects (below
//   4 MiB) are being made, the collector's own heap after that collection counts as live too, as
//   PyPy starts its own major collections once its heap has grown by about what was live: a
//   program holding a large Python heap then pays about as much collection time per byte of
//   native growth as one holding none. Larger objects are few per budget and each collection
//   frees much; for them only native memory counts, so that a large Python heap does not let
//   them pile up.
// - or, once an object of 16 MiB or more has been made since the last collection and at least
//   that much since the least live (right after a collection, the program's own or the
//   interpreter's, there is nothing to find), the time since that collection is at least twice
//   what it took: collections then take at most a third of the time.
//
// So a loop replacing one path of 16 MiB or more by the next holds the old and the new path and,
// when a collection came too early, one more: three to four paths at its peak (36 MB paths
// replaced 40 times: 3.2 to 3.5; tests/binding/test_memory_pacing.py bounds it at 4.5). Smaller
// paths pile up to the budget.
namespace {
// Guarded by the interpreter lock.
std::size_t native_live = 0;        // bytes reported and not yet released
std::size_t native_low = 0;         // the least live since the last collection started here
std::size_t native_largest = 0;     // the largest single report since then
std::size_t native_live_after = 0;  // native bytes live after that collection
std::size_t heap_after = 0;         // the collector's heap outside its nursery after it
std::chrono::steady_clock::time_point last_collection_end{};
std::chrono::steady_clock::duration last_collection_took{};

constexpr std::size_t least_budget = std::size_t{64} << 20;
constexpr std::size_t small_object = std::size_t{4} << 20;
constexpr std::size_t large_object = std::size_t{16} << 20;
constexpr int spacing = 2;  // time since the last collection, in units of what it took

std::size_t native_budget() {
  const std::size_t native = std::max(least_budget, native_live_after);
  return native_largest < small_object ? std::max(native, native_live_after + heap_after) : native;
}
}  // namespace

void native_grew(std::size_t bytes) noexcept {
  native_live += bytes;
  native_largest = std::max(native_largest, bytes);
}

void native_shrank(std::size_t bytes) noexcept {
  native_live -= std::min(bytes, native_live);
  native_low = std::min(native_low, native_live);
}

void collect_if_native_grew() {
  // Only what was made since the least live can have become unreachable: right after a
  // collection (the program's own or the interpreter's) there is nothing to find.
  const std::size_t growth = native_live - native_low;
  if (growth < native_budget()) {
    if (native_largest < large_object || growth < large_object) return;
    if (std::chrono::steady_clock::now() - last_collection_end < spacing * last_collection_took)
      return;
  }
  // The package's helper collects and then runs a few steps of Python code, which lets the
  // interpreter release the extension objects found dead at once (called from C, a collection
  // leaves that for later); plain gc.collect if the helper cannot be had.
  // Found once; the import runs Python code, so another thread may have found it meanwhile,
  // and the one found first stays.
  static PyObject* collect = nullptr;
  if (!collect) {
    Ref helper = Ref::steal(PyImport_ImportModule("trackgeom._pypy_convert"));
    Ref found = Ref::steal(helper ? PyObject_GetAttrString(helper.get(), "collect") : nullptr);
    if (!found) {
      if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
      PyErr_Clear();
      Ref gc = Ref::check(PyImport_ImportModule("gc"));
      found = Ref::check(PyObject_GetAttrString(gc.get(), "collect"));
    }
    if (!collect) collect = found.release();
  }
  native_largest = 0;
  native_low = native_live;
  const auto start = std::chrono::steady_clock::now();
  Ref heap = Ref::check(PyObject_CallNoArgs(collect));
  last_collection_end = std::chrono::steady_clock::now();
  last_collection_took = last_collection_end - start;
  std::size_t heap_bytes = PyLong_Check(heap.get()) ? PyLong_AsSize_t(heap.get()) : 0;
  if (heap_bytes == static_cast<std::size_t>(-1)) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
    PyErr_Clear();
    heap_bytes = 0;
  }
  native_live_after = native_live;
  heap_after = heap_bytes;
}
#else
void native_grew(std::size_t) noexcept {}
void native_shrank(std::size_t) noexcept {}
void collect_if_native_grew() {}
#endif

// CPython keeps one trace per object and replaces it; PyPy only counts growth, as pressure
// towards its next collection.
void native_changed(const void* value, std::size_t before, std::size_t now) {
  const auto address = reinterpret_cast<std::uintptr_t>(value);
  if constexpr (is_pypy) {
    if (now > before) {
      track_native(native_memory_domain, address, now - before);
      native_grew(now - before);
    } else {
      native_shrank(before - now);
    }
  } else {
    track_native(native_memory_domain, address, now);
  }
}

void native_released(const void* value, std::size_t bytes) {
  untrack_native(native_memory_domain, reinterpret_cast<std::uintptr_t>(value));
  native_shrank(bytes);
}

}  // namespace tg::py::host
