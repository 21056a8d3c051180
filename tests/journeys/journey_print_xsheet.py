#!/usr/bin/env python3
"""Printing the x-sheet: sixty frames exposed on level A, "Print" with "50 rows/page", the
printer dialog's output "To file"; the PostScript job has two pages that Ghostscript renders,
and ps2ascii reads the exposure sheet's header with the movie and scene and the numbered frames; with
the page range 2 to 2 typed into the dialog, the job holds the second page alone. A path in a
folder that does not exist, and a path that holds a folder, are each told in a message naming
them, and nothing is written (the folder stays); a job that does not fit on the disk (the
program's files limited to 8 KiB, so that its writes fail) is told as
a write error to the file named, and the file printed before at its path stays as it was.
The header's date and time are the local ones at the print, day/month/year and
hour:minute:second without leading zeros, in a zone half an hour off the hour (the program runs
with TZ set to 5:30 east of Greenwich).
(A typed name that names no item leaves its cell empty, so the frames print without names.)"""
import os
import re
import resource
import time

from steps import Journey

LIMIT = 8192
ZONE = "IST-5:30"  # POSIX form: the zone's name, then the offset to add to local time for UTC

with Journey("print_xsheet") as j:
    os.environ["TZ"] = ZONE
    time.tzset()
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "shot-1", 60)
    j.screenshot(xsheet, "exposed")
    j.choose(xsheet, "Print", "50 rows/page")
    job = os.path.join(j.folder, "xsheet.ps")
    before = int(time.time())
    j.print_to_file(job, rows=50)
    after = time.time()
    pages, text = j.check_postscript(job, "Tamlo exposure sheet")
    stamp = re.search(r"Date: (\d+)/(\d+)/(\d+)  Time: (\d+):(\d+):(\d+)", text)
    j.check(stamp is not None, "the header holds no date and time")
    day, month, year, hour, minute, second = (int(v) for v in stamp.groups())
    printed = time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
    j.check(before <= printed <= after and all(v == str(int(v)) for v in stamp.groups()),
            f"the header's {stamp.group(0)!r} is not the local time of the print, "
            f"{time.strftime('%d/%m/%Y %H:%M:%S', time.localtime(before))} to "
            f"{time.strftime('%H:%M:%S', time.localtime(after))} in the form d/m/yyyy h:m:s")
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

    # A folder at the path: it is not replaced by the job.
    taken = os.path.join(j.folder, "taken.ps")
    os.mkdir(taken)
    j.choose(xsheet, "Print", "50 rows/page")
    j.print_to_file(taken, rows=50, wait=False)
    j.print_refused(taken, folder=True)
    j.check(not [n for n in os.listdir(j.folder) if n.startswith("taken.ps.tmp")],
            "the job is left beside the folder")

    # The two pages again over the job printed first, while no file may grow past the limit.
    with open(job, "rb") as f:
        before = f.read()
    j.check(len(before) > LIMIT, f"the job of {len(before)} bytes fits in the limit")
    j.check(os.path.getsize(j.map_path) < LIMIT // 2, "the window map is too large for the limit")
    j.choose(xsheet, "Print", "50 rows/page")
    j.step(f"limit the program's files to {LIMIT} bytes")
    resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE, (LIMIT, resource.RLIM_INFINITY))
    j.print_to_file(job, rows=50, wait=False)
    j.print_refused(job, kept=before, part_way=True)
    resource.prlimit(j.process.pid, resource.RLIMIT_FSIZE,
                     (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
    j.check(not [n for n in os.listdir(j.folder) if n.startswith("xsheet.ps.tmp")],
            "the cut job is left beside its file")
    j.quit(main, answer="Don't save")
