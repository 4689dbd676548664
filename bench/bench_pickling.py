"""Cost of pickling a path (trackgeom.pickling) against copying and pickling its arrays.

For a 200-point and a 10^6-point path with one associated value sequence, per round trip
(dumps + loads, highest protocol):
  - copying the arrays: x, y and the values copied with NumPy (the floor: the data moves once);
  - pickling the arrays: the three NumPy arrays pickled and loaded (what the data alone costs);
  - by hand: reading the arrays from the path, pickling them and building the path again, as a
    user without trackgeom.pickling would write it;
  - Path2D pickle: the path itself, through the registered reducer;
  - copy.deepcopy of the path (through the same reducer).

Times are CPU time of this process (best of N), so that other work on the machine does not count.
"""

import copy
import pickle
import time

import numpy as np
from common import best_of, header, row

import trackgeom.pickling  # noqa: F401
from trackgeom import Path2D


def make_path(n):
    t = np.linspace(0.0, 100.0, n)
    path = Path2D(points=np.stack([t, np.sin(t)], axis=1))
    path.add_associated_values(np.cos(t))
    return path


def by_hand(path):
    payload = pickle.dumps(
        (path.x_np, path.y_np, path.associated_value_np(0)), pickle.HIGHEST_PROTOCOL
    )
    x, y, values = pickle.loads(payload)
    rebuilt = Path2D(x=x, y=y)
    rebuilt.add_associated_values(values)
    return rebuilt


def main():
    header("pickling a Path2D (round trip: dumps + loads; CPU time)")
    for n, repeat, number in ((200, 7, 2000), (1_000_000, 5, 3)):
        path = make_path(n)
        arrays = (path.x_np, path.y_np, path.associated_value_np(0))
        size = len(pickle.dumps(path, pickle.HIGHEST_PROTOCOL))
        print(f"  {n} points, one associated value sequence; pickle of the path: {size} bytes")
        cases = [
            ("copying the arrays", lambda a=arrays: [v.copy() for v in a]),
            (
                "pickling the arrays",
                lambda a=arrays: pickle.loads(pickle.dumps(a, pickle.HIGHEST_PROTOCOL)),
            ),
            ("by hand: arrays out, pickled, path rebuilt", lambda p=path: by_hand(p)),
            (
                "Path2D pickle",
                lambda p=path: pickle.loads(pickle.dumps(p, pickle.HIGHEST_PROTOCOL)),
            ),
            ("copy.deepcopy(path)", lambda p=path: copy.deepcopy(p)),
        ]
        floor = None
        for label, fn in cases:
            seconds = best_of(fn, repeat, number, clock=time.process_time)
            row(label, seconds, floor)
            floor = floor or seconds


if __name__ == "__main__":
    main()
