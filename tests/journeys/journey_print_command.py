#!/usr/bin/env python3
"""Printing the x-sheet through a print command: sixty frames exposed on level A, "Print" with
"50 rows/page", the printer dialog's "Print cmd" set to a script that waits until the journey
lets it go on before it copies the job. While the command waits, the program answers (a ping of
the main window), and the job is not yet copied; once let go, the copied job has the two pages
of the exposure sheet (Ghostscript, ps2ascii) and the program's temporary file of the job is
gone. The command holds none of the program's open files."""
import os
import time

from steps import MAIN_WINDOW, Journey


def answered(j, seconds):
    """Pings the main window; answers whether the program answered within the seconds."""
    window = j.map.find(MAIN_WINDOW).id
    j.pings += 1
    number, started = j.pings, time.monotonic()
    j.x.ping(window, number)
    while time.monotonic() - started < seconds:
        shown = j._read_map()
        if shown and shown.ping is not None and shown.ping >= number:
            return True
        j._map_changed(0.005)
    return False


with Journey("print_command") as j:
    main = j.first_start()
    xsheet = j.exposed_xsheet(main, "shot-1", 60)
    j.key(xsheet, "Escape")

    # The command: it notes the job's file, waits to be let go (at most a minute, so that it never
    # outlives a failed journey for long) and copies the job.
    named = os.path.join(j.folder, "job-name.txt")
    release = os.path.join(j.folder, "release")
    copied = os.path.join(j.folder, "printed.ps")
    script = os.path.join(j.folder, "print-job.sh")
    opened = os.path.join(j.folder, "open-files.txt")
    with open(script, "w") as out:
        out.write('#!/bin/sh\n'
                  f"ls -l /proc/$$/fd > '{opened}'\n"
                  f"echo \"$1\" > '{named}'\n"
                  f"i=0; while [ ! -e '{release}' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                  f"cp -- \"$1\" '{copied}'\n")
    os.chmod(script, 0o755)

    j.choose(xsheet, "Print", "50 rows/page")
    dialog = j.window("Printing...", timeout=10)
    field = min((g for g in dialog.gadgets if g.kind == "input"), key=lambda g: (g.rect[1], g.rect[0]))
    j.replace_text(dialog, field, script)
    j.step('click "Print" in "Printing..." without waiting for the program')
    j._pointer_over(dialog, j.map.get(dialog.id).gadget("Print", "button").centre())
    j.x.button(1, True)
    j.x.button(1, False)
    j.x.sync()
    j.wait_until("the command to start on the job", lambda: os.path.exists(named) and
               open(named).read().strip())
    job = open(named).read().strip()

    j.step("ping the main window while the print command waits")
    try:
        j.check(answered(j, 10), "the program does not answer while the print command runs")
        j.check(not os.path.exists(copied), "the command went on before it was let go")
    finally:
        open(release, "w").close()
    j.wait_until("the printed job", lambda: os.path.exists(copied) and
               open(copied, "rb").read().rstrip().endswith(b"%%EOF"))
    pages, text = j.check_postscript(copied, "Tamlo exposure sheet")
    j.check(pages == 2 and "Pg. 2/2" in text, f"the job has {pages} pages, not the two of the sheet")
    j.wait_until(f"the job's temporary file {job} to go", lambda: not os.path.exists(job))
    # The command has standard input, output and error of its own, and of the program's files
    # nothing: the log, the movie's lock, the display connection stay the program's.
    # (The shell keeps copies of the standard files and the script open as well.)
    files = {}
    for line in open(opened).read().splitlines():
        if " -> " in line:
            number, target = line.split(" -> ", 1)
            files[number.split()[-1]] = target
    own = {files.get(n) for n in ("0", "1", "2")} | {script}
    held = [f"{n} -> {t}" for n, t in files.items() if n not in ("0", "1", "2") and t not in own]
    j.check(not held, f"the print command holds the program's files: {held}")
    j.quit(main, answer="Don't save")
