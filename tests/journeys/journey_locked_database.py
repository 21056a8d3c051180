#!/usr/bin/env python3
"""Two stations on one data tree while a third process holds the movie database's lock, as a
station does during a long change: "New scene" on either station shows a progress window while
it waits and the stations' windows keep being drawn; both stations wanting the same name, the
first to get the lock lists the scene and the other is told the name exists, so the movie lists
it once. Cancel of the wait leaves the movie as it was, also once the lock is let go."""
import fcntl
import glob
import os

from steps import PROGRESS, Journey, list_rows

NAME_TAKEN = ("You tried to create a new scene with the same name as an existing one. "
              "Please choose a different name.")
WAITING = "Waiting until it has finished"


def contents(j):
    caches = glob.glob(os.path.join(j.folder, "movies", "*", "a*.aa"))
    return b"".join(open(p, "rb").read() for p in caches)


def lock_path(j):
    path = os.path.join(j.folder, "var", "lock", "dflk")
    j.check(os.path.isfile(path), f"no database lock file {path}")
    return path


def hold(path):
    """The database's lock taken as another station takes it: a record lock on the whole file."""
    held = os.open(path, os.O_WRONLY)
    fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return held


def waiting(station):
    """The station's progress window of the wait, once it shows."""
    return station.wait_for("the wait for the lock shown", lambda m: next(
        (w for w in m.windows if PROGRESS.match(w.title) and WAITING in w.message()), None),
        timeout=10)


def new_scene_clicked(station, scenes, name):
    station.replace_text(scenes, station.field_after(scenes, "Name:"), name)
    station.click(scenes, "New scene")


with Journey("locked_database") as j:
    pair = j.two_stations("layout", station_scenes=True)
    main_a, scenes_a = pair.main_a, pair.scenes_a
    b, main_b, scenes_b = pair.b, pair.main_b, pair.scenes_b
    path = lock_path(j)

    # Both stations ask for "shot-1" while the lock is held.
    held = hold(path)
    new_scene_clicked(j, scenes_a, "shot-1")
    j.screenshot(waiting(j), "waiting_a")
    new_scene_clicked(b, scenes_b, "shot-1")
    b.screenshot(waiting(b), "waiting_b")
    j.check(b"shot-1" not in contents(j), "a scene was listed while the lock was held")
    os.close(held)

    def told(station):
        return lambda m: next((w for w in m.windows if w.message() == NAME_TAKEN), None)
    j.wait_for("A's scene listed", lambda m: "shot-1" in list_rows(m, scenes_a) or told(j)(m),
               timeout=20)
    b.wait_for("B done", lambda m: "shot-1" in list_rows(m, scenes_b) or told(b)(m), timeout=20)
    refused = [s for s in (j, b) if told(s)(s.idle())]
    j.check(len(refused) == 1, f"{len(refused)} stations were told the name exists")
    for s in refused:
        message = told(s)(s.map)
        s.click(message, "OK.")
        s.gone(message)
    j.check(contents(j).count(b"shot-1") == 1, "the movie does not list shot-1 once")

    # Cancel of B's wait.
    before = contents(j)
    held = hold(path)
    new_scene_clicked(b, scenes_b, "never")
    wait_b = waiting(b)
    b.click(wait_b, "Cancel", "button")
    b.gone(wait_b)
    os.close(held)
    new_scene_clicked(j, scenes_a, "shot-2")
    j.wait_for("shot-2 listed on A", lambda m: "shot-2" in list_rows(m, scenes_a), timeout=20)
    b.idle()
    j.check(b"never" not in contents(j), "the cancelled scene was listed")
    j.check(before != contents(j), "A's scene was not written")
    j.close(scenes_a)
    b.close(scenes_b)
    b.quit(main_b)
    j.quit(main_a)
