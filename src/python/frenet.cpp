// trackgeom.frenet: the native frame (class FrenetIndex), which the public FrenetFrame of
// trackgeom/frenet.py wraps. The frame is built once by the constructor and never changed:
// every method reads it only.
#include <cmath>
#include <span>

#include "frenet/frame.hpp"
#include "python/binding/numpy.hpp"
#include "python/binding/text.hpp"
#include "python/native_module.hpp"
#include "python/path2d/record.hpp"

namespace tg::py {

template <>
struct ClassInfo<tg::frenet::Frame> {
  static constexpr const char* name = "FrenetIndex";
  using Value = tg::frenet::Frame;
  static inline PyTypeObject* type = nullptr;
};

template <>
struct NativeSize<tg::frenet::Frame> {
  static std::size_t of(const tg::frenet::Frame& f) { return f.heap_bytes(); }
};

namespace {

using tg::frenet::Frame;

// `args.get<Name>(convert)`, with a ValueError of the conversion (a point of three numbers)
// naming the argument as a TypeError does.
template <ParamName Name, const auto& Doc, class Convert>
auto get_named(const Args<Doc>& args, Convert&& convert) {
  try {
    return args.template get<Name>(convert);
  } catch (const PyErrorAlreadySet&) {
    prefix_error(PyExc_ValueError, Name.text);
    throw;
  }
}

std::string text(double v) {
  std::string out;
  append_float(out, v);
  return out;
}

[[noreturn]] void refuse(const char* name, const std::string& message) {
  raise(PyExc_ValueError, std::string("argument '") + name + "': " + message);
}

// A path: a Path2D (its points are copied) or an (n, 2) array-like of points.
Points path_points(PyObject* obj) {
  if (is_instance<tg::Path2D>(obj)) {
    Object<tg::Path2D>& path = as_object<tg::Path2D>(obj);
    SharedBorrow borrow(path.borrow);
    const Points& points = path.value.points;
    Points copy = uninitialized<Point>(points.size());
    std::copy(points.begin(), points.end(), copy.begin());
    return copy;
  }
  return from_points(obj);
}
constexpr auto as_path = [](PyObject* o) { return path_points(o); };

// A distance limit: a number >= 0, infinity included.
double limit(double value, const char* name) {
  if (!(value >= 0.0)) refuse(name, "must be >= 0 (got " + text(value) + ")");
  return value;
}

// The five columns of located points, as a tuple of new arrays (s, d, distance, segment, foot).
template <class Work>
Ref located(std::size_t n, Work&& work) {
  auto s = new_float64_array({n});
  auto d = new_float64_array({n});
  auto distance = new_float64_array({n});
  auto segment = new_int64_array({n});
  auto foot = new_float64_array({n, 2});
  work(tg::frenet::LocationColumns{
      .s = {s.data, n},
      .d = {d.data, n},
      .distance = {distance.data, n},
      .segment = {segment.data, n},
      .foot = {reinterpret_cast<Point*>(foot.data), n},
  });
  return to_tuple(std::move(s.array), std::move(d.array), std::move(distance.array),
                  std::move(segment.array), std::move(foot.array));
}

[[noreturn]] void refuse_station(const Frame& frame, std::span<const double> s, std::size_t i) {
  const std::string where = "station " + text(s[i]) + " at index " + std::to_string(i);
  if (frame.closed()) refuse("s", where + " is not finite");
  refuse("s",
         where + " is outside [0, length] of the open path (length " + text(frame.length()) + ")");
}

constexpr char class_doc[] =
    "FrenetIndex(path, closed)\n--\n\n"
    "The native frame of trackgeom.frenet.FrenetFrame: the path's points, their stations and "
    "the segment trees (private: use trackgeom.frenet).";

Ref frenet_new(PyTypeObject* type, const Args<class_doc>& args) {
  Points points = get_named<"path">(args, as_path);
  const bool closed = args.get<"closed">(as_bool);
  auto frame = Frame::build(std::move(points), closed);
  if (auto* message = std::get_if<std::string>(&frame)) refuse("path", *message);
  return new_object(std::move(std::get<Frame>(frame)), type);
}

constexpr char locate_doc[] =
    "locate($self, points, max_distance)\n--\n\n"
    "The nearest point of the path to each point: (s, d, distance, segment, foot).";

Ref locate(const Frame& frame, const Args<locate_doc>& args) {
  const Points points = get_named<"points">(args, as_points);
  const double max_distance = limit(args.get<"max_distance">(as_float), "max_distance");
  return located(points.size(), [&](const auto& out) { frame.locate(points, max_distance, out); });
}

constexpr char track_doc[] =
    "track($self, points, max_jump, max_distance)\n--\n\n"
    "Locates a time-ordered trace, each point near the previous one's station: "
    "(s, d, distance, segment, foot).";

Ref track(const Frame& frame, const Args<track_doc>& args) {
  const Points points = get_named<"points">(args, as_points);
  const double max_jump = limit(args.get<"max_jump">(as_float), "max_jump");
  const double max_distance = limit(args.get<"max_distance">(as_float), "max_distance");
  return located(points.size(),
                 [&](const auto& out) { frame.track(points, max_jump, max_distance, out); });
}

constexpr char to_cartesian_doc[] =
    "to_cartesian($self, s, d)\n--\n\n"
    "The points at stations s and lateral offsets d, as an array of shape (n, 2).";

Ref to_cartesian(const Frame& frame, const Args<to_cartesian_doc>& args) {
  const InPlace<double> s_in = get_named<"s">(args, as_values_in_place);
  const InPlace<double> d_in = get_named<"d">(args, as_values_in_place);
  const std::span<const double> s = s_in.get();
  const std::span<const double> d = d_in.get();
  if (d.size() != s.size()) {
    refuse("d", "has " + std::to_string(d.size()) + " offsets for " + std::to_string(s.size()) +
                    " stations");
  }
  const std::size_t n = s.size();
  auto out = new_float64_array({n, 2});
  if (auto refused = frame.to_cartesian(s, d, {reinterpret_cast<Point*>(out.data), n}))
    refuse_station(frame, s, *refused);
  return std::move(out.array);
}

constexpr char values_at_doc[] =
    "values_at($self, s, values)\n--\n\n"
    "The values given per path point, interpolated linearly at stations s.";

Ref values_at(const Frame& frame, const Args<values_at_doc>& args) {
  const InPlace<double> s_in = get_named<"s">(args, as_values_in_place);
  const InPlace<double> values_in = get_named<"values">(args, as_values_in_place);
  const std::span<const double> s = s_in.get();
  const std::span<const double> values = values_in.get();
  if (values.size() != frame.point_count()) {
    refuse("values", "has " + std::to_string(values.size()) + " values for a path of " +
                         std::to_string(frame.point_count()) + " points");
  }
  auto out = new_float64_array({s.size()});
  if (auto refused = frame.values_at(s, values, {out.data, s.size()}))
    refuse_station(frame, s, *refused);
  return std::move(out.array);
}

const std::vector<Getter<Frame>> getters = {
    {"length", [](const Frame& f) { return to_float(f.length()); }},
    {"closed", [](const Frame& f) { return to_bool(f.closed()); }},
    {"point_count", [](const Frame& f) { return to_int(f.point_count()); }},
    {"native_bytes", [](const Frame& f) { return to_int(f.heap_bytes()); }},
};

}  // namespace

PyObject* frenet_index_type() {
  if (!ClassInfo<Frame>::type) {
    Ref type = create_type({
        .name = ClassInfo<Frame>::name,
        .module = native_module_name,
        .doc = class_doc,
        .basicsize = sizeof(Object<Frame>),
        .slots = {{Py_tp_new, constructor_slot<Frame, &frenet_new>()},
                  {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc<Frame>)}},
        .getset = getset_of(getters),
        .methods = {method_def<Frame, &locate>(), method_def<Frame, &track>(),
                    method_def<Frame, &to_cartesian>(), method_def<Frame, &values_at>()},
    });
    ClassInfo<Frame>::type = reinterpret_cast<PyTypeObject*>(type.release());
  }
  return reinterpret_cast<PyObject*>(ClassInfo<Frame>::type);
}

}  // namespace tg::py
