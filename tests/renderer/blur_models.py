#!/usr/bin/env python3
"""Independent models of the renderer's Gaussian blur.

Reads the cases a test wrote as JSON and writes one line of numbers per expected result:
"<kind> <case> <n> values...".

kernel: a strength s and a total; the kernel rebuilt from its formula with numpy (values
exp(-4 ((2i + 1) / D)^2), D = s / 128 + 1, carried into integer weights, centre weight making
the mirrored total); the line holds the weights.

blur: a picture (alpha, red, green, blue per pixel, 16-bit words) and the strength of its
(square-pixel) kernel; the picture blurred by scipy.ndimage.gaussian_filter on premultiplied
data, normalised by the filtered alpha and by the filtered coverage of the picture (the border
renormalisation), with sigma the standard deviation of the rebuilt kernel (line "blur i 0"); and
the same normalised filter with the rebuilt kernel itself, by scipy.ndimage.correlate1d along rows
and columns (line "blur i 1"). The lines hold the alpha and colour words of every pixel.
"""
import json
import sys

import numpy as np
from scipy import ndimage


def kernel(s, total):
    n = s // 200 + 2
    d = s / 128.0 + 1.0
    i = np.arange(n, dtype=np.float64)
    values = np.exp(-4.0 * ((2.0 * i + 1.0) / d) ** 2)
    unit = (values[::-1].sum() - values[0] / 2) / (total / 2)
    weights = [0]
    carry = 0.0
    for v in values[1:]:
        w = np.trunc((v + carry) / unit)
        if w <= 0:
            break
        carry += v - w * unit
        weights.append(int(w))
    weights[0] = total - 2 * sum(weights[1:])
    return weights


def sigma_of(weights):
    w = np.array(weights, dtype=np.float64)
    full = np.concatenate([w[:0:-1], w])
    x = np.arange(len(full)) - (len(w) - 1)
    return float(np.sqrt((full * x * x).sum() / full.sum()))


def blur(case, exact):
    h, w = case["height"], case["width"]
    px = np.array(case["pixels"], dtype=np.float64).reshape(h, w, 4)
    weights = kernel(case["strength"], 65536)
    if exact:
        full = np.array(weights[:0:-1] + weights, dtype=np.float64)
        f = lambda a: ndimage.correlate1d(ndimage.correlate1d(a, full, axis=1, mode="constant"), full, axis=0,
                                          mode="constant")
    else:
        sigma = sigma_of(weights)
        f = lambda a: ndimage.gaussian_filter(a, sigma, mode="constant", cval=0.0, truncate=6.0)
    alpha = px[:, :, 0] / 65535.0
    cover = f(np.ones((h, w)))
    fa = f(alpha)
    out = np.zeros((h, w, 4))
    out[:, :, 0] = fa / cover * 65535.0
    for c in range(1, 4):
        fc = f(alpha * px[:, :, c])
        out[:, :, c] = np.where(fa > 1e-12, fc / np.maximum(fa, 1e-12), 0.0)
    return out.reshape(-1)


def main():
    cases = json.load(open(sys.argv[1]))
    with open(sys.argv[2], "w") as out:
        for i, (s, total) in enumerate(cases.get("kernel", [])):
            out.write("kernel %d 0 %s\n" % (i, " ".join(str(v) for v in kernel(s, total))))
        for i, case in enumerate(cases.get("blur", [])):
            out.write("blur %d 0 %s\n" % (i, " ".join("%.4f" % v for v in blur(case, False))))
            out.write("blur %d 1 %s\n" % (i, " ".join("%.4f" % v for v in blur(case, True))))


if __name__ == "__main__":
    main()
