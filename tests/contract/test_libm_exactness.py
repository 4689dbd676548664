"""Orientation and curvature are bit for bit what libm's atan2 and pow give (the batches that
evaluate them several at a time must never round differently), over adversarial and random
inputs, with every vector kernel the machine runs."""

import math
import os
import random
import struct
import subprocess
import sys

import pytest

import trackgeom._native as native
from trackgeom import Path2D

inf, nan = math.inf, math.nan
TINY = 5e-324
MIN_NORMAL = 2.2250738585072014e-308
HUGE = 1.7976931348623157e308


def bits(v):
    return struct.pack("<d", v)


def assert_same_floats(got, expected):
    bad = [
        (i, g, e)
        for i, (g, e) in enumerate(zip(got, expected))
        if not (bits(g) == bits(e) or (math.isnan(g) and math.isnan(e)))
    ]
    assert len(got) == len(expected) and not bad, bad[:5]


def adversarial_values():
    """Zeros of both signs, subnormals, the edges of the normal range and of the ranges where a
    batch hands over to libm (2^-450, 2^451 for atan2; squares near 2^-600 and 2^600 for pow),
    huge values, infinities and NaN."""
    magnitudes = [
        0.0,
        TINY,
        3 * TINY,
        1e-310,
        MIN_NORMAL,
        1e-300,
        2.0**-600,
        2.0**-451,
        2.0**-450,
        math.nextafter(2.0**-450, 1),
        2.0**-300,
        1e-30,
        1e-8,
        0.1,
        0.5,
        1.0,
        1.5,
        3.0,
        7.0,
        1e8,
        2.0**300,
        math.nextafter(2.0**451, 0),
        2.0**451,
        2.0**600,
        1e300,
        HUGE,
        inf,
    ]
    return [s * m for m in magnitudes for s in (1.0, -1.0)] + [nan]


def near_axes_and_diagonals():
    """Vectors just off the axes and the diagonals, where atan2 is near 0, +-pi/2, +-pi, +-pi/4
    and +-3pi/4, and at the ratios where the batch's table and error bounds change (r = k/256)."""
    out = []
    for scale in (1e-200, 1e-3, 1.0, 7.25e5, 5.4e6, 1e200):
        for k in range(-2, 3):
            eps = k * 2.0**-52
            for a, b in ((1.0, 1.0 + eps), (1.0 + eps, 1.0), (eps * 1e-9, 1.0), (1.0, eps * 1e-9)):
                for sy in (1.0, -1.0):
                    for sx in (1.0, -1.0):
                        out.append((sy * a * scale, sx * b * scale))
        for k in (1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 191, 192, 255, 256):
            # k/256 itself, and the ratios where round(256 r) changes, with a hair either side.
            hair, half = 2.0**-40, 0.5 / 256
            for tweak in (-hair, 0.0, hair, half, -half, half + hair, half - hair):
                r = k / 256 + tweak
                out += [
                    (r * scale, scale),
                    (scale, -r * scale),
                    (-r * scale, -scale),
                    (-scale, r * scale),
                ]
    return out


# Vectors whose angle lies within 0.02 ulp of a rounding boundary, where glibc's atan2 (2.35 to
# 2.40) returns the double on the far side (0.516 to 0.520 ulp from the angle): a batch that
# keeps these must reproduce that, so it has to leave them to libm.
LIBM_NOT_NEAREST = [
    (float.fromhex("0x1.4c49d5c87cafap-4"), float.fromhex("0x1.5a4c3e6d8a365p-1")),
    (float.fromhex("0x1.1387357ac3ee4p-4"), float.fromhex("0x1.9a16a2f2516ep-1")),
    (float.fromhex("0x1.1dd198f7122f1p-6"), float.fromhex("0x1.866542c13277p-3")),
    (float.fromhex("0x1.22c8f8e1113bap-3"), float.fromhex("0x1.311600ec0fe6ap+0")),
    (float.fromhex("0x1.cca22cd30fcccp-5"), float.fromhex("0x1.2106626666b8fp-1")),
    (float.fromhex("0x1.1d4f0c7590ef2p-3"), float.fromhex("0x1.3da5d6f6ee816p+0")),
    (float.fromhex("0x1.a7a5ec1baa555p-5"), float.fromhex("0x1.82165dceaa002p-1")),
    (float.fromhex("0x1.915b4d6c21721p-6"), float.fromhex("0x1.b35eb370df936p-3")),
    (float.fromhex("0x1.d8929ed1bb7dbp-6"), float.fromhex("0x1.632ccfc23ca1ep-2")),
    (float.fromhex("-0x1.848b47d9c030ap-3"), float.fromhex("0x1.f6eee6ced1e6bp+0")),
]


def test_orientation_of_single_segments_is_libm_atan2():
    pairs = (
        [(y, x) for y in adversarial_values() for x in adversarial_values()]
        + near_axes_and_diagonals()
        + [(sy * y, x) for y, x in LIBM_NOT_NEAREST for sy in (1, -1)]
    )
    got, expected = [], []
    for y, x in pairs:
        got.append(Path2D(points=[[0.0, 0.0], [x, y]]).orientation[0])
        expected.append(math.atan2(y - 0.0, x - 0.0))
    assert_same_floats(got, expected)


def random_paths(rng, n):
    """Long paths of several kinds: a random walk in UTM-sized coordinates with GPS noise and
    repeated fixes, points spread over 2^-500 to 2^500, steps along near-diagonals and near-axes,
    and an integer grid (exact differences, many powers of two)."""
    walk, x, y = [], 5.0e5, 5.4e6
    for _ in range(n):
        if rng.random() > 0.1:
            x += rng.gauss(0, 3)
            y += rng.gauss(0, 3)
        walk.append([x, y])
    spread = [
        [
            rng.gauss(0, 1) * 2.0 ** rng.uniform(-500, 500),
            rng.gauss(0, 1) * 2.0 ** rng.uniform(-500, 500),
        ]
        for _ in range(n)
    ]
    diagonal, x, y = [], 0.0, 0.0
    for _ in range(n):
        step = rng.gauss(0, 1)
        kind = rng.randrange(4)
        dx, dy = [
            (step, step * (1 + rng.gauss(0, 1e-12))),
            (step, -step),
            (step, step * 1e-17 * rng.random()),
            (step * 2.0 ** -rng.uniform(0, 60), step),
        ][kind]
        x, y = x + dx, y + dy
        diagonal.append([x, y])
    grid = [[float(rng.randrange(-4, 5)), float(rng.randrange(-4, 5))] for _ in range(n)]
    return {"walk": walk, "spread": spread, "diagonal": diagonal, "grid": grid}


def differences(v):
    m = len(v)
    if m == 1:
        return [0.0]
    if m == 0:
        return []
    return (
        [v[1] - v[0]]
        + [(v[i + 1] - v[i - 1]) * 0.5 for i in range(1, m - 1)]
        + [v[m - 1] - v[m - 2]]
    )


def pow_three_halves(q):
    """libm's pow(q, 1.5); Python raises where C overflows to infinity."""
    try:
        return math.pow(q, 1.5)
    except OverflowError:
        return inf


def ieee_divide(a, b):
    if b != 0.0:
        return a / b
    if math.isnan(a) or a == 0.0:
        return nan
    return math.copysign(inf, a) * math.copysign(1.0, b)


@pytest.fixture(scope="module")
def paths():
    # Not a multiple of the vector widths: the last group of every kernel is a partial one.
    return random_paths(random.Random(24), 30_003)


@pytest.mark.parametrize("kind", ["walk", "spread", "diagonal", "grid"])
def test_orientation_of_long_paths_is_libm_atan2(paths, kind):
    p = paths[kind]
    n = len(p)
    ends = [(0, 1)] + [(i - 1, i + 1) for i in range(1, n - 1)] + [(n - 2, n - 1)]
    expected = [math.atan2(p[b][1] - p[a][1], p[b][0] - p[a][0]) for a, b in ends]
    assert_same_floats(Path2D(points=p).orientation, expected)


@pytest.mark.parametrize("kind", ["walk", "spread", "diagonal", "grid"])
def test_curvature_of_long_paths_uses_libm_pow(paths, kind):
    x = [q[0] for q in paths[kind]]
    y = [q[1] for q in paths[kind]]
    x1, y1 = differences(x), differences(y)
    x2, y2 = differences(x1), differences(y1)
    expected = [
        ieee_divide(a * d - c * b, pow_three_halves(a * a + b * b))
        for a, b, c, d in zip(x1, y1, x2, y2)
    ]
    assert_same_floats(Path2D(x=x, y=y).curvature, expected)


def test_curvature_of_adversarial_gradients_uses_libm_pow():
    # Three-point paths (0, 0), (u, v), (2u, 2v + w): gradients u, v at the first point, of every
    # magnitude, so that q = u^2 + v^2 runs over zero, subnormals, both range edges and infinity.
    values = [v for v in adversarial_values() if math.isfinite(v)]
    for u in values:
        got, expected = [], []
        for v in values:
            x, y = [0.0, u, 2 * u], [0.0, v, 2 * v + 1.0]
            x1, y1 = differences(x), differences(y)
            x2, y2 = differences(x1), differences(y1)
            expected += [
                ieee_divide(a * d - c * b, pow_three_halves(a * a + b * b))
                for a, b, c, d in zip(x1, y1, x2, y2)
            ]
            got += Path2D(x=x, y=y).curvature
        assert_same_floats(got, expected)


# The kernels from the widest down; the processor decides which run, TRACKGEOM_SIMD (read when
# the module loads) limits them.
KERNELS = ["avx512", "avx2", "none"]


@pytest.mark.skipif("TRACKGEOM_SIMD" in os.environ, reason="runs the narrower kernels itself")
@pytest.mark.parametrize("kernel", KERNELS[1:])
def test_narrower_kernels_are_libm_exact_too(kernel, tmp_path):
    widest = native.simd_kernels()
    if KERNELS.index(kernel) <= KERNELS.index(widest):
        pytest.skip(f"{kernel} is no narrower than what this machine runs ({widest})")
    env = {**os.environ, "TRACKGEOM_SIMD": kernel}
    probe = [sys.executable, "-c", "import trackgeom._native as n; print(n.simd_kernels())"]
    chosen = subprocess.run(probe, env=env, cwd=tmp_path, capture_output=True, text=True)
    assert chosen.stdout.strip() == kernel, chosen.stderr[-2000:]
    pytest_args = ["-q", "-p", "no:cacheprovider", os.path.abspath(__file__)]
    run = subprocess.run(
        [sys.executable, "-m", "pytest", *pytest_args],
        env=env,
        cwd=tmp_path,
        capture_output=True,
        text=True,
    )
    assert run.returncode == 0, run.stdout[-4000:] + run.stderr[-2000:]
