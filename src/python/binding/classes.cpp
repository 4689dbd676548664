#include "python/binding/classes.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <string_view>

namespace tg::py {

namespace {

// Method tables handed to the interpreter must live as long as the process.
std::deque<PyMethodDef>& method_storage() {
  static std::deque<PyMethodDef> storage;
  return storage;
}

// Classes that may not be subclassed say so also where the interpreter ignores the missing
// Py_TPFLAGS_BASETYPE flag: __init_subclass__ runs when a subclass is being created.
PyObject* refuse_subclass(PyObject* cls, PyObject*, PyObject*) {
  PyTypeObject* base = PyType_Check(cls) ? reinterpret_cast<PyTypeObject*>(cls)->tp_base : nullptr;
  PyErr_Format(PyExc_TypeError, "type '%s' is not an acceptable base type",
               base ? base->tp_name : "?");
  return nullptr;
}

PyMethodDef final_methods[] = {
    {"__init_subclass__",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_subclass)),
     METH_VARARGS | METH_KEYWORDS | METH_CLASS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Instances have no attribute dictionary: assigning anything but an existing attribute of the
// class is refused (also where the interpreter would otherwise give instances a dictionary).
// The name is whatever the caller passed to __setattr__ / __delattr__: anything but a str is
// refused before it is looked up or formatted. Changing an object's class is refused too (the
// native value belongs to the class that built it).
int setattr_known_only(PyObject* self, PyObject* name, PyObject* value) {
  if (!PyUnicode_Check(name)) {
    PyErr_Format(PyExc_TypeError, "attribute name must be string, not '%.200s'",
                 Py_TYPE(name)->tp_name);
    return -1;
  }
  if (PyUnicode_CompareWithASCIIString(name, "__class__") == 0) {
    PyErr_Format(PyExc_TypeError, "__class__ assignment is not supported for '%s' objects",
                 Py_TYPE(self)->tp_name);
    return -1;
  }
  const int known = PyObject_HasAttr(reinterpret_cast<PyObject*>(Py_TYPE(self)), name);
  if (known) return PyObject_GenericSetAttr(self, name, value);
  PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%U'", Py_TYPE(self)->tp_name,
               name);
  return -1;
}

void add_function(PyObject* type, const PyMethodDef& def, bool is_static) {
  PyMethodDef& stored = method_storage().emplace_back(def);
  Ref function = Ref::check(PyCFunction_NewEx(&stored, nullptr, nullptr));
  Ref wrapped = Ref::check(is_static ? PyStaticMethod_New(function.get())
                                     : PyInstanceMethod_New(function.get()));
  if (PyObject_SetAttrString(type, def.ml_name, wrapped.get()) < 0) throw_error_already_set();
}

#ifdef PYPY_VERSION
// PyPy's C-API layer drops the docstring of a getset descriptor (its __doc__ reads None). There
// each property becomes a read-only `property` with the same docstring, whose getter is a builtin
// function calling the same C getter; it replaces the descriptor in place, keeping the order of
// the class's members.
PyObject* call_getter(PyObject* capsule, PyObject* obj) {
  auto* def = static_cast<PyGetSetDef*>(PyCapsule_GetPointer(capsule, nullptr));
  return def ? def->get(obj, def->closure) : nullptr;
}

void install_documented_properties(PyObject* type, std::vector<PyGetSetDef>& getset) {
  for (PyGetSetDef& def : getset) {
    if (!def.name) break;
    PyMethodDef& stored = method_storage().emplace_back(PyMethodDef{
        def.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call_getter)), METH_O,
        nullptr});
    Ref capsule = Ref::check(PyCapsule_New(&def, nullptr, nullptr));
    Ref getter = Ref::check(PyCFunction_NewEx(&stored, capsule.get(), nullptr));
    Ref doc = Ref::check(PyUnicode_FromString(def.doc ? def.doc : ""));
    Ref property = Ref::check(
        PyObject_CallFunctionObjArgs(reinterpret_cast<PyObject*>(&PyProperty_Type), getter.get(),
                                     Py_None, Py_None, doc.get(), nullptr));
    if (PyObject_SetAttrString(type, def.name, property.get()) < 0) throw_error_already_set();
  }
}

// Instances cannot be pickled or copied. CPython refuses by itself ("cannot pickle 'Path2D'
// object"); PyPy's default reduction would instead produce a payload without the native value
// (an empty path on loading, or no load at all), so the same refusal is installed here.
// Reducers registered with copyreg (trackgeom.pickling) are consulted before these methods.
PyObject* refuse_pickle(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
  PyObject* self = nargs > 0 ? args[0] : nullptr;
  PyErr_Format(PyExc_TypeError, "cannot pickle '%s' object", self ? Py_TYPE(self)->tp_name : "?");
  return nullptr;
}

const PyMethodDef refuse_pickle_defs[] = {
    {"__reduce_ex__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_pickle)),
     METH_FASTCALL, nullptr},
    {"__reduce__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&refuse_pickle)),
     METH_FASTCALL, nullptr},
};
#endif

}  // namespace

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* obj = reinterpret_cast<PyObject*>(type);
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s",
               obj && PyType_Check(obj) ? type->tp_name : "this class");
  return nullptr;
}

#ifdef PYPY_VERSION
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
  if (native_live - native_low < native_budget()) {
    if (native_largest < large_object) return;
    if (std::chrono::steady_clock::now() - last_collection_end < spacing * last_collection_took)
      return;
  }
  // The package's helper collects and then runs a few steps of Python code, which lets the
  // interpreter release the extension objects found dead at once (called from C, a collection
  // leaves that for later); plain gc.collect if the helper cannot be had.
  static PyObject* collect = nullptr;
  if (!collect) {
    Ref helper = Ref::steal(PyImport_ImportModule("trackgeom._pypy_convert"));
    collect = helper ? PyObject_GetAttrString(helper.get(), "collect") : nullptr;
    if (!collect) {
      if (!PyErr_ExceptionMatches(PyExc_Exception)) throw_error_already_set();
      PyErr_Clear();
      Ref gc = Ref::check(PyImport_ImportModule("gc"));
      collect = Ref::check(PyObject_GetAttrString(gc.get(), "collect")).release();
    }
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

Ref create_type(TypeParts parts) {
  static std::deque<std::vector<PyGetSetDef>> getset_storage;
  std::vector<PyType_Slot> slots = std::move(parts.slots);
  if (parts.doc) slots.push_back({Py_tp_doc, const_cast<char*>(parts.doc)});
  std::vector<PyGetSetDef>* getset_defs = nullptr;
  if (!parts.getset.empty()) {
    std::vector<PyGetSetDef>& getset = getset_storage.emplace_back(std::move(parts.getset));
    getset_defs = &getset;
    getset.push_back({nullptr, nullptr, nullptr, nullptr, nullptr});
    slots.push_back({Py_tp_getset, getset.data()});
  }
  if (parts.final) slots.push_back({Py_tp_methods, final_methods});
  slots.push_back({Py_tp_setattro, reinterpret_cast<void*>(&setattr_known_only)});
  slots.push_back({0, nullptr});

  unsigned int flags = parts.flags;
  if (!parts.final) flags |= Py_TPFLAGS_BASETYPE;
  PyType_Spec type_spec{parts.name, static_cast<int>(parts.basicsize), 0, flags, slots.data()};

  Ref bases;
  if (parts.base) bases = Ref::check(PyTuple_Pack(1, parts.base));
  Ref type = Ref::check(PyType_FromSpecWithBases(&type_spec, bases.get()));
  // The same __module__ on every interpreter (the type names themselves are bare).
  Ref module = Ref::check(PyUnicode_FromString("trackgeom"));
  if (PyObject_SetAttrString(type.get(), "__module__", module.get()) < 0) throw_error_already_set();
#ifdef PYPY_VERSION
  if (getset_defs) install_documented_properties(type.get(), *getset_defs);
  // A class documented by its signature alone has the docstring "" on CPython; PyPy's C-API
  // layer reads it as None.
  if (parts.doc && std::string_view(parts.doc).ends_with("\n--\n\n")) {
    Ref empty = Ref::check(PyUnicode_FromString(""));
    if (PyObject_SetAttrString(type.get(), "__doc__", empty.get()) < 0) throw_error_already_set();
  }
#else
  (void)getset_defs;
#endif
  for (const PyMethodDef& def : parts.methods) add_function(type.get(), def, false);
  for (const PyMethodDef& def : parts.static_methods) add_function(type.get(), def, true);
#ifdef PYPY_VERSION
  for (const PyMethodDef& def : refuse_pickle_defs) add_function(type.get(), def, false);
#endif
  return type;
}

}  // namespace tg::py
