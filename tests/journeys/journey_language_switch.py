#!/usr/bin/env python3
"""The language switched in the preferences while a scene with unsaved work is open in its
x-sheet: German, English, German and English again, each shown on the main window at once; the
x-sheet keeps the work and its Save writes it."""
import glob
import os
import re

from steps import MAIN_WINDOW, PREFERENCES, Journey


def scene_data(j):
    return {p: open(p, "rb").read()
            for p in glob.glob(os.path.join(j.folder, "movies", "*", "*.ba"))}


def switch(j, language):
    main = j.wait_for("the main window", lambda m: m.find(MAIN_WINDOW))
    j.click(main, main.texts("button")[1])
    preferences = j.window(PREFERENCES)
    j.choose(preferences, j.field_after(preferences, "Language:", "button"), language)
    j.screenshot(preferences, f"chosen_{language.split()[0]}")
    j.click(preferences, "Close")
    j.gone(preferences)
    ui_map = j.idle()
    j.screenshot(j.map.find(MAIN_WINDOW), f"main_{language.split()[0]}")
    return ui_map


with Journey("language_switch") as j:
    main = j.first_start()
    j.quit(main)
    status, _ = j.command("-s", "germbase.lng")
    j.check(status == 0, f"-s germbase.lng ended with status {status}")
    j.step("install the written German file in var/langs/")
    with open(os.path.join(j.folder, "var", "langs", "germbase.lng"), "w",
              encoding="utf-8") as f:
        f.write(j.file_text("germbase.lng").replace('"Scenes..."', '"Szenen..."'))
    main = j.restart()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    j.expose(xsheet, "a001", 1)
    for language, scenes_button in (("Deutsch", "Szenen..."), ("English (US)", "Scenes..."),
                                    ("Deutsch", "Szenen..."), ("English (US)", "Scenes...")):
        ui_map = switch(j, language)
        buttons = ui_map.find(MAIN_WINDOW).texts("button")
        j.check(scenes_button in buttons,
                f"with {language} chosen the main window's buttons read {buttons}")
    xsheet = ui_map.get(xsheet.id)
    j.check(xsheet is not None, "the x-sheet window is gone after the switch")
    j.screenshot(xsheet, "xsheet_back")
    j.click(xsheet, "Save")
    j.wait_for("a001 saved", lambda m: any(b"a001" in d for d in scene_data(j).values()),
               timeout=20)
    j.click(xsheet, "Close")
    j.gone(xsheet)
    j.click(scenes, "Close")
    j.gone(scenes)
    j.quit(j.map.find(MAIN_WINDOW))
