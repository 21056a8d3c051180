#!/usr/bin/env python3
"""The Record panel's messages in German: the English base file that -s writes is translated
(the message about a capture while "Rotate:" configures the pegs gets a German text) and put into
var/langs/, German is chosen in the preferences while the Record panel is open, and a capture
asked for with "Rotate:" on "Configure pegs" is refused with the German message; nothing is
captured. English is chosen again at the end."""
import os
import re

from steps import MAIN_WINDOW, PREFERENCES, Journey, strip_rows

os.environ["TAMLO_TEST_CAPTURE_DEVICE"] = "1"

GERMAN = "Keine Aufnahme, solange Rotate die Stifte einrichtet oder ihre Erkennung testet."


def rotation_menu(j, level, shown):
    """The "Rotate:" menu button, showing its choice, on the row of "Timelapse" left of it (the
    panel leaves out its label where the row is narrow)."""
    fresh = j.current(level)
    timelapse = fresh.gadget("Timelapse", "button")
    menu = next((g for g in fresh.gadgets if g.kind == "button" and g.text == shown
                 and g.rect[2] <= timelapse.rect[0] and g.rect[1] == timelapse.rect[1]), None)
    j.check(menu is not None, f'the Record panel shows no rotation menu reading "{shown}"')
    return menu


def switch(j, language):
    main = j.wait_for("the main window", lambda m: m.find(MAIN_WINDOW))
    j.click(main, "About")
    preferences = j.window(PREFERENCES)
    j.choose(preferences, j.field_after(preferences, "Language:", "button"), language)
    j.click(preferences, "Close")
    j.gone(preferences)
    j.idle()


with Journey("capture_language") as j:
    main = j.first_start()
    j.quit(main)
    status, _ = j.command("-s", "germbase.lng")
    j.check(status == 0, f"-s germbase.lng ended with status {status}")
    j.step("translate the refused capture's message and install the file in var/langs/")
    lines = j.file_text("germbase.lng").split("\n")
    at = next((i for i, line in enumerate(lines) if re.match(r"no_capture_possible\s*=", line)), None)
    j.check(at is not None, "the file -s writes holds no entry no_capture_possible")
    end = at + 1
    while end < len(lines) and lines[end].startswith(" "):  # the text's continuation lines
        end += 1
    lines[at:end] = [f'no_capture_possible = "{GERMAN}"']
    german = "\n".join(lines)
    with open(os.path.join(j.folder, "var", "langs", "germbase.lng"), "w",
              encoding="utf-8") as f:
        f.write(german)
    main = j.restart()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    level = j.record_window(xsheet)
    switch(j, "Deutsch")  # the open Record panel is rebuilt in German
    j.screenshot(level, "record_german")
    j.choose(level, rotation_menu(j, level, "None"), "Configure pegs")
    j.idle()
    j.key(level, "Return")  # the capture key
    message = j.wait_for("the message about the refused capture", lambda m: next(
        (w for w in m.windows if "Aufnahme" in w.message() or "No capture" in w.message()), None),
        timeout=20)
    j.screenshot(message, "refused")
    j.check(message.message() == GERMAN, f'the message reads "{message.message()}"')
    j.check(strip_rows(j.map, level) == [], f"the level holds {strip_rows(j.map, level)}")
    j.click(message, message.texts("button")[0], "button")
    j.gone(message)
    j.choose(level, rotation_menu(j, level, "Configure pegs"), "None")
    j.click(level, "Close", "button")
    j.gone(level)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes, "Close")
    j.gone(scenes)
    switch(j, "English (US)")
    j.screenshot(j.map.find(MAIN_WINDOW), "main_english")
    j.quit(j.map.find(MAIN_WINDOW))
