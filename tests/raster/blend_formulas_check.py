#!/usr/bin/env python3
"""Recomputes the blend formulas with numpy, independently of the C++ code, and compares.

Input: a text file of lines "name d s result" (hex words) written by the blend formula test;
for the flattening kinds d is the background colour and s the layer pixel. Exits 0 when every
result matches, 1 with the first mismatches listed otherwise.
"""
import math
import sys

import numpy as np

TRANSPARENT = 0x0000FFFF

# Square-root table: high byte of ceil(sqrt(65535 * k)).
T = np.array([(math.isqrt(65535 * k - 1) + 1 if k else 0) >> 8 for k in range(65536)], dtype=np.int64)


def split(p):
    return (p >> 24) & 0xFF, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF


def join(a, r, g, b):
    return (a << 24) | (r << 16) | (g << 8) | b


def channels(d, s, f, alpha):
    """Applies f(dc, sc) to red, green and blue; alpha is the result alpha array."""
    _, dr, dg, db = split(d)
    _, sr, sg, sb = split(s)
    return join(alpha, f(dr, sr), f(dg, sg), f(db, sb))


def same_rgb(d, s):
    return (d & 0xFFFFFF) == (s & 0xFFFFFF)


def over(d, s, light):
    da, sa = d >> 24, s >> 24
    na = da + (((256 - da) * sa) >> 8)
    e = (sa * 255) // np.maximum(na, 1) + 1
    if light:
        mix = channels(d, s, lambda x, y: T[x * x + (((y * y - x * x) * e) >> 8)], na)
    else:
        mix = channels(d, s, lambda x, y: x + (((y - x) * e) >> 8), na)
    r = np.where(same_rgb(d, s), (d & 0xFFFFFF) | (na << 24), mix)
    r = np.where(da == 0, s, r)
    r = np.where(sa == 255, s, r)
    return np.where(sa == 0, d, r)


def over_flatten(d, s, light):
    sa = s >> 24
    w = sa + 1
    if light:
        mix = channels(d, s, lambda x, y: T[x * x + (((y * y - x * x) * w) >> 8)], d >> 24)
    else:
        mix = channels(d, s, lambda x, y: x + (((y - x) * w) >> 8), d >> 24)
    r = np.where(same_rgb(d, s), d, mix)
    r = np.where(sa == 255, s, r)
    return np.where(sa == 0, d, r)


def blend(full, partial, keep_equal=False):
    def op(d, s):
        da, a = d >> 24, s >> 24
        f = channels(d, s, full, da)
        p = channels(d, s, lambda x, y: partial(x, y, a), da)
        if keep_equal:
            p = np.where(same_rgb(d, s), d, p)
        r = np.where(a == 255, f, p)
        return np.where((a == 0) | (da == 0), d, r)
    return op


def overlay_g(x, y):
    return (x * (x + (((256 - x) * 2 * y) >> 8))) >> 8


BLENDS = {
    "add": blend(lambda x, y: np.minimum(255, x + y), lambda x, y, a: np.minimum(255, x + (((a + 1) * y) >> 8))),
    "subtract": blend(lambda x, y: np.maximum(0, x + y - 255), lambda x, y, a: np.maximum(0, x - (((256 - y) * a) >> 8))),
    "multiply": blend(lambda x, y: (x * (y + 1)) >> 8, lambda x, y, a: (x * (256 - (((256 - y) * a) >> 8))) >> 8),
    "difference": blend(lambda x, y: np.abs(x - y), lambda x, y, a: x + (((np.abs(x - y) - x) * (a + 1)) >> 8)),
    "screen": blend(lambda x, y: 255 - (((255 - x) * (256 - y)) >> 8),
                    lambda x, y, a: 255 - (((255 - x) * (256 - (((a + 1) * y) >> 8))) >> 8)),
    "overlay": blend(overlay_g, lambda x, y, a: x + (((overlay_g(x, y) - x) * (a + 1)) >> 8)),
    "recolor": blend(lambda x, y: y, lambda x, y, a: x + (((y - x) * (a + 1)) >> 8), keep_equal=True),
    "add_gamma": blend(lambda x, y: np.where(x * x + y * y > 65535, 255, T[np.minimum(x * x + y * y, 65535)]),
                       lambda x, y, a: np.where(x * x + ((y * y * (a + 1)) >> 8) > 65535, 255,
                                                T[np.minimum(x * x + ((y * y * (a + 1)) >> 8), 65535)])),
    "subtract_gamma": blend(lambda x, y: np.where(x * x + y * y <= 65535, 0, T[np.maximum(x * x + y * y - 65535, 0)]),
                            lambda x, y, a: np.where(x * x > (((65535 - y * y) * (a + 1)) >> 8),
                                                     T[np.maximum(x * x - (((65535 - y * y) * (a + 1)) >> 8), 0)], 0)),
    "difference_gamma": blend(lambda x, y: T[np.abs(x * x - y * y)],
                              lambda x, y, a: T[x * x + (((np.abs(x * x - y * y) - x * x) * (a + 1)) >> 8)]),
    "recolor_gamma": blend(lambda x, y: y, lambda x, y, a: T[x * x + (((y * y - x * x) * (a + 1)) >> 8)],
                           keep_equal=True),
}


def alpha_rule(neutral, fixing, fixed, rule):
    def op(d, s):
        a, h = d >> 24, s >> 24
        r = rule(d, a, h)
        if fixing is not None:
            r = np.where(h == fixing, fixed(s), r)
        return np.where(h == neutral, d, r)
    return op


def with_alpha(d, n):
    return np.where(n == 0, TRANSPARENT, (d & 0xFFFFFF) | (n << 24))


ALPHA = {
    "over_accumulate": alpha_rule(0, 255, lambda s: s, lambda d, a, h: (d & 0xFFFFFF) | ((a + ((h * (256 - a)) >> 8)) << 24)),
    "alpha_cut_out": alpha_rule(255, 0, lambda s: np.full_like(s, 0xFF000000),
                                lambda d, a, h: (d & 0xFFFFFF) | ((a + (255 - h) - (-(-(a * (255 - h)) // 256))) << 24)),
    "alpha_difference": alpha_rule(0, None, None, lambda d, a, h: with_alpha(d, np.abs(a - h))),
    "alpha_mask": alpha_rule(255, 0, lambda s: np.full_like(s, TRANSPARENT), lambda d, a, h: with_alpha(d, (a * (h + 1)) >> 8)),
    "alpha_mask_alt": alpha_rule(0, 255, lambda s: np.full_like(s, TRANSPARENT),
                                 lambda d, a, h: with_alpha(d, (a * (255 - h) + 255) >> 8)),
    "alpha_remove": alpha_rule(0, None, None, lambda d, a, h: np.where(
        h >= a, TRANSPARENT, (d & 0xFFFFFF) | ((((a - h) * 256 + 255) // np.maximum(256 - h, 1)) << 24))),
}


def flatten_kind(full, partial, shortcut):
    """d: background colour, s: layer pixel; the result is opaque."""
    def op(b, p):
        a = p >> 24
        opaque_b = b | 0xFF000000
        f = channels(b, p, full, np.full_like(a, 255))
        q = channels(b, p, lambda x, y: partial(x, y, a), np.full_like(a, 255))
        r = np.where(a == 255, f, q)
        r = np.where(a == 0, opaque_b, r)
        return np.where(shortcut(b), opaque_b, r)
    return op


def bytes_all(b, values):
    _, r, g, bl = split(b)
    return np.isin(r, values) & np.isin(g, values) & np.isin(bl, values)


never = lambda b: np.zeros_like(b, dtype=bool)
white = lambda b: (b & 0xFFFFFF) == 0xFFFFFF
black = lambda b: (b & 0xFFFFFF) == 0

FLATTEN = {
    "flatten_add": flatten_kind(BLEND_FULL := (lambda x, y: np.minimum(255, x + y)),
                                lambda x, y, a: np.minimum(255, x + (((a + 1) * y) >> 8)), white),
    "flatten_subtract": flatten_kind(lambda x, y: np.maximum(0, x + y - 255),
                                     lambda x, y, a: np.maximum(0, x - (((256 - y) * a) >> 8)), black),
    "flatten_multiply": flatten_kind(lambda x, y: ((x + 1) * y) >> 8,
                                     lambda x, y, a: ((255 - (((256 - y) * a) >> 8)) * (x + 1)) >> 8, black),
    "flatten_difference": flatten_kind(lambda x, y: np.abs(x - y),
                                       lambda x, y, a: x + (((np.abs(x - y) - x) * (a + 1)) >> 8), never),
    "flatten_screen": flatten_kind(lambda x, y: 255 - (((255 - x) * (256 - y)) >> 8),
                                   lambda x, y, a: 255 - (((255 - x) * (256 - (((a + 1) * y) >> 8))) >> 8), white),
    "flatten_overlay": flatten_kind(overlay_g, lambda x, y, a: x + (((overlay_g(x, y) - x) * a) >> 8),
                                    lambda b: bytes_all(b, [0, 255])),
}


def expected(name, d, s):
    if name in ("over", "over_gamma"):
        return over(d, s, name.endswith("gamma"))
    if name in ("over_flatten", "over_flatten_gamma"):
        return over_flatten(d, s, name.endswith("gamma"))
    for table in (BLENDS, ALPHA, FLATTEN):
        if name in table:
            return table[name](d, s)
    raise KeyError(name)


def main(path):
    groups = {}
    with open(path) as f:
        for line in f:
            name, d, s, r = line.split()
            groups.setdefault(name, []).append((int(d, 16), int(s, 16), int(r, 16)))
    failures = 0
    for name, rows in sorted(groups.items()):
        arr = np.array(rows, dtype=np.int64)
        d, s, got = arr[:, 0], arr[:, 1], arr[:, 2]
        want = expected(name, d, s).astype(np.int64) & 0xFFFFFFFF
        bad = np.nonzero(want != got)[0]
        for i in bad[:5]:
            print(f"{name}: d={d[i]:08X} s={s[i]:08X} got {got[i]:08X} want {want[i]:08X}")
        failures += len(bad)
        print(f"{name}: {len(rows)} pairs, {len(bad)} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
