#!/usr/bin/env python3
"""The Movies dialog's Cleanup on a movie whose scene was saved twice: the backup copy goes, the
scene's current file stays as it was, and the scene still opens with the work of the last save."""
import glob
import os
import re

from steps import Journey, files_bytes, list_rows


def files(j):
    return {os.path.basename(p): data
            for p, data in files_bytes(glob.glob(os.path.join(j.folder, "movies", "*", "*"))).items()}


def save(j, xsheet, item):
    j.click(xsheet, "Save")
    j.wait_for(f"{item} saved", lambda m: any(item.encode() in d for n, d in files(j).items()
                                             if n.endswith(".ba")), timeout=20)


with Journey("movie_cleanup") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 1)
    save(j, xsheet, "a001")
    j.expose(xsheet, "a002", 1)
    save(j, xsheet, "a002")
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes, "Close")
    j.gone(scenes)
    before = files(j)
    current = {n: d for n, d in before.items() if n.endswith(".ba")}
    j.check(any(n.endswith(".bav") for n in before), f"no backup after two saves: {sorted(before)}")

    j.click(main, "Unnamed")
    movies = j.window("Movies", timeout=10)
    if movies.gadget("Cleanup", "button") is None:
        j.click(movies, "More control")
        movies = j.wait_for("the expanded dialog", lambda m: m.get(movies.id) if m.get(
            movies.id).gadget("Cleanup", "button") else None, timeout=10)
    j.click(movies, "Cleanup")
    question = j.window("Attention!", timeout=10)
    j.screenshot(question, "question")
    j.click(question, "Cleanup", "button")
    j.gone(question)
    j.wait_for("the backup gone", lambda m: not any(n.endswith(".bav") for n in files(j)),
               timeout=20)
    after = files(j)
    j.check({n: d for n, d in after.items() if n.endswith(".ba")} == current,
            f"Cleanup changed the scene files: {sorted(after)}")
    j.click(movies, "OK.")
    j.gone(movies)

    scenes = j.scene_list(main)
    j.wait_for('"shot-1" listed', lambda m: list_rows(m, scenes) == ["shot-1"], timeout=10)
    xsheet = j.edit_scene(scenes, "shot-1")
    j.screenshot(xsheet, "opened")
    j.check(any(r.text == "a002" for g in j.map.get(xsheet.id).gadgets for r in g.rows),
            "the scene opened after Cleanup lacks the item of the last save")
    j.close(xsheet, scenes)
    j.quit(main)
