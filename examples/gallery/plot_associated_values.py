"""Associated values
=================

Per-point values that travel with the path. A speed profile is attached to a coarse path. Resampling
interpolates it at the new points and sub_path cuts it (interpolating at the cut points); both keep
the handle. Elastic band and Chaikin smoothing build their result from points only and carry no
values.

    python plot_associated_values.py [picture.png]
"""

import sys

import matplotlib.pyplot as plt

from trackgeom import InterpolationMethod, Path2D, ResamplingMethod
from trackgeom.plot import plot_path

path = Path2D(points=[[0, 0], [5, 0], [9, 2], [11, 6], [11, 11]])
speed = path.add_associated_values([14.0, 12.0, 8.0, 6.0, 9.0])
every_half = ResamplingMethod.by_sampling_distance(0.5)
resampled = path.resampled_path(every_half, InterpolationMethod.Cubic)
part = path.sub_path(start=[2.5, 1.0], end=[12.0, 8.0])
assert part is not None
assert path.smoothed_path_chaikin(2).associated_values(speed) is None  # not carried

fig, axes = plt.subplots(1, 3, figsize=(12, 4), layout="constrained")
titles = ["input", "resampled_path", "sub_path"]
for ax, shown, title in zip(axes, [path, resampled, part], titles):
    plot_path(shown, ax=ax, color_by=speed, label=None, colorbar=ax is axes[-1])
    ax.set_xlim(-1, 13)
    ax.set_title(f"{title}: {len(shown.points)} points")

if __name__ == "__main__":
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
    else:
        plt.show()
