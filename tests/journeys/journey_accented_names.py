#!/usr/bin/env python3
"""A day's work under names with accented letters: a movie named in the Movies dialog, a scene
named in the scene list, a picture loaded from a file whose name has accented letters (a PNG
made by ImageMagick in a folder with a blank and an accented letter in its name), that item's
name typed into a cell, the scene's level window opened, the scene played, its frame saved with
the player's "To file", the scene added to the playlist. Each name reads as typed wherever the
program shows it: the scene list's title names the movie, the level window's the scene, the cell
holds the item (read from the x-sheet printed to a file with ps2ascii) and shows its name as
wide as the item list does, the player's level list names the scene, the playlist draws its name
as wide as the scene list does; the frame file has the movie's size (identify)."""
import os
import re
import subprocess

from steps import Journey

MOVIE = "F\u00eflm \u00e4"
SCENE = "Szene \u00f6"
FOLDER = "Zeichnungen \u00dc"
ITEM = "B\u00e4ume \u00fc"
FRAME = "Bild \u00e9.png"


def ink_columns(png, rect, light_ink):
    """The columns of the rectangle that hold text: pixels far from the area's background (light
    text on a dark band, or dark text on a light one)."""
    x1, y1, x2, y2 = rect
    out = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                          "-colorspace", "gray", "-threshold", "80%" if light_ink else "40%",
                          "-compress", "none", "pbm:-"], capture_output=True, text=True).stdout
    bits = out.split()[3:]
    width = x2 - x1
    return [x for x in range(width)
            if any(bits[y * width + x] == ("0" if light_ink else "1") for y in range(y2 - y1))]


def text_width(columns, skip):
    """The width from the first to the last ink column at or after the skipped ones (a row's
    kind symbol, a cell's edge)."""
    columns = [x for x in columns if x >= skip]
    return columns[-1] - columns[0] + 1 if columns else 0


def first_word_run(columns, skip, gap):
    """The width of the first run of ink columns at or after the skipped ones, gaps of up to
    `gap` columns (between letters and words) bridged."""
    columns = [x for x in columns if x >= skip]
    if not columns:
        return 0
    end = columns[0]
    for x in columns[1:]:
        if x - end > gap:
            break
        end = x
    return end - columns[0] + 1


def rows(ui_map, window):
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets for r in g.rows] if fresh else []


with Journey("accented_names") as j:
    main = j.first_start()
    j.click(main, "Unnamed")
    movies = j.window("Movies", timeout=10)
    j.click(movies, "More control")
    j.wait_for("the expanded Movies dialog",
               lambda m: m.get(movies.id) and m.get(movies.id).gadget("Name:", "label"))
    j.replace_text(movies, j.field_after(movies, "Name:"), MOVIE)
    j.choose(movies, "New", "720x576@25 4:3 PAL DVD")
    j.wait_for(f'the movie "{MOVIE}" listed', lambda m: MOVIE in rows(m, movies), timeout=10)
    j.click(movies, "OK.")
    j.gone(movies)
    main = j.main_window_with_movie(MOVIE)

    scenes, xsheet = j.new_scene_xsheet(main, SCENE)
    j.check(j.map.get(scenes.id).title == f"Scenes of movie: {MOVIE}",
            f'the scene list is titled "{j.map.get(scenes.id).title}"')
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: "), timeout=10)
    j.check(level.title == f"Record: \u201c{SCENE}\u201d",
            f'the level window is titled "{level.title}"')
    j.close(level)

    folder = os.path.join(j.folder, FOLDER)
    os.makedirs(folder)
    picture = os.path.join(folder, ITEM + ".png")
    subprocess.run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                    "circle 32,24 32,8", picture], check=True)
    j.load_item(xsheet, picture)
    # The item list draws its rows itself; the map gives the names as the scene holds them.
    j.wait_for("the item listed", lambda m: len(rows(m, xsheet)) == 1, timeout=10)
    j.screenshot(xsheet, "item_loaded")

    table = next(g for g in j.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, ITEM + "\n")
    j.key(xsheet, "Escape")
    shot = j.screenshot(xsheet, "cell_typed")
    # The cell shows the name as the item list does: its text is as wide there as in the list.
    row = next(r for g in j.map.get(xsheet.id).gadgets for r in g.rows)
    cell = (table.rect[0] + 2, table.rect[1] + 26, table.rect[0] + 82, table.rect[1] + 44)
    listed_width = text_width(ink_columns(shot, row.rect, "current" in row.flags),
                              row.rect[3] - row.rect[1])
    cell_width = text_width(ink_columns(shot, cell, False), 3)
    j.check(listed_width > 10 and abs(cell_width - listed_width) <= 2,
            f"the cell's text is {cell_width} pixels wide, the item list's {listed_width}")
    job = os.path.join(j.folder, "sheet.ps")
    j.choose(xsheet, "Print", "50 rows/page")
    j.print_to_file(job)
    _, text = j.check_postscript(job, "Tamlo exposure sheet")
    first = next((line for line in text.splitlines() if re.match(r"\s*1\s", line)), "")
    j.check(ITEM in first, f'the printed frame 1 reads "{first.strip()}", not the item "{ITEM}"')

    j.choose(xsheet, "Play", "Launch playback window")
    player = j.window(re.compile(r"^Playback"), timeout=10)
    listed = j.wait_for("the player's level list", lambda m: rows(m, player), timeout=10)
    j.screenshot(player, "level_list")
    j.check(listed[0] == SCENE, f'the player\'s level list names the scene "{listed[0]}"')

    # The frame written with "To file" has the movie's size, whatever the view's.
    j.choose(player, "To file", "Final quality")
    selector = j.window("Save current frame to file", timeout=10)
    # The Path field keeps at least half its row beside the menu of the paths remembered (the
    # picture's long folder among them).
    path = j.wait_for("the selector's Path field", lambda m: m.get(selector.id) and next(
        (g for g in m.get(selector.id).gadgets if g.kind == "input" and g.rect[1] < 30), None))
    row = j.map.get(selector.id).width - path.rect[0]
    j.check(path.rect[2] - path.rect[0] >= row // 2 - 8,
            f"the Path field is {path.rect[2] - path.rect[0]} pixels wide in a row of {row}")
    j.replace_text(selector, j.field_after(selector, "Path:"), folder + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), FRAME)
    j.click(selector, "Save", "button")
    j.gone(selector)
    frame = os.path.join(folder, FRAME)
    j.wait_for(f'the frame "{frame}"', lambda m: os.path.exists(frame))
    j.idle()
    size = subprocess.run(["identify", "-format", "%m %w %h", frame], capture_output=True,
                          text=True).stdout
    j.check(size == "PNG 720 576", f"identify reads the frame as {size!r}, not a 720 x 576 PNG")
    j.click(player, "Close")
    j.gone(player)

    # The scene added to the playlist: its row names the scene as the scene list does.
    j.click(main, "Playlist")
    playlist = j.window(re.compile(r"^Playlist of movie "), timeout=10)
    scene_row = next(r for g in j.current(scenes).gadgets for r in g.rows if r.text == SCENE)
    j.click(scenes, scene_row)
    j.click(playlist, "Add to playlist")
    j.wait_for("a row in the playlist", lambda m: any(rows(m, playlist)), timeout=10)
    list_shot = j.screenshot(scenes, "scene_row")
    scene_row = next(r for g in j.current(scenes).gadgets for r in g.rows if r.text == SCENE)
    # The scene list's row begins with its mark, the playlist's with its transition column, and
    # the playlist draws its current row dark on a light band.
    listed_width = first_word_run(ink_columns(list_shot, scene_row.rect, "current" in scene_row.flags),
                                  scene_row.rect[3] - scene_row.rect[1], 8)
    shot = j.screenshot(playlist, "playlist_row")
    entry = next(r for g in j.map.get(playlist.id).gadgets for r in g.rows if r.text)
    height = entry.rect[3] - entry.rect[1]
    entry_width = first_word_run(ink_columns(shot, entry.rect, False), height // 2 + 2, 8)
    j.check(listed_width > 10 and abs(entry_width - listed_width) <= 2,
            f"the playlist names the scene {entry_width} pixels wide, the scene list "
            f"{listed_width}")
    j.click(playlist, "Close")
    j.gone(playlist)
    j.quit(main, answer="Don't save")
