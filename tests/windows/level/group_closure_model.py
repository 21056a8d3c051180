#!/usr/bin/env python3
"""A small model of the level group dependency closure.

Reads a JSON list of cases from standard input; each case is
{"group": S, "levels": [{"groups": [...], "own": o, "mode": m, "focus": f,
 "cells": [["P"], ["S"], ["M", g], ["X", g], ["E", kind, sub, g]]}]}
and prints, one line a case, the indices of the levels that S depends on.
"""
import json
import sys

COMPOSING = {0, 4, 7, 8, 16, 20, 21, 22, 24}
MASK = {1, 2, 5, 6, 10, 12, 13, 14}
FOCUS = {3, 23}


def mode_class(mode):
    if mode in COMPOSING:
        return "compose"
    if mode in MASK:
        return "mask"
    if mode in FOCUS:
        return "focus"
    return "other"


def closure(case):
    s = case["group"]
    levels = case["levels"]
    sets = {k: set() for k in "ABCDEFNX"}
    marks = [0] * len(levels)

    def groups(lv):
        return set(lv["groups"]) | {0}

    def in_g(lv, g):
        return g in lv["groups"]

    def cell_g(lv, field):
        return field if field else lv["own"]

    def members(g, need=0, extra=lambda i: True):
        return [i for i, lv in enumerate(levels)
                if marks[i] & 1 and in_g(lv, g) and (need == 0 or marks[i] & need) and extra(i)]

    for i, lv in enumerate(levels):
        if not in_g(lv, s):
            continue
        marks[i] = 1
        mc = mode_class(lv["mode"])
        for cell in lv["cells"]:
            if cell[0] == "P":
                if mc == "other":
                    continue
                sets["A"] |= groups(lv)
                sets["B"] |= groups(lv)
                if mc == "compose":
                    sets["C"] |= groups(lv)
                    marks[i] |= 0x06
                elif mc == "mask":
                    marks[i] |= 0x04
                else:
                    sets["D"].add(lv["own"])
                    marks[i] |= 0x08
            elif cell[0] == "X":
                sets["A"] |= groups(lv)
                sets["X"] |= groups(lv)
                marks[i] |= 0x10
            elif cell[0] == "S":
                sets["N"] |= groups(lv)
                marks[i] |= 0x20
            elif cell[0] == "E":
                kind, g = cell[1], cell_g(lv, cell[3])
                if kind in (0x5F, 0x53):
                    continue
                sets["E"].add(g)
                sets["F"] |= groups(lv)
                if kind == 0x41:
                    sets["D"].add(g)

    def test(lv, mc, cell):
        o = lv["own"]
        if cell[0] == "P":
            if mc in ("mask", "focus"):
                if o in sets["C"] and members(o, 0x02):
                    sets["A"] |= groups(lv)
                    sets["B"] |= groups(lv)
                    if mc == "focus":
                        sets["D"].add(o)
                    return True
                return False
            if mc == "other":
                return o in sets["A"] and bool(members(o, 0x1E))
            return False
        if cell[0] == "S":
            return False
        if cell[0] == "M":
            g = cell_g(lv, cell[1])
            return g in sets["A"] and bool(members(g, 0x1E))
        if cell[0] == "X":
            g = cell_g(lv, cell[1])
            if g in sets["C"] and members(g, 0x0E):
                sets["A"] |= groups(lv)
                sets["X"] |= groups(lv)
                return True
            return False
        kind, sub, g = cell[1], cell[2], cell_g(lv, cell[3])
        if kind == 0x5F:
            if sub in (4, 8):
                if mc not in ("mask", "focus"):
                    for k in "CAB":
                        sets[k] |= groups(lv)
                return True
            if sub in (1, 5, 6, 7):
                def focused(j):
                    other = levels[j]
                    if other["focus"] != 255 and marks[j] & 0x1E:
                        return True
                    return bool(marks[j] & 0x40) and bool(set(other["groups"]) & sets["D"])
                return bool(members(g, 0, focused))
            if sub == 9:
                return False
            return g in sets["B"]
        if kind in (0x48, 0x49, 0x4A):
            if g not in sets["N"]:
                return False
            sets["F"] |= groups(lv)
            sets["E"].add(g)
            for j in members(g, 0x20):
                marks[j] |= 0x80
            return True
        if kind == 0x53:
            if g in sets["F"]:
                return True
            return bool(members(g, 0x80, lambda j: bool(set(levels[j]["groups"]) & sets["E"])))
        if kind == 0x41:
            hit = members(g, 0x10) if g in sets["X"] else []
            if not hit and g in sets["B"]:
                hit = members(g, 0x0E)
            if not hit:
                return False
            sets["D"].add(g)
            sets["E"].add(g)
            sets["F"] |= groups(lv)
            for j in hit:
                marks[j] |= 0xC0
            return True
        if g in sets["B"]:
            hit = members(g, 0x0E)
            if hit:
                sets["E"].add(g)
                sets["F"] |= groups(lv)
                for j in hit:
                    marks[j] |= 0x80
                return True
        return False

    added = True
    while added:
        added = False
        for i, lv in enumerate(levels):
            if marks[i] & 1:
                continue
            mc = mode_class(lv["mode"])
            joined = False
            for cell in lv["cells"]:
                if test(lv, mc, cell):
                    joined = True
            if joined:
                for cell in lv["cells"]:
                    if cell[0] == "S":
                        sets["N"] |= groups(lv)
                    if cell[0] == "P" and mc == "compose":
                        for k in "CAB":
                            sets[k] |= groups(lv)
                marks[i] |= 1
                added = True
    return [i for i, lv in enumerate(levels) if marks[i] & 1 and not in_g(lv, s)]


for case in json.load(sys.stdin):
    print(" ".join(str(i) for i in closure(case)))
