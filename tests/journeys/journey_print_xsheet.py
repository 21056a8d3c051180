#!/usr/bin/env python3
"""Printing the x-sheet: sixty frames exposed on level A, "Print" with "50 rows/page", the
printer dialog's output "To file"; the PostScript job has two pages that Ghostscript renders,
and ps2ascii reads the exposure sheet's header with the movie and scene and the typed exposure
in frame 1."""
import os
import re

from steps import Journey

with Journey("print_xsheet") as j:
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "1\n" * 60)
    j.screenshot(xsheet, "exposed")
    j.choose(xsheet, "Print", "50 rows/page")
    job = os.path.join(j.folder, "xsheet.ps")
    j.print_to_file(job, rows=50)
    pages, text = j.check_postscript(job, "Tamlo exposure sheet")
    j.check(pages == 2, f"the sixty rows print on {pages} pages, not on 2 of 50 rows")
    j.check("Pg. 1/2" in text and "Pg. 2/2" in text, "the pages are not numbered 1/2 and 2/2")
    j.check("Movie: Unnamed" in text and "Scene: shot-1" in text,
            "the header does not name the movie and the scene")
    first = next((line.split() for line in text.splitlines() if line.split()[:1] == ["1"]), [])
    j.check(first == ["1", "1", "1"],
            f'frame 1 prints as {first}, not with the exposure "1" typed on level A')
    j.quit(main, answer="Don't save")
