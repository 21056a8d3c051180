#!/usr/bin/env python3
"""A movie protected by a password: with no password typed, Delete, "Clear password" and a new
width each bring the password message and leave the movie as it was; with the Movies dialog
closed, the scene list's New scene brings the message and makes no scene; with the password typed
into the open dialog it makes the scene."""
import glob
import os
import re

from steps import Journey, list_rows

PASSWORD = "Secret7"
PASSWORD_MESSAGE = ("This movie is protected by a password. You must enter the right password "
                    "before you change movie parameters. The password is case-sensitive.")


def expanded(window):
    return window and window.gadget("Name:", "label") and window.gadget("Password:", "label")


def refused(j, what):
    message = j.wait_for(f"the password message after {what}", lambda m: next(
        (w for w in m.windows if w.message() == PASSWORD_MESSAGE), None), timeout=10)
    j.click(message, message.texts("button")[0])
    j.gone(message)


with Journey("protected_movie") as j:
    main = j.first_start()
    movies = j.movies_dialog(main, "Unnamed")
    j.replace_text(movies, j.field_after(movies, "Name:"), "Spot")
    j.replace_text(movies, j.field_after(movies, "Password:"), PASSWORD)
    j.click(movies, "New")
    j.wait_for('"Spot" listed and chosen', lambda m: any(
        r.text == "Spot" and "current" in r.flags for g in m.get(movies.id).gadgets
        for r in g.rows), timeout=10)
    j.click(movies, "OK.")
    j.gone(movies)
    main = j.main_window_with_movie("Spot")
    listed = j.file_text("var", "admin", "dfmv")
    folders = sorted(os.listdir(os.path.join(j.folder, "movies")))

    movies = j.movies_dialog(main, "Spot")
    j.click(movies, "Delete")
    question = j.wait_for("the Delete question or the password message", lambda m: next(
        (w for w in m.windows if w.title == "Attention!" or w.message() == PASSWORD_MESSAGE),
        None), timeout=10)
    j.screenshot(question, "delete_without_password")
    if question.message() != PASSWORD_MESSAGE:
        j.click(question, "Delete", "button")
        j.gone(question)
        j.idle()
    j.check(question.message() == PASSWORD_MESSAGE,
            f"Delete without the password asks {question.message()!r}")
    if question.message() == PASSWORD_MESSAGE:
        j.click(question, question.texts("button")[0])
        j.gone(question)
    j.check(re.search(r"\bSpot$", j.file_text("var", "admin", "dfmv"), re.M),
            "the protected movie was deleted without its password")

    j.choose(movies, "Rename", "Clear password")
    refused(j, "Clear password")
    j.check(j.file_text("var", "admin", "dfmv") == listed,
            "Clear password without the password changed the movie list")

    j.replace_text(movies, j.field_after(movies, "Width:"), "640\n")
    refused(j, "a new width")
    j.check(j.file_text("var", "admin", "dfmv") == listed,
            "a new width without the password changed the movie list")
    j.click(movies, "OK.")
    j.gone(movies)

    j.click(main, "Scenes...")
    scenes = j.window(re.compile(r"^Scenes of movie: Spot$"), timeout=10)
    j.replace_text(scenes, j.field_after(scenes, "Name:"), "shot-1")
    j.click(scenes, "New scene")
    refused(j, "New scene with the Movies dialog closed")
    j.check(list_rows(j.idle(), scenes) == [] and
            not glob.glob(os.path.join(j.folder, "movies", "*", "*.ba")),
            "New scene without the password made a scene")
    movies = j.wait_for("the Movies dialog", lambda m: m.find("Movies"), timeout=10)
    movies = j.movies_dialog(main, "Spot") if not expanded(movies) else movies
    j.replace_text(movies, j.field_after(movies, "Password:"), PASSWORD)
    j.click(scenes, "New scene")
    j.wait_for('"shot-1" listed', lambda m: list_rows(m, scenes) == ["shot-1"], timeout=10)
    j.check(not any(w.message() == PASSWORD_MESSAGE for w in j.idle().windows),
            "the password message came although the password was typed")
    j.click(scenes, "Close")
    j.gone(scenes)
    j.click(movies, "OK.")
    j.gone(movies)
    j.quit(main)
