#!/usr/bin/env python3
"""The movie list and its mirror both gone while a movie's folder is left: the program starts
and says that the list is not found, naming it, instead of starting silently on an empty
database; it writes no new list that would forget the movie and keeps the movie's folder. The
list put back, the next start shows the movie again."""
import os
import shutil

from steps import MAIN_WINDOW, Journey

with Journey("movie_list_lost") as j:
    main = j.first_start()
    j.quit(main)
    admin = os.path.join(j.folder, "var", "admin")
    lists = {name: os.path.join(admin, name) for name in ("dfmv", "dfbk")}
    kept = os.path.join(j.folder, "kept_lists")
    os.makedirs(kept)
    for name, path in lists.items():
        j.check(os.path.isfile(path), f"the first run wrote no {name}")
        shutil.move(path, os.path.join(kept, name))
    movies = sorted(os.listdir(os.path.join(j.folder, "movies")))
    j.check(movies, "the first run made no movie folder")

    j.start(fresh=False)
    told = j.window("Attention!", timeout=20)
    j.screenshot(told, "list_not_found")
    j.check("not found" in told.message() and "dfmv" in told.message(),
            f'the start says "{told.message()}", not that the movie list is not found')
    j.click(told, told.texts("button")[0])
    j.gone(told)
    j.check(not os.path.exists(lists["dfmv"]) and not os.path.exists(lists["dfbk"]),
            "a new movie list was written at the start")
    j.check(sorted(os.listdir(os.path.join(j.folder, "movies"))) == movies,
            "the movie folders changed")
    main = j.wait_for("the main window", lambda m: m.find(MAIN_WINDOW))
    j.quit(main)

    for name, path in lists.items():
        shutil.copy(os.path.join(kept, name), path)
    main = j.restart()
    j.check(j.map.find("Attention!") is None, "the put-back list is still told as missing")
    j.quit(main)
