#!/usr/bin/env python3
"""Captures both irises with the camera's automatic acquisition and shows them with what the
library found: in a matplotlib window when there is a display, else in a PNG file of the
figure (or, without matplotlib, one PNG file per eye), whose path it prints.

    python3 examples/python/capture_irises.py [--timeout SECONDS] [--out FOLDER]
"""
import argparse
import os
import sys
import zlib

import numpy as np
import numpy.typing as npt

import talcore

Eye = tuple[str, npt.NDArray[np.uint8], talcore.EyeFigures]


def write_png(path: str, picture: npt.NDArray[np.uint8]) -> None:
    """An 8-bit grey PNG of a (height, width) uint8 array, with the standard library alone."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    height, width = picture.shape
    rows = b"".join(b"\0" + picture[y].tobytes() for y in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 0, 0, 0, 0])
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
                  + chunk(b"IEND", b""))


def caption(side: str, found: talcore.EyeFigures) -> str:
    return (f"{side} eye: pupil radius {found['pupil_radius']}, iris radius {found['iris_radius']}, "
            f"distance score {found['distance_score']}, usable range {found['usable_range']}")


def cut_eyes(iris: talcore.IrisCapture) -> list[Eye]:
    eyes: list[Eye] = []
    for side, picture in (("right", iris.right), ("left", iris.left)):
        found = iris.results[side]
        if picture is not None and found is not None:
            eyes.append((side, picture, found))
    return eyes


def show(eyes: list[Eye], folder: str) -> None:
    """A window when matplotlib has a display to draw on; a PNG file of the figure otherwise."""
    try:
        import matplotlib.pyplot as plt  # type: ignore[import]  # Debian's has no type hints
    except ImportError:
        for side, picture, _ in eyes:
            path = os.path.join(folder, f"iris_{side}.png")
            write_png(path, picture)
            print(f"saved {path}")
        return
    figure, axes = plt.subplots(1, len(eyes), figsize=(6 * len(eyes), 4.5), squeeze=False)
    for axis, (side, picture, found) in zip(axes[0], eyes):
        axis.imshow(picture, cmap="gray", vmin=0, vmax=255)
        axis.set_title(caption(side, found), fontsize=8)
        axis.axis("off")
    # Agg and the other file backends draw no window: plt.show() would return at once.
    if plt.get_backend().lower() in ("agg", "pdf", "ps", "svg", "cairo", "template"):
        path = os.path.join(folder, "irises.png")
        figure.savefig(path)
        print(f"saved {path}")
    else:
        plt.show()


def main() -> None:
    parser = argparse.ArgumentParser(description=(__doc__ or "").splitlines()[0])
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--out", default=".", help="folder for the PNG files without a display")
    args = parser.parse_args()

    with talcore.Camera() as cam:
        print(f"{cam.info['product']} {cam.info['serial_number']}: look into the camera")
        iris = cam.capture_iris(eyes="both", timeout=args.timeout)
    eyes = cut_eyes(iris)
    if not eyes:
        sys.exit("no iris within the time")
    for side, _, found in eyes:
        print(caption(side, found))
    show(eyes, args.out)


if __name__ == "__main__":
    main()
