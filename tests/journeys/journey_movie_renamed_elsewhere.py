#!/usr/bin/env python3
"""A movie renamed on another station while this station has unsaved work in one of its scenes:
the Save writes the work with the movie's new name into the scene's file, and the x-sheet
window and the scene list name the movie as it is called now."""
import re

from steps import Journey, list_rows

with Journey("movie_renamed_elsewhere") as j:
    pair = j.two_stations("shot-1", xsheet=True)
    main_a, xsheet, b, main_b = pair.main_a, pair.xsheet_a, pair.b, pair.main_b
    j.close(pair.scenes_a)
    j.expose(xsheet, "a001", 3)
    movies = b.movies_dialog(main_b, "Unnamed")
    b.click(movies, next(r for g in movies.gadgets for r in g.rows if r.text == "Unnamed"))
    b.replace_text(movies, b.field_after(movies, "Name:"), "Film")
    b.click(movies, "Rename")
    b.wait_for('"Film" listed on b', lambda m: list_rows(m, movies) == ["Film"], timeout=10)
    b.click(movies, "OK.")
    b.gone(movies)

    before = j.scene_files()
    j.click(xsheet, "Save")
    path = j.wait_for("the scene written", lambda m: next(
        (p for p, d in j.scene_files().items() if before.get(p) != d), None), timeout=20)
    data = open(path, "rb").read()
    j.check(b"a001" in data and b"Film" in data and b"Unnamed" not in data,
            "the written file does not hold the work with the movie's new name")
    title = j.idle().get(xsheet.id).title
    j.screenshot(xsheet, "saved")
    j.check(title.endswith('from movie "Film"'), f"the x-sheet window is titled {title!r}")
    j.close(xsheet)
    scenes = j.scene_list(main_a)
    j.check(scenes.title == "Scenes of movie: Film", f"the scene list is titled {scenes.title!r}")
    j.close(scenes)
    b.quit(b.main_window_with_movie("Film"))
    j.quit(main_a)
