#!/usr/bin/env python3
"""Movies dialog: at its first size it shows every gadget, collapsed and expanded, each inside
the window, none over another and each text drawn; a new movie made from a format preset with a
password is listed at once and written to the movie list with its password hashed, and the main
window's movie button shows its name; the dialog opened again refuses a rename under a wrong
password with the password message and takes it under the right one without a message."""
import re

from steps import Journey

PRESET = "1920x1080@24 Full HD"
PASSWORD = "Secret7"
PASSWORD_MESSAGE = ("This movie is protected by a password. You must enter the right password "
                    "before you change movie parameters. The password is case-sensitive.")


COLLAPSED = [("label", "List of movies"), ("button", "More control"), ("button", "Help"),
             ("button", "OK.")]
EXPANDED = [("label", "Name:"), ("label", "Password:"), ("button", "New"), ("button", "Delete"),
            ("button", "Rename"), ("button", "Cleanup"), ("label", "Frames/sec:"),
            ("label", "Width:"), ("label", "Height:"), ("check", "Marker follows scene creation"),
            ("label", "Pixel sharpness:"), ("label", "Final unfocus:"), ("label", "Added noise:"),
            ("label", "Interlace filter:"), ("check", "Extra gamma correction"),
            ("button", "Setup"), ("button", "Load values"), ("button", "Save values"),
            ("button", "Help"), ("button", "OK.")]


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_gadgets(j, window, wanted, name):
    """Every wanted gadget is shown inside the window with its text drawn; no two overlap."""
    shot = j.screenshot(window, name)
    window = j.map.get(window.id)
    for kind, text in wanted:
        gadget = window.gadget(text, kind)
        j.check(gadget is not None, f'the {name} dialog shows no {kind} "{text}"; it shows '
                                    f"{window.texts()}")
        x1, y1, x2, y2 = gadget.rect
        j.check(0 <= x1 < x2 <= window.width and 0 <= y1 < y2 <= window.height,
                f"{gadget!r} lies outside the {window.width} x {window.height} window")
        j.check_drawn(shot, window, gadget)
    placed = [g for g in window.gadgets if g.kind in ("label", "button", "check", "input", "list")]
    for i, a in enumerate(placed):
        for b in placed[i + 1:]:
            j.check(not overlap(a.rect, b.rect), f"{a!r} and {b!r} lie over each other")


def expanded(window):
    return window and window.gadget("Name:", "label") and window.gadget("Password:", "label")


with Journey("movies") as j:
    main = j.first_start()
    j.click(main, "Unnamed")
    movies = j.window("Movies", timeout=10)
    j.check(any(r.text == "Unnamed" for g in movies.gadgets for r in g.rows),
            "the Movies dialog does not list the movie Unnamed")
    check_gadgets(j, movies, COLLAPSED, "collapsed")
    j.click(movies, "More control")
    j.wait_for("the Name and Password fields of the expanded dialog",
               lambda m: expanded(m.get(movies.id)), timeout=10)
    check_gadgets(j, movies, EXPANDED, "expanded")

    j.replace_text(movies, j.field_after(movies, "Name:"), "Spot")
    j.replace_text(movies, j.field_after(movies, "Password:"), PASSWORD)
    j.choose(movies, "New", PRESET)
    listed = j.wait_for('the new movie "Spot" listed and chosen', lambda m: next(
        (r for g in m.get(movies.id).gadgets for r in g.rows
         if r.text == "Spot" and "current" in r.flags), None), timeout=10)
    movies = j.map.get(movies.id)
    j.check(j.field_after(movies, "Width:").text == "1920" and
            j.field_after(movies, "Height:").text == "1080",
            "the new movie does not show the preset's size 1920 x 1080")
    j.check(j.field_after(movies, "Frames/sec:").text.startswith("24"),
            "the new movie does not show the preset's rate 24")
    j.screenshot(movies, "new_movie")
    movie_list = j.file_text("var", "admin", "dfmv")
    j.check(re.search(r"\bSpot$", movie_list, re.M), "the movie list does not name Spot")
    j.check(PASSWORD not in movie_list, "the movie list holds the password as clear text")

    j.click(movies, "OK.")
    j.gone(movies)
    main = j.main_window_with_movie("Spot")

    for typed, accepted in (("secret7", False), (PASSWORD, True)):
        j.click(main, "Spot")
        movies = j.window("Movies", timeout=10)
        if not expanded(movies):
            j.click(movies, "More control")
            movies = j.map.get(movies.id)
        j.replace_text(movies, j.field_after(movies, "Password:"), typed)
        j.replace_text(movies, j.field_after(movies, "Name:"), "Spot renamed")
        j.click(movies, "Rename")
        if not accepted:
            message = j.wait_for("the password message", lambda m: next(
                (w for w in m.windows if w.message() == PASSWORD_MESSAGE), None), timeout=10)
            j.screenshot(message, "wrong_password")
            j.check("Spot renamed" not in j.file_text("var", "admin", "dfmv"),
                    "the movie was renamed under a wrong password")
            j.click(message, message.texts("button")[0])
            j.gone(message)
        else:
            j.wait_for('the renamed movie listed', lambda m: any(
                r.text == "Spot renamed" for g in m.get(movies.id).gadgets for r in g.rows),
                timeout=10)
            j.check("Spot renamed" in j.file_text("var", "admin", "dfmv"),
                    "the movie list does not hold the new name")
            j.check(not any(w.message() == PASSWORD_MESSAGE for w in j.idle().windows),
                    "the password message came although the right password was typed")
            j.screenshot(movies, "right_password")
        j.click(movies, "OK.")
        j.gone(movies)
        main = j.main_window_with_movie("Spot renamed" if accepted else "Spot")
    j.quit(main)
