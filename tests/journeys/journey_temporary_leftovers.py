#!/usr/bin/env python3
"""Temporary files of a killed run: with the disk cache set "By settings" to a folder of its own,
a scene with a picture loaded from a PNG is saved, so that the picture's full data lies in swap
files of the station's user number in the cache folder, and the program is killed. While another
program holds the folder under the same user number (a program on another data tree that shares
the cache folder), a start removes nothing. Started again alone, the program removes the killed
run's files of its number, and the file that a killed rewrite left beside one, and keeps the
file of another user number, which another running station may be using."""
import fcntl
import os
import re

from steps import Journey, folder_names

OWN = re.compile(r"^[a-p]{8}\.bau$")


with Journey("temporary_leftovers") as j:
    main = j.first_start()
    cache = os.path.join(j.folder, "cache")
    main = j.own_cache_folder(main, cache)
    scenes, xsheet = j.picture_scene(main, "shot-1", os.path.join(j.folder, "plate.png"), 1)
    j.click(xsheet, "Save")
    j.wait_for("the picture's swap file in the cache folder",
               lambda m: any(OWN.match(n) for n in folder_names(cache)), timeout=20)
    j.step("kill the program")
    j.process.kill()
    j.process.wait()
    killed = [n for n in folder_names(cache) if OWN.match(n)]
    beside = killed[0] + ".tmp4242"
    other = "aaaaaaab.cau"
    for name in (beside, other):
        with open(os.path.join(cache, name), "wb") as f:
            f.write(b"left over")
    left = set(killed + [beside, other])

    j.step("hold the cache folder under user number 1, as a program on another data tree does")
    with open(os.path.join(cache, "tamlo_user_ba.lock"), "a+") as lock:
        fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        main = j.restart()
        j.check(left <= set(folder_names(cache)),
                f"files of a program holding the folder were removed: {sorted(left)} became "
                f"{folder_names(cache)}")
        j.quit(main)
        fcntl.lockf(lock, fcntl.LOCK_UN)

    main = j.restart()
    now = set(folder_names(cache))
    j.check(not (set(killed) | {beside}) & now,
            f"the killed run's files are still there: {sorted((set(killed) | {beside}) & now)}")
    j.check(other in now, "the file of another user number was removed")
    j.quit(main)
