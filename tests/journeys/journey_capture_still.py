#!/usr/bin/env python3
"""Capturing from the x-sheet's Record with "Running picture" off (as the Record panel starts):
the capture-card layer's test device (a test pattern of bars, offered because
TAMLO_TEST_CAPTURE_DEVICE asks for it) is the input, and the capture key, pressed as soon as the
window is there (the device's first frame may still be on its way), makes the item a1 of the
level. Saved with the x-sheet's "Save", the scene file holds a1 as the journey's own decoder
of the stored picture format reads it: laid over white paper, the pattern's bars at their greys,
not a black picture."""
import os

from picture_data import data_root_pictures
from steps import BAR_LUMAS, MAIN_WINDOW, Journey, strip_rows

os.environ["TAMLO_TEST_CAPTURE_DEVICE"] = "1"

with Journey("capture_still") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    level = j.record_window(xsheet)
    j.key(level, "Return")
    j.wait_for("the captured item a1", lambda m: "a1" in strip_rows(m, level), timeout=30)
    j.screenshot(level, "captured")
    j.click(level, "Close", "button")
    j.gone(level)
    j.click(xsheet, "Save")
    j.saved(xsheet)
    j.quit(j.map.find(MAIN_WINDOW))

    stored, files = data_root_pictures(j.folder, "a1")
    j.check(len(stored) == 1, f"the scene files {files} hold {len(stored)} pictures a1")
    counts = {}
    for word in stored[0].pixels:
        # A grey capture stores ink whose cover is the drawing's darkness: laid over white paper,
        # as the thumbnails show it.
        a = word >> 24
        r, g, b = ((((word >> shift) & 255) * a + 255 * (255 - a)) // 255
                   for shift in (16, 8, 0))
        for luma in BAR_LUMAS:
            if max(r, g, b) - min(r, g, b) <= 6 and abs(g - luma) <= 10:
                counts[luma] = counts.get(luma, 0) + 1
    shown = sorted(luma for luma, n in counts.items() if n >= 20)
    j.check(len(shown) >= 4 and min(shown) <= 145,
            f"the captured picture shows the bars' greys {shown}, not the test pattern's")
