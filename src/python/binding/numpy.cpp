// The only file that includes NumPy's headers. NumPy's C API table is located lazily, the way
// NumPy's own import_array() does it but selecting the module by NumPy's major version.
#include "python/binding/numpy.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "python/binding/errors.hpp"
#include "runtime/memory.hpp"

// One build serves NumPy 1.x and 2.x: compiled against NumPy 2 headers, targeting the 1.22 API.
#define NPY_NO_DEPRECATED_API NPY_1_22_API_VERSION
#define NPY_TARGET_VERSION NPY_1_22_API_VERSION
#include <numpy/arrayobject.h>

namespace tg::py {

namespace {

// Guarded by the interpreter lock. Locating NumPy imports it, which runs Python code: other
// threads may locate it meanwhile, and every one of them stores the same table.
bool located = false;

// Returns an empty string on success, else the reason.
std::string locate_numpy() {
  Ref numpy = Ref::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return "cannot import numpy";
  Ref version = Ref::steal(PyObject_GetAttrString(numpy.get(), "__version__"));
  if (!version) return "numpy has no __version__";
  Ref lib = Ref::steal(PyImport_ImportModule("numpy.lib"));
  if (!lib) return "cannot import numpy.lib";
  Ref parsed = Ref::steal(PyObject_CallMethod(lib.get(), "NumpyVersion", "O", version.get()));
  if (!parsed) return "cannot parse numpy's version";
  Ref major_obj = Ref::steal(PyObject_GetAttrString(parsed.get(), "major"));
  const long major = major_obj ? PyLong_AsLong(major_obj.get()) : -1;
  if (major < 0) return "cannot read numpy's major version";

  const char* module_name = major >= 2 ? "numpy._core.multiarray" : "numpy.core.multiarray";
  Ref multiarray = Ref::steal(PyImport_ImportModule(module_name));
  if (!multiarray) return std::string("cannot import ") + module_name;
  Ref capsule = Ref::steal(PyObject_GetAttrString(multiarray.get(), "_ARRAY_API"));
  if (!capsule) return "no _ARRAY_API";
  if (!PyCapsule_CheckExact(capsule.get())) return "_ARRAY_API is not a capsule";
  void* table = PyCapsule_GetPointer(capsule.get(), nullptr);
  if (!table) return "empty capsule";

  PyArray_API = static_cast<void**>(table);
  // Same compatibility rules as NumPy's import_array(): not older than the targeted C API, not
  // a newer ABI than the headers know.
  const bool compatible = PyArray_GetNDArrayCVersion() <= NPY_VERSION &&
                          PyArray_GetNDArrayCFeatureVersion() >= NPY_FEATURE_VERSION;
  if (!compatible) {
    PyArray_API = nullptr;
    return "incompatible NumPy C API version";
  }
#if NPY_ABI_VERSION >= 0x02000000
  PyArray_RUNTIME_VERSION = static_cast<int>(PyArray_GetNDArrayCFeatureVersion());
#endif
  return {};
}

// Large arrays take their memory from the core's large blocks (runtime/memory.hpp), through a NumPy
// memory handler installed only while such an array is made: a block freed by an earlier result
// is reused instead of fresh pages being faulted in, which would cost more than the copy into
// them. The array owns its memory as usual (NumPy frees, or resizes, it through the same
// handler). Each allocation starts with a header that records its size, so that free and
// realloc know where the memory came from.
constexpr std::size_t kHeader = 64;

void* pooled_malloc(void*, std::size_t size) noexcept {
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  const std::size_t total = size + kHeader;
  void* base = nullptr;
  if (total >= tg::kLargeBlock && tg::kMapLargeBlocks) {
    try {
      base = tg::allocate_large(total);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  } else {
    base = std::malloc(total);
    if (!base) return nullptr;
  }
  std::memcpy(base, &total, sizeof total);
  return static_cast<char*>(base) + kHeader;
}

void pooled_free(void*, void* data, std::size_t) noexcept {
  if (!data) return;
  char* base = static_cast<char*>(data) - kHeader;
  std::size_t total = 0;
  std::memcpy(&total, base, sizeof total);
  if (total >= tg::kLargeBlock && tg::kMapLargeBlocks)
    tg::release_large(base, total);
  else
    std::free(base);
}

void* pooled_calloc(void* ctx, std::size_t count, std::size_t item) noexcept {
  std::size_t size = 0;
  if (__builtin_mul_overflow(count, item, &size)) return nullptr;
  void* data = pooled_malloc(ctx, size);
  if (data) std::memset(data, 0, size);
  return data;
}

void* pooled_realloc(void* ctx, void* data, std::size_t size) noexcept {
  if (!data) return pooled_malloc(ctx, size);
  std::size_t total = 0;
  std::memcpy(&total, static_cast<char*>(data) - kHeader, sizeof total);
  void* moved = pooled_malloc(ctx, size);
  if (!moved) return nullptr;
  std::memcpy(moved, data, std::min(size, total - kHeader));
  pooled_free(ctx, data, total - kHeader);
  return moved;
}

PyDataMem_Handler pooled_handler = {
    "trackgeom_large_blocks",
    1,
    {nullptr, pooled_malloc, pooled_calloc, pooled_realloc, pooled_free},
};

// A new array of the given shape, its memory from the large blocks when it is large.
PyObject* new_empty_array(int nd, npy_intp* dims, int typenum, std::size_t bytes) {
  if (bytes < tg::kLargeBlock || !tg::kMapLargeBlocks) return PyArray_SimpleNew(nd, dims, typenum);
  static PyObject* handler = PyCapsule_New(&pooled_handler, "mem_handler", nullptr);
  if (!handler) return nullptr;
  PyObject* previous = PyDataMem_SetHandler(handler);
  if (!previous) return nullptr;
  PyObject* array = PyArray_SimpleNew(nd, dims, typenum);
  PyObject* restored = PyDataMem_SetHandler(previous);
  Py_DECREF(previous);
  if (!restored) {
    Py_XDECREF(array);
    return nullptr;
  }
  Py_DECREF(restored);
  return array;
}

// A new array of `typenum` elements; its data pointer goes to `data`.
Ref new_array(int typenum, std::initializer_list<std::size_t> shape, void** data) {
  if (!located) {
    const std::string reason = locate_numpy();
    if (!reason.empty()) {
      PyErr_Clear();
      throw tg::Error("Failed to access NumPy array API capsule: " + reason);
    }
    located = true;
  }
  npy_intp dims[2] = {0, 0};
  int nd = 0;
  for (std::size_t d : shape) dims[nd++] = static_cast<npy_intp>(d);
  std::size_t count = 1;
  for (std::size_t d : shape) count *= d;
  Ref array = Ref::check(new_empty_array(nd, dims, typenum, count * 8));
  *data = PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get()));
  return array;
}

}  // namespace

Ref new_float64_array(std::initializer_list<std::size_t> shape, const void* data,
                      std::size_t count) {
  void* out = nullptr;
  Ref array = new_array(NPY_DOUBLE, shape, &out);
  if (count) std::memcpy(out, data, count * sizeof(double));
  return array;
}

NewArray<double> new_float64_array(std::initializer_list<std::size_t> shape) {
  void* out = nullptr;
  Ref array = new_array(NPY_DOUBLE, shape, &out);
  return {std::move(array), static_cast<double*>(out)};
}

NewArray<std::int64_t> new_int64_array(std::initializer_list<std::size_t> shape) {
  static_assert(sizeof(npy_int64) == sizeof(std::int64_t));
  void* out = nullptr;
  Ref array = new_array(NPY_INT64, shape, &out);
  return {std::move(array), static_cast<std::int64_t*>(out)};
}

Ref new_int64_array(const std::size_t* data, std::size_t count) {
  NewArray<std::int64_t> out = new_int64_array({count});
  for (std::size_t i = 0; i < count; ++i) out.data[i] = static_cast<std::int64_t>(data[i]);
  return std::move(out.array);
}

}  // namespace tg::py
