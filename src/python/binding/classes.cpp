#include "python/binding/classes.hpp"

#include <deque>

#include "python/binding/functions.hpp"

namespace tg::py {

namespace {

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

}  // namespace

PyMethodDef& keep_method(const PyMethodDef& def) {
  static std::deque<PyMethodDef> storage;  // guarded by the interpreter lock
  return storage.emplace_back(def);
}

void add_function(PyObject* type, const PyMethodDef& def, bool is_static) {
  PyMethodDef& stored = keep_method(def);
  Ref function = Ref::check(PyCFunction_NewEx(&stored, nullptr, nullptr));
  Ref wrapped = Ref::check(is_static ? PyStaticMethod_New(function.get())
                                     : PyInstanceMethod_New(function.get()));
  if (PyObject_SetAttrString(type, def.ml_name, wrapped.get()) < 0) throw_error_already_set();
}

void add_functions(PyObject* module, const std::vector<PyMethodDef>& defs) {
  Ref module_name = Ref::check(PyObject_GetAttrString(module, "__name__"));
  for (const PyMethodDef& def : defs) {
    PyMethodDef& stored = keep_method(def);
    Ref function = Ref::check(PyCFunction_NewEx(&stored, module, module_name.get()));
    if (PyObject_SetAttrString(module, def.ml_name, function.get()) < 0) throw_error_already_set();
  }
}

PyObject* no_constructor(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* obj = reinterpret_cast<PyObject*>(type);
  PyErr_Format(PyExc_TypeError, "No constructor defined for %s",
               obj && PyType_Check(obj) ? type->tp_name : "this class");
  return nullptr;
}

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
  Ref module = Ref::check(PyUnicode_FromString(parts.module));
  if (PyObject_SetAttrString(type.get(), "__module__", module.get()) < 0) throw_error_already_set();
  for (const PyMethodDef& def : parts.methods) add_function(type.get(), def, false);
  for (const PyMethodDef& def : parts.static_methods) add_function(type.get(), def, true);
  host::match_cpython_class(type.get(), getset_defs, parts.doc);
  return type;
}

}  // namespace tg::py
