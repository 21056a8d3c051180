#!/usr/bin/env python3
"""A movie another station works in is not deleted: station A has unsaved work in a scene of the
movie; station B's Movies dialog Delete is answered "Delete" in its question and then refused
with the database message. The movie stays listed on both stations with its folder and its
scene's file, and A's Save then writes A's work into that file."""

from steps import Journey, list_rows

REFUSED = "Failed to modify the movie database. Maybe another operation is not finished yet."


with Journey("movie_in_use_elsewhere") as j:
    pair = j.two_stations("shot-1", xsheet=True)
    main_a, xsheet, b, main_b = pair.main_a, pair.xsheet_a, pair.b, pair.main_b
    j.close(pair.scenes_a)
    j.expose(xsheet, "a001", 3)
    saved = j.scene_files()
    j.check(len(saved) == 1, f"the new scene's files: {list(saved)}")
    movies = b.movies_dialog(main_b, "Unnamed")
    b.click(movies, next(r for g in movies.gadgets for r in g.rows if r.text == "Unnamed"))
    b.click(movies, "Delete")
    question = b.window("Attention!", timeout=10)
    b.click(question, "Delete", "button")
    b.gone(question)
    message = b.wait_for("the refusal", lambda m: next(
        (w for w in m.windows if REFUSED in w.message()), None), timeout=30)
    b.screenshot(message, "refused")
    b.click(message, message.texts("button")[0], "button")
    b.gone(message)
    ui_map = b.idle()
    j.check(list_rows(ui_map, movies) == ["Unnamed"], f"B's Movies dialog lists {list_rows(ui_map, movies)}")
    j.check(j.scene_files() == saved, "the scene's file went with the refused delete")
    b.click(movies, "OK.")
    b.gone(movies)

    j.click(xsheet, "Save")
    path = next(iter(saved))
    j.wait_for("A's work saved", lambda m: b"a001" in open(path, "rb").read(), timeout=20)
    j.check(not any("Scene save failed" in w.message() for w in j.idle().windows),
            "A's save failed")
    j.close(xsheet)
    b.quit(main_b)
    j.quit(main_a)
