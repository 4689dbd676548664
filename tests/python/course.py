"""A course of straights, arcs and clothoids with its exact curvature, for the curvature tests."""

import numpy as np

# (length in m, curvature at the start, at the end): constant for straights and arcs, a linear
# ramp for clothoids.
SECTIONS = [
    (50, 0, 0),
    (30, 0, 0.05),
    (60, 0.05, 0.05),
    (30, 0.05, 0),
    (40, 0, 0),
    (20, 0, -0.1),
    (40, -0.1, -0.1),
    (20, -0.1, 0),
    (60, 0, 0),
    (25, 0, 0.08),
    (50, 0.08, 0.08),
    (25, 0.08, 0),
    (50, 0, 0),
]


def fine_course(step=0.01):
    """Path length, x, y and curvature every `step` metres, integrated from the curvature."""
    kappa = np.concatenate(
        [
            np.linspace(k0, k1, int(round(length / step)), endpoint=False)
            for length, k0, k1 in SECTIONS
        ]
    )
    s = np.arange(len(kappa)) * step
    heading = np.concatenate([[0.0], np.cumsum((kappa[1:] + kappa[:-1]) / 2 * step)])
    x = np.concatenate([[0.0], np.cumsum((np.cos(heading[1:]) + np.cos(heading[:-1])) / 2 * step)])
    y = np.concatenate([[0.0], np.cumsum((np.sin(heading[1:]) + np.sin(heading[:-1])) / 2 * step)])
    return s, x, y, kappa


def sample(rng, spacing=None, noise=0.1):
    """Fixes along the course with Gaussian noise: evenly every `spacing` metres, or (None) every
    0.5 to 1.5 m at random. Returns the noisy points (n, 2) and the true curvature there."""
    s, x, y, kappa = fine_course()
    if spacing is None:
        at = np.concatenate([[0.0], np.cumsum(rng.uniform(0.5, 1.5, size=int(s[-1] / 0.5)))])
    else:
        at = np.arange(0.0, s[-1], spacing)
    at = at[at < s[-1]]
    points = np.c_[np.interp(at, s, x), np.interp(at, s, y)] + rng.normal(0.0, noise, (len(at), 2))
    return points, np.interp(at, s, kappa)


def savitzky_golay_curvature(points, window, order):
    """Curvature from Savitzky-Golay derivatives over the point index (what SciPy's savgol_filter
    computes with mode='interp'), written with NumPy so that it runs where SciPy does not."""
    half = window // 2
    offsets = np.arange(-half, half + 1, dtype=float)
    fit = np.linalg.pinv(np.vander(offsets, order + 1, increasing=True))  # rows: coefficients
    x, y = points[:, 0], points[:, 1]

    def derivative(v, d):
        coefficients = fit[d] * (1.0 if d < 2 else 2.0)
        out = np.convolve(v, coefficients[::-1], mode="same")
        # The ends: the polynomial fitted to the first and last window, evaluated there.
        for end, rows in (
            (slice(0, half), np.arange(half)),
            (slice(-half, None), np.arange(window - half, window)),
        ):
            chunk = v[:window] if end.start == 0 else v[-window:]
            c = fit @ chunk
            u = offsets[rows]
            if d == 1:
                out[end] = c[1] + 2 * c[2] * u + (3 * c[3] * u**2 if order >= 3 else 0)
            else:
                out[end] = 2 * c[2] + (6 * c[3] * u if order >= 3 else 0)
        return out

    x1, x2, y1, y2 = derivative(x, 1), derivative(x, 2), derivative(y, 1), derivative(y, 2)
    return (x1 * y2 - y1 * x2) / (x1 * x1 + y1 * y1) ** 1.5
