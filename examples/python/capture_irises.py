#!/usr/bin/env python3
"""Captures both irises with the camera's automatic acquisition and shows them with what the
library found (matplotlib when it is installed; else the pictures are saved as PNG files).

    python3 examples/python/capture_irises.py [--timeout SECONDS] [--out FOLDER]
"""
import argparse
import sys
import zlib

import talcore


def write_png(path, picture):
    """An 8-bit grey PNG of a (height, width) uint8 array, with the standard library alone."""
    def chunk(kind, data):
        body = kind + data
        return len(data).to_bytes(4, "big") + body + zlib.crc32(body).to_bytes(4, "big")

    height, width = picture.shape
    rows = b"".join(b"\0" + picture[y].tobytes() for y in range(height))
    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes([8, 0, 0, 0, 0])
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
                  + chunk(b"IEND", b""))


def caption(side, found):
    return (f"{side} eye: pupil radius {found['pupil_radius']}, iris radius {found['iris_radius']}, "
            f"distance score {found['distance_score']}, usable range {found['usable_range']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--out", default=".", help="folder for the PNG files without matplotlib")
    args = parser.parse_args()

    with talcore.Camera() as cam:
        print(f"{cam.info['product']} {cam.info['serial_number']}: look into the camera")
        iris = cam.capture_iris(eyes="both", timeout=args.timeout)
    eyes = [(side, getattr(iris, side), iris.results[side]) for side in ("right", "left")]
    eyes = [(side, picture, found) for side, picture, found in eyes if picture is not None]
    if not eyes:
        sys.exit("no iris within the time")
    for side, _, found in eyes:
        print(caption(side, found))

    try:
        import matplotlib.pyplot as plt
    except ImportError:
        for side, picture, _ in eyes:
            path = f"{args.out}/iris_{side}.png"
            write_png(path, picture)
            print(f"saved {path}")
        return
    figure, axes = plt.subplots(1, len(eyes), figsize=(6 * len(eyes), 4.5), squeeze=False)
    for axis, (side, picture, found) in zip(axes[0], eyes):
        axis.imshow(picture, cmap="gray", vmin=0, vmax=255)
        axis.set_title(caption(side, found), fontsize=8)
        axis.axis("off")
    plt.show()


if __name__ == "__main__":
    main()
