// InterpolationMethod, ElasticBandMethod (enum_classes.hpp makes them) and ResamplingMethod with
// its static methods and variant classes.
#include "python/path2d/selectors.hpp"

#include <array>
#include <string>

namespace tg::py {

namespace {

// ---- ResamplingMethod ---------------------------------------------------------------------------

PyObject* resampling_richcompare(PyObject* self, PyObject* other, int op) {
  // Only == and != are supported. Any other operator, or an `other` that is not a
  // ResamplingMethod, returns NotImplemented, so Python tries the reflected comparison or falls
  // back to its default behaviour.
  return slot([&] {
    if ((op != Py_EQ && op != Py_NE) || !is_instance<tg::ResamplingMethod>(other))
      return Ref::borrow(Py_NotImplemented);
    // Uses std::variant equality, which first compares the active alternative and then its fields.
    // For example, ByNumberPoints{10} equals ByNumberPoints{10}, but never equals any
    // BySamplingDistance value.
    const bool equal =
        receiver<tg::ResamplingMethod>(self).value == as_object<tg::ResamplingMethod>(other).value;
    // != is the negation of the same equality result, so the two operators always agree.
    return to_bool(op == Py_EQ ? equal : !equal);
  });
}

// The documentation texts of both static methods are public and kept word for word on purpose
// ("will differ from sampling distance" included).
constexpr char by_number_points_doc[] =
    "by_number_points(number_points)\n--\n\n"
    "by_number_points(number_points)\n"
    "\n"
    "The path will be equidistantly resampled using the given number of points.\n"
    "\n"
    ":param number_points: Number of points\n"
    "\n"
    ":type number_points: int\n"
    "\n"
    ":returns: The resampling method\n"
    ":rtype: ResamplingMethod";

// Builds the ByNumberPoints alternative and wraps it in the ByNumberPoints variant class rather
// than the base, so the result has the number_points getter and matches that class in a match
// statement.
Ref by_number_points(const Args<by_number_points_doc>& args) {
  const tg::ResamplingMethod value = tg::ByNumberPoints{args.get<"number_points">(as_unsigned)};
  return new_object(value, ClassInfo<tg::ByNumberPoints>::type);
}

constexpr char by_sampling_distance_doc[] =
    "by_sampling_distance(sampling_distance, drop_last=True)\n--\n\n"
    "by_sampling_distance(sampling_distance, drop_last=True)\n"
    "\n"
    "The path will be resampled using the given sampling_distance.\n"
    "The distance between the last and second last point will differ from sampling distance.\n"
    "Setting drop_last=True will omit the last point.\n"
    "\n"
    ":param sampling_distance: Sampling distance\n"
    ":param drop_last: Omits the last point when true.\n"
    "\n"
    ":type sampling_distance: float\n"
    ":type drop_last: bool\n"
    "\n"
    ":returns: The resampling method\n"
    ":rtype: ResamplingMethod";

// drop_last falls back to the True default from the text signature when it is absent.
Ref by_sampling_distance(const Args<by_sampling_distance_doc>& args) {
  const double distance = args.get<"sampling_distance">(as_float);
  const bool drop_last = args.get<"drop_last">(as_bool);
  const tg::ResamplingMethod value = tg::BySamplingDistance{distance, drop_last};
  return new_object(value, ClassInfo<tg::BySamplingDistance>::type);
}

// The variant classes' documentation (a text signature and an empty docstring) is public.
constexpr char number_points_doc[] = "ResamplingMethod_ByNumberPoints(number_points)\n--\n\n";
// This signature makes drop_last required. The static by_sampling_distance instead defaults it to
// True.
constexpr char sampling_distance_doc[] =
    "ResamplingMethod_BySamplingDistance(sampling_distance, drop_last)\n--\n\n";

// The constructors build the object with the `type` handed to tp_new, so a Python subclass of a
// variant class gets instances of its own type.
Ref new_by_number_points(PyTypeObject* type, const Args<number_points_doc>& args) {
  return new_object(
      tg::ResamplingMethod(tg::ByNumberPoints{args.get<"number_points">(as_unsigned)}), type);
}

Ref new_by_sampling_distance(PyTypeObject* type, const Args<sampling_distance_doc>& args) {
  const double distance = args.get<"sampling_distance">(as_float);
  const bool drop_last = args.get<"drop_last">(as_bool);
  return new_object(tg::ResamplingMethod(tg::BySamplingDistance{distance, drop_last}), type);
}

// The getters receive the whole variant. If the object holds a different alternative, this fails
// with missing_value_message instead of reading the wrong fields.
template <class Variant>
const Variant& variant_of(const tg::ResamplingMethod& value) {
  const Variant* v = std::get_if<Variant>(&value);
  if (!v) tg::fail(tg::missing_value_message);
  return *v;
}

// Turned into the variant class's attributes by getset_of when resampling_method_type creates the
// class.
const std::vector<Getter<tg::ByNumberPoints>> number_points_getters = {
    {"number_points",
     [](const tg::ResamplingMethod& v) {
       return to_int(variant_of<tg::ByNumberPoints>(v).number_points);
     }},
};

// Two read-only attributes, in the same order as the constructor parameters and __match_args__.
const std::vector<Getter<tg::BySamplingDistance>> sampling_distance_getters = {
    {"sampling_distance",
     [](const tg::ResamplingMethod& v) {
       return to_float(variant_of<tg::BySamplingDistance>(v).sampling_distance);
     }},
    {"drop_last",
     [](const tg::ResamplingMethod& v) {
       return to_bool(variant_of<tg::BySamplingDistance>(v).drop_last);
     }},
};

// A variant class, made by constructor `New`; its __match_args__ are the constructor's parameters.
template <class Variant, auto New>
PyObject* create_variant(PyObject* base, std::vector<PyGetSetDef> getset) {
  // Both the class docstring and __match_args__ below are read from this one compile-time text, so
  // they cannot drift apart.
  constexpr const char* doc = constructor_doc<New>();
  // Uses the same basicsize and dealloc as the base, so instances share the base's layout and its
  // richcompare can read their value. The constructor slot comes from New.
  Ref type = create_type({
      .name = ClassInfo<Variant>::name,
      .doc = doc,
      .basicsize = sizeof(Object<tg::ResamplingMethod>),
      .slots = {{Py_tp_new, constructor_slot<Variant, New>()},
                {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<tg::ResamplingMethod>)}},
      .getset = std::move(getset),
      .base = base,
  });
  // For sampling_distance_doc, count is 2 and params are "sampling_distance" and "drop_last". That
  // gives __match_args__ = ("sampling_distance", "drop_last"), so `case
  // ResamplingMethod.BySamplingDistance(d, drop)` binds positionally.
  constexpr TextSignature text = read_text_signature(doc);
  Ref names = Ref::check(PyTuple_New(static_cast<Py_ssize_t>(text.count)));
  for (std::size_t i = 0; i < text.count; ++i) {
    const std::string_view name = text.params[i];
    // PyTuple_SET_ITEM steals the reference, so release() hands the string's ownership to the
    // tuple.
    PyTuple_SET_ITEM(
        names.get(), static_cast<Py_ssize_t>(i),
        Ref::check(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())))
            .release());
  }
  if (PyObject_SetAttrString(type.get(), "__match_args__", names.get()) < 0)
    throw_error_already_set();
  // The released reference keeps the type alive for the process. The static methods read this
  // pointer to pick the class of the objects they create, and the returned pointer is borrowed.
  ClassInfo<Variant>::type = reinterpret_cast<PyTypeObject*>(type.release());
  return reinterpret_cast<PyObject*>(ClassInfo<Variant>::type);
}

}  // namespace

// Member names come from EnumMembers in selectors.hpp, in value order.
PyObject* interpolation_method_type() { return create_enum<tg::InterpolationMethod>(); }
PyObject* elastic_band_method_type() { return create_enum<tg::ElasticBandMethod>(); }

// Builds the class on the first call and returns the cached type afterwards. The base refuses
// direct construction (no_constructor) and is left non-final so the two variant classes can derive
// from it.
PyObject* resampling_method_type() {
  if (!ClassInfo<tg::ResamplingMethod>::type) {
    Ref base = create_type({
        .name = ClassInfo<tg::ResamplingMethod>::name,
        .basicsize = sizeof(Object<tg::ResamplingMethod>),
        .slots = {{Py_tp_new, reinterpret_cast<void*>(&no_constructor)},
                  {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<tg::ResamplingMethod>)},
                  {Py_tp_richcompare, reinterpret_cast<void*>(&resampling_richcompare)}},
        .static_methods = {method_def<tg::ResamplingMethod, &by_number_points>(),
                           method_def<tg::ResamplingMethod, &by_sampling_distance>()},
        .final = false,
    });
    // The variants are created from the unpublished base and then attached to it as attributes,
    // making them reachable as ResamplingMethod.ByNumberPoints and
    // ResamplingMethod.BySamplingDistance.
    PyObject* by_number = create_variant<tg::ByNumberPoints, &new_by_number_points>(
        base.get(), getset_of(number_points_getters));
    PyObject* by_distance = create_variant<tg::BySamplingDistance, &new_by_sampling_distance>(
        base.get(), getset_of(sampling_distance_getters));
    if (PyObject_SetAttrString(base.get(), "ByNumberPoints", by_number) < 0 ||
        PyObject_SetAttrString(base.get(), "BySamplingDistance", by_distance) < 0)
      throw_error_already_set();
    // The base is published only after both variants are attached. If an earlier step throws, the
    // Ref drops the base and ClassInfo stays null.
    ClassInfo<tg::ResamplingMethod>::type = reinterpret_cast<PyTypeObject*>(base.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<tg::ResamplingMethod>::type);
}

}  // namespace tg::py
