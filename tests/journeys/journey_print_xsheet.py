#!/usr/bin/env python3
"""Printing the x-sheet: sixty frames exposed on level A, "Print" with "50 rows/page", the
printer dialog's output "To file"; the PostScript job has two pages that Ghostscript renders,
and ps2ascii reads the exposure sheet's header with the movie and scene and the numbered frames; with
the page range 2 to 2 typed into the dialog, the job holds the second page alone. A path in a
folder that does not exist is told in a message naming it, and nothing is written.
(A typed name that names no item leaves its cell empty, so the frames print without names.)"""
import os

from steps import Journey

with Journey("print_xsheet") as j:
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "shot-1", 60)
    j.screenshot(xsheet, "exposed")
    j.choose(xsheet, "Print", "50 rows/page")
    job = os.path.join(j.folder, "xsheet.ps")
    j.print_to_file(job, rows=50)
    pages, text = j.check_postscript(job, "Tamlo exposure sheet")
    j.check(pages == 2, f"the sixty rows print on {pages} pages, not on 2 of 50 rows")
    j.check("Pg. 1/2" in text and "Pg. 2/2" in text, "the pages are not numbered 1/2 and 2/2")
    j.check("Movie: Unnamed" in text and "Scene: shot-1" in text,
            "the header does not name the movie and the scene")
    numbers = [line.split()[0] for line in text.splitlines() if line.split()[:1]]
    j.check("1" in numbers and "50" in numbers and "60" in numbers,
            "the frames 1, 50 and 60 are not printed with their numbers")

    # The second page alone, its numbers typed over the 1 the dialog shows.
    j.choose(xsheet, "Print", "50 rows/page")
    second = os.path.join(j.folder, "second-page.ps")
    j.print_to_file(second, rows=50, pages=(2, 2))
    pages, text = j.check_postscript(second, "Tamlo exposure sheet")
    j.check(pages == 1 and "Pg. 2/2" in text and "Pg. 1/2" not in text,
            f"pages 2 to 2 print {pages} pages: {[l.strip() for l in text.splitlines() if 'Pg.' in l]}")
    numbers = [line.split()[0] for line in text.splitlines() if line.split()[:1]]
    j.check("51" in numbers and "60" in numbers and "50" not in numbers,
            "the second page does not hold the frames 51 to 60 alone")

    # A file the program cannot create: the job is not written, and the message names the path.
    j.choose(xsheet, "Print", "50 rows/page")
    missing = os.path.join(j.folder, "missing-folder", "xsheet.ps")
    j.print_to_file(missing, rows=50, wait=False)
    j.print_refused(missing)
    j.check(not os.path.exists(os.path.dirname(missing)), "the missing folder was made")
    j.quit(main, answer="Don't save")
