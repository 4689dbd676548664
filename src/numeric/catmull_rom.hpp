// The Catmull-Rom segment over non-uniform keys, shared by the open and the cyclic samplers.
#pragma once

namespace tg {

// The cubic Hermite basis at u in [0, 1].
struct Hermite {
  double h00, h10, h01, h11;
  explicit Hermite(double u) {
    const double u2 = u * u;
    const double u3 = u2 * u;
    h00 = 2.0 * u3 - 3.0 * u2 + 1.0;
    h10 = u3 - 2.0 * u2 + u;
    h01 = 3.0 * u2 - 2.0 * u3;
    h11 = u3 - u2;
  }
};

inline double linear_value(double u, double v0, double v1) { return u * v1 + (1.0 - u) * v0; }

// Catmull-Rom on the segment [t0, t1]: tangents are the chords between the neighbouring keys,
// scaled by the segment length.
inline double catmull_rom_value(const Hermite& h, double tp, double t0, double t1, double t2,
                                double vp, double v0, double v1, double v2) {
  const double m0 = (t1 - t0) * (v1 - vp) / (t1 - tp);
  const double m1 = (t1 - t0) * (v2 - v0) / (t2 - t0);
  return h.h00 * v0 + h.h10 * m0 + h.h01 * v1 + h.h11 * m1;
}

}  // namespace tg
