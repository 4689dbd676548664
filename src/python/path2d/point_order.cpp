// Path2D methods: point order corruption detection and repair.
#include "python/path2d/record.hpp"

namespace tg::py {

namespace {

// The documentation texts are public and kept word for word on purpose: they say "sharper
// than", while the test is inclusive (a turn of exactly sus_angle counts).
constexpr char detect_corrupted_point_order_doc[] =
    "detect_corrupted_point_order($self, sus_angle=2.8)\n--\n\n"
    "detect_corrupted_point_order(sus_angle=2.8)\n"
    "\n"
    "Returns the list of all indices where the path turns sharper than sus_angle.\n"
    "\n"
    ":param sus_angle: Every turn sharper than this angle is suspicious.\n"
    "\n"
    ":type sus_angle: float\n"
    "\n"
    ":returns: Indices of suspicious points\n"
    ":rtype: list[int]";

Ref detect_corrupted_point_order(const tg::Path2D& path,
                                 const Args<detect_corrupted_point_order_doc>& args) {
  const double sus_angle = args.get<"sus_angle">(as_float);
  const std::vector<std::size_t> found = path.detect_corrupted_point_order(sus_angle);
  return to_list(std::span(found));
}

constexpr char repair_corrupted_point_order_doc[] =
    "repair_corrupted_point_order($self, sus_angle=2.8)\n--\n\n"
    "repair_corrupted_point_order(sus_angle=2.8)\n"
    "\n"
    "Repairs corrupted point order by removing points that progress in the wrong direction.\n"
    "\n"
    ":param sus_angle: Every turn sharper than this angle is suspicious.\n"
    "\n"
    ":type sus_angle: float\n"
    "\n"
    ":returns: Repaired path\n"
    ":rtype: Path2D";

Ref repair_corrupted_point_order(const tg::Path2D& path,
                                 const Args<repair_corrupted_point_order_doc>& args) {
  const double sus_angle = args.get<"sus_angle">(as_float);
  return to_python(path.repair_corrupted_point_order(sus_angle));
}

}  // namespace

std::vector<PyMethodDef> path2d_point_order_methods() {
  return {method_def<tg::Path2D, &detect_corrupted_point_order>(),
          method_def<tg::Path2D, &repair_corrupted_point_order>()};
}

}  // namespace tg::py
