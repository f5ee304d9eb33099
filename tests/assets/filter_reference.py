"""Independent reference for the picture filters of src/assets.

Reads a picture of four float32 channels per pixel (row by row, little-endian) and writes the filtered picture
in the same form. Resampling goes through Pillow's resize of single-channel float images (mode "F"), one channel
at a time; the Gaussian is an explicit numpy kernel with the edge pixels repeated.

  filter_reference.py resize IN OUT WIDTH HEIGHT NEW_WIDTH NEW_HEIGHT triangle|lanczos3
  filter_reference.py blur IN OUT WIDTH HEIGHT SIGMA TAPS
"""
import sys

import numpy as np
from PIL import Image


def load(path, width, height):
    return np.fromfile(path, dtype="<f4").reshape(height, width, 4)


def resize(picture, new_width, new_height, kernel):
    resample = {"triangle": Image.Resampling.BILINEAR, "lanczos3": Image.Resampling.LANCZOS}[kernel]
    channels = []
    for c in range(4):
        plane = Image.fromarray(np.ascontiguousarray(picture[:, :, c]), mode="F")
        channels.append(np.asarray(plane.resize((new_width, new_height), resample), dtype=np.float32))
    return np.stack(channels, axis=2)


def blur(picture, sigma, taps):
    half = taps // 2
    k = np.arange(-half, half + 1, dtype=np.float64)
    weights = np.exp(-(k * k) / (2.0 * sigma * sigma))
    weights /= weights.sum()
    out = picture.astype(np.float64)
    for axis in (1, 0):
        pad = [(0, 0)] * 3
        pad[axis] = (half, half)
        padded = np.pad(out, pad, mode="edge")
        size = out.shape[axis]
        acc = np.zeros_like(out)
        for i, w in enumerate(weights):
            acc += w * np.take(padded, np.arange(i, i + size), axis=axis)
        out = acc
    return out.astype(np.float32)


def main(argv):
    mode, src, dst, width, height = argv[1], argv[2], argv[3], int(argv[4]), int(argv[5])
    picture = load(src, width, height)
    if mode == "resize":
        result = resize(picture, int(argv[6]), int(argv[7]), argv[8])
    elif mode == "blur":
        result = blur(picture, float(argv[6]), int(argv[7]))
    else:
        raise SystemExit("unknown mode " + mode)
    result.astype("<f4").tofile(dst)


if __name__ == "__main__":
    main(sys.argv)
