#!/usr/bin/env python3
"""Two stations and the Movies dialog: a movie one station creates is listed in the other's open
Movies dialog, and a rename on the other station reaches the first one's dialog and main window."""
import re

from steps import Journey, list_rows


with Journey("two_station_movies") as j:
    pair = j.two_stations()
    main_a, b, main_b = pair.main_a, pair.b, pair.main_b
    movies_b = b.movies_dialog(main_b, "Unnamed")
    movies_a = j.movies_dialog(main_a, "Unnamed")
    j.replace_text(movies_a, j.field_after(movies_a, "Name:"), "Spot")
    j.click(movies_a, "New")
    j.wait_for('"Spot" listed on a', lambda m: "Spot" in list_rows(m, movies_a), timeout=10)
    # The row is taken from the map that lists it: the list is drawn anew at each reading.
    row = b.wait_for('"Spot" listed on b', lambda m: next(
        (r for g in m.get(movies_b.id).gadgets for r in g.rows if r.text == "Spot"), None), timeout=75)
    b.screenshot(movies_b, "listed_on_b")
    b.click(movies_b, row)
    b.wait_for('"Spot" chosen on b', lambda m: m.get(movies_b.id).gadget("Spot", "input"),
               timeout=10)
    b.replace_text(movies_b, b.field_after(movies_b, "Name:"), "Spot two")
    b.click(movies_b, "Rename")
    b.wait_for('"Spot two" listed on b', lambda m: "Spot two" in list_rows(m, movies_b), timeout=10)
    j.wait_for('"Spot two" listed on a', lambda m: list_rows(m, movies_a) == ["Spot two", "Unnamed"]
               or sorted(list_rows(m, movies_a)) == ["Spot two", "Unnamed"], timeout=75)
    j.screenshot(movies_a, "renamed_on_a")
    # The main window's movie button follows the list it has read.
    j.wait_for("a's main window showing \"Spot two\"",
               lambda m: m.get(main_a.id).gadget("Spot two", "button"), timeout=10)
    j.click(movies_a, "OK.")
    j.gone(movies_a)
    b.click(movies_b, "OK.")
    b.gone(movies_b)
    b.quit(b.main_window_with_movie("Spot two"))
    j.quit(j.main_window_with_movie("Spot two"))
