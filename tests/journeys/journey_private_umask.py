#!/usr/bin/env python3
"""A user whose umask is 077 starts the program on a shared data tree, makes a scene and quits:
the lock files the program wrote and closed (the movie database's lock, the lock registry of
open scenes) stay open to the group, whose stations take them for writing, and keep from others
what the user's mask keeps from them, as the program's other files do."""
import os
import stat

from steps import Journey

with Journey("private_umask") as j:
    os.umask(0o077)
    main = j.first_start()
    scenes = j.new_scene(main, "shot-1")
    j.close(scenes)
    j.quit(main)

    j.step("read the modes of the files in var/lock and var/admin")
    checked = []
    for sub in ("lock", "admin"):
        folder = os.path.join(j.folder, "var", sub)
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not os.path.isfile(path):
                continue
            mode = stat.S_IMODE(os.stat(path).st_mode)
            print(f"  var/{sub}/{name}: {mode:04o}", flush=True)
            checked.append(f"var/{sub}/{name}")
            j.check(mode & 0o660 == 0o660, f"var/{sub}/{name} has the mode {mode:04o}: "
                    "the group cannot take it for writing")
            j.check(mode & 0o007 == 0, f"var/{sub}/{name} has the mode {mode:04o} under the umask "
                    "077: others may read it")
    j.check("var/lock/dflk" in checked, f"no movie database lock among {checked}")
