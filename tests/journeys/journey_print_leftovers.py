#!/usr/bin/env python3
"""The jobs that the x-sheet's "Print" hands to the print command leave no file behind in the
temporary folder:
- a print command the shell cannot read (an unbalanced quote, as typed in haste) fails, and its
  job goes, also when the program quits before it uses the printer again;
- a hangup of the terminal the program ran in, which ends the program, the print command and
  its shell together while the command runs, still deletes the job.
The jobs are known by the scene name they print, so that the jobs of other runs sharing the
temporary folder are left out."""
import glob
import os
import signal

from steps import Journey

JOBS = "/var/tmp/tamlo_print_*"


def jobs_of(scene, before):
    """The job files in the temporary folder, made since before, that print the scene."""
    found = []
    for path in glob.glob(JOBS):
        if path in before:
            continue
        try:
            with open(path, "rb") as f:
                if scene.encode() in f.read():
                    found.append(path)
        except OSError:
            pass
    return found


def print_with(j, xsheet, command):
    """"Print" of the x-sheet with "50 rows/page", the command typed into the printer dialog."""
    j.choose(xsheet, "Print", "50 rows/page")
    dialog = j.window("Printing...", timeout=10)
    field = min((g for g in dialog.gadgets if g.kind == "input"), key=lambda g: (g.rect[1], g.rect[0]))
    j.replace_text(dialog, field, command)
    j.click(dialog, "Print", "button")
    j.gone(dialog)
    j.idle()


def descendants(pid):
    """The processes started by the process and by those it started."""
    children = {}
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(stat.split("/")[2]))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


with Journey("print_leftovers") as j:
    before = set(glob.glob(JOBS))
    main = j.first_start()
    scene = f"unreadable{os.getpid()}"
    xsheet = j.exposed_xsheet(main, scene, 10)
    j.key(xsheet, "Escape")

    # The first job's command fails at once; the printer dialog opened again takes its status.
    bad = "lp -t 'exposure sheet"
    print_with(j, xsheet, bad)
    j.choose(xsheet, "Print", "50 rows/page")
    dialog = j.window("Printing...", timeout=10)
    j.click(dialog, "Cancel", "button")
    j.gone(dialog)
    log = os.path.join(j.data_root(), "tamlodbg")
    j.check("print command ended with status 2" in open(log, errors="replace").read(),
            "the log does not tell that the shell could not read the print command")
    # The second job's command fails the same way, and the program quits before it looks.
    print_with(j, xsheet, bad)
    j.quit(main, answer="Don't save")
    j.wait_until("the jobs of the unreadable command are gone",
                 lambda: not jobs_of(scene, before))

    # A command that waits for the journey; the terminal's hangup ends everything while it does.
    main = j.restart()
    scene = f"hungup{os.getpid()}"
    xsheet = j.exposed_xsheet(main, scene, 10)
    j.key(xsheet, "Escape")
    named = os.path.join(j.folder, "job-name.txt")
    script = os.path.join(j.folder, "print-job.sh")
    with open(script, "w") as out:
        out.write('#!/bin/sh\n'
                  f"echo \"$1\" > '{named}'\n"
                  "i=0; while [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n")
    os.chmod(script, 0o755)
    print_with(j, xsheet, script)
    j.wait_until("the command starts on the job",
                 lambda: os.path.exists(named) and open(named).read().strip())
    job = open(named).read().strip()
    j.check(os.path.exists(job) and jobs_of(scene, before) == [job],
            f"the job {job} the command got is not the scene's job")
    j.step("hang up the program, the print command and its shell, as a closed terminal does")
    for pid in [j.process.pid] + descendants(j.process.pid):
        try:
            os.kill(pid, signal.SIGHUP)
        except ProcessLookupError:
            pass
    status = j.exited()
    j.check(status == -signal.SIGHUP, f"the program ended with status {status}, not by SIGHUP")
    j.wait_until(f"the job {job} is gone", lambda: not os.path.exists(job))
