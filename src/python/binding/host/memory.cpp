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
// PyPy frees extension objects in its major collections, which it paces by its own heap and by
// the reported memory pressure, but advances incrementally with its own allocations: a loop that
// drops large paths and allocates little else keeps them all until much later. So native memory
// is counted here, and once it has grown (from the least live since the last collection) by more
// than was live after that collection (at least 64 MiB; while only small objects are made, the
// collector's own heap counts as live too), the next new object starts with a collection, the
// way freed memory comes back at once on CPython; after
// objects of 16 MiB or more it does so already when collections have been rare for their cost.
// The conversions of inputs check too, before they allocate, so that a loop dropping one large
// path for the next holds about two of them. (No-ops elsewhere.)
namespace {
// Guarded by the interpreter lock.
std::size_t native_live = 0;  // bytes reported and not yet released
// The least live since the last collection started here: growth is counted from there, so that
// paths PyPy frees in its own collections leave room for new ones.
std::size_t native_low = 0;
std::size_t native_largest = 0;  // the largest single report since that collection started
// After the last collection started here: the native bytes still live, and the collector's heap
// outside its nursery.
std::size_t native_live_after = 0;
std::size_t heap_after = 0;
constexpr std::size_t least_budget = std::size_t{64} << 20;
// The last collection started here: when it ended and how long it took.
std::chrono::steady_clock::time_point last_collection_end{};
std::chrono::steady_clock::duration last_collection_took{};

// Once objects of this size are being made, a collection is started before the next one already
// when the time since the last collection is at least twice what that one took: a loop replacing
// one large path by the next then holds about two of them, and spends at most a third of its time
// collecting. Smaller objects wait for the budget below.
constexpr std::size_t large_object = std::size_t{16} << 20;
constexpr int spacing = 2;

// The growth of native memory that starts a collection: what was live after the last one (at
// least 64 MiB). While only small objects are being made, the collector's heap counts too, as PyPy
// starts its own major collections once its heap has grown by about what was live: a program
// holding a large Python heap then pays about as much collection time per byte of native growth
// as one holding none. Objects of a few MiB or more are few per budget, and each collection frees
// much memory; for them only native memory counts, so that a large Python heap does not let them
// pile up.
constexpr std::size_t small_object = std::size_t{4} << 20;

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
