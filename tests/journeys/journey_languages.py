#!/usr/bin/env python3
"""A translation as a translator makes one: the program writes its texts with -s into a German
language file, twelve texts are changed in it with a text editor's means (one message with the
quote escapes around its names; ten with an accented letter, among them the main window's and
the user manual's titles, a level type, a sound category, the camera row's "No mover", the
playback override's field shape and the manual's history menu; two for the display settings'
sliders, one longer than the English), the file is installed in var/langs/, German is chosen in
the preferences and the program restarted from there with "Restart now": the twelve texts show
translated on screen, the rest in English, and the buttons that draw their own captions (a level
type, the x-sheet's Mark) place them as plain buttons do; -r reads the file without a bad line;
started with -l engl the program shows English again. A run of -s whose write of the file over
the one written before fails half-way ends with a failure status and leaves that one whole, with
nothing beside it."""
import os
import re
import shutil
import subprocess

from steps import MAIN_WINDOW, PREFERENCES, Journey

FILE = "germbase.lng"
# The keys of the twelve texts, their English texts as -s writes them (a long text split into
# pieces on the lines after its key) and their translations.
TRANSLATIONS = {
    "main_scenes": ("Scenes...", "Szenen..."),
    "main_about": ("About", "Über"),
    "main_title": ("Tamlo Animation", "Tamlo Animation für Trickfilm"),
    "overlay_29196": ("Overlay", "Überlagern"),
    "undefined": ("Undefined", "Ungeklärt"),
    "no_mover": ("No mover", "Keine Fahrt gewählt"),
    "manual_title": ("User manual in %s for Tamlo", "Benutzerhandbuch auf %s für Tamlo"),
    "manual_history": ("< History", "< Rückblick"),
    # A colon followed by a blank is written with two blanks: the file drops the first.
    "field_shape": ("Field shape:  (%s)", "Seitenverhältnis:  (%s)"),
    "slider_middle": ("Middle:  %d", "Mittlere Helligkeit:  %d"),
    "slider_max": ("Max.:  %d", "Höchstwert:  %d"),
    "quit_unsaved_scene": (
        'In movie \\^"%s\\\'", there are unsaved changes in scene \\^"%s\\\'". If you quit the '
        'program, these changes will be lost.',
        'Im Film \\^"%s\\\'" gibt es ungesicherte Änderungen in der Szene \\^"%s\\\'". Wenn Sie '
        'das Programm beenden, gehen diese Änderungen verloren.'),
}
QUESTION_SHOWN = ('Im Film "Unnamed" gibt es ungesicherte Änderungen in der Szene "shot-1". '
                  'Wenn Sie das Programm beenden, gehen diese Änderungen verloren.')


def translated(j, text):
    """The file's text with the twelve texts replaced: each key's line and the lines of its
    pieces give way to one line of the key and its translation."""
    lines = text.splitlines()
    for key, (english, german) in TRANSLATIONS.items():
        at = [i for i, line in enumerate(lines) if re.match(re.escape(key) + r"\s+=", line)]
        j.check(len(at) == 1, f"{FILE} holds {len(at)} lines of the key {key}")
        end = at[0] + 1
        while end < len(lines) and re.match(r'\s+"', lines[end]):
            end += 1
        pieces = re.findall(r'"((?:\\\^"|\\\'"|\\.|[^"\\])*)"', " ".join(lines[at[0]:end]).split("=", 1)[1])
        j.check("".join(pieces) == english, f"{key} reads {''.join(pieces)!r} in {FILE}")
        lines[at[0]:end] = [f'{key:<24}= "{german}"']
    return "\n".join(lines) + "\n"


def main_buttons(j):
    return j.wait_for("the main window", lambda m: m.find(MAIN_WINDOW)).texts("button")


def ink_box(png, rect, inset=2):
    """The box (x, y, width, height) of the dark text inside the rectangle, the inset (a button's
    frame) left out, relative to the rectangle's top left."""
    x1, y1, x2, y2 = rect[0] + inset, rect[1] + inset, rect[2] - inset, rect[3] - inset
    out = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                          "-colorspace", "gray", "-threshold", "40%", "-negate", "-format", "%@",
                          "info:"], capture_output=True, text=True).stdout
    w, h, x, y = map(int, re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out).groups())
    return x + inset, y + inset, w, h


def level_type_chosen(j, xsheet, table):
    """A click on level A's header opens its properties; the level type chosen by its translated
    name in the type menu shows on the menu's button, placed as a plain menu button (the stereo
    audio's) places its text: the accent above its first letter clear of the frame."""
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 10))
    properties = j.window("Level properties", timeout=10)
    j.choose(properties, j.field_after(properties, "Level type:", "button"), "Überlagern")
    j.idle()
    button = j.field_after(j.current(properties), "Level type:", "button")
    shot = j.screenshot(properties, "level_type")
    j.check(button.text == "Überlagern", f'the level type menu reads "{button.text}"')
    plain = j.field_after(j.current(properties), "Stereo audio:", "button")
    typed, normal = ink_box(shot, button.rect), ink_box(shot, plain.rect)
    j.check(abs(typed[0] - normal[0]) <= 1 and typed[1] >= 3,
            f"the level type's text lies at {typed[:2]} in its button, a plain menu button's at "
            f"{normal[:2]}")
    j.close(properties)


def level_window_texts(j, xsheet):
    """The x-sheet's Record opens the level window: its Sounds content names the sound category
    and its Movers content's camera row the mover, both in German."""
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: "), timeout=10)
    j.click(level, "Sounds", "button")
    j.wait_for("the Sounds content", lambda m: m.get(level.id).gadget("Category:", "label"))
    category = j.field_after(j.map.get(level.id), "Category:", "button")
    j.check(category.text == "Ungeklärt", f'the sound category reads "{category.text}"')
    j.click(level, "Movers", "button")
    rows = j.wait_for("the Movers content's layer list", lambda m: next(
        (g.rows for g in m.get(level.id).gadgets if g.kind == "list" and g.rows), None))
    j.screenshot(level, "movers")
    j.check(rows[-1].text == "Keine Fahrt gewählt", f'the camera row reads "{rows[-1].text}"')
    j.close(level)


def display_settings_labels(j, main):
    """The preferences' Display settings: the sliders' labels read the translated texts with
    their values, each whole: a text cut at its label's end inks the label's last column."""
    j.click(main, "Über")
    preferences = j.window(PREFERENCES)
    j.click(preferences, "Display settings")
    settings = j.window("Display settings", timeout=10)
    labels = [g for g in j.current(settings).gadgets if g.kind == "label"]
    middle = [g for g in labels if g.text == "Mittlere Helligkeit: 128"]
    highest = [g for g in labels if g.text == "Höchstwert: 255"]
    j.check(len(middle) == 3 and len(highest) == 3,
            f"the display settings' labels read {[g.text for g in labels]}")
    shot = j.screenshot(settings, "display_settings")
    for label in middle + highest:
        x, _, w, _ = ink_box(shot, label.rect, inset=0)
        j.check(x + w < label.rect[2] - label.rect[0],
                f'"{label.text}" reaches the right end of its label {label.rect}: cut')
    j.close(settings, preferences)


def mark_caption_placed(j, xsheet):
    """The x-sheet's Actions page: the Mark button draws its caption as the Edit button beside it
    does, centred on the height, clear of the frame."""
    j.click(xsheet, "Actions", "button")
    page = j.wait_for("the Actions page", lambda m: m.get(xsheet.id).gadget("Mark", "button"))
    fresh = j.current(xsheet)
    shot = j.screenshot(xsheet, "actions")
    mark = ink_box(shot, fresh.gadget("Mark", "button").rect)
    edit = ink_box(shot, fresh.gadget("Edit", "button").rect)
    j.check(page is not None and abs(mark[1] - edit[1]) <= 1 and mark[0] >= 3,
            f"the Mark button's caption lies at {mark[:2]}, the Edit button's at {edit[:2]}")


def override_shape_label(j, xsheet):
    """The x-sheet's "Override playback format" dialog names the field shape in German."""
    j.choose(xsheet, "Play", "Override playback format")
    dialog = j.window("Override playback defaults", timeout=10)
    labels = [g.text for g in j.current(dialog).gadgets if g.kind == "label"]
    j.check(any(re.match(r"Seitenverhältnis: \(.+\)$", text) for text in labels),
            f"the override dialog's labels read {labels}")
    j.click(dialog, "OK.")
    j.gone(dialog)


def manual_texts(j, main):
    """The scene list's Help opens the user manual: its title and its history menu in German."""
    j.click(main, "Szenen...")
    scenes = j.window(re.compile(r"^Scenes of movie: "), timeout=10)
    j.click(scenes, "Help")
    manual = j.window(re.compile(r"^Benutzerhandbuch "), timeout=10)
    j.check(re.match(r"Benutzerhandbuch auf .+ für Tamlo$", manual.title),
            f'the manual is titled "{manual.title}"')
    j.check(j.current(manual).gadget("< Rückblick", "button") is not None,
            f"the manual's buttons read {j.current(manual).texts('button')}")
    j.close(manual, scenes)


def unsaved_question(j, main):
    """A new scene through the scene list, an exposure typed into its x-sheet, then Quit: the
    question about the unsaved scene."""
    scenes = j.new_scene(main, "shot-1", button="Szenen...")
    j.click(scenes, "Edit scene")
    xsheet = j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)
    table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
    j.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
    j.type_text(xsheet, "12\n")
    level_type_chosen(j, xsheet, table)
    level_window_texts(j, xsheet)
    mark_caption_placed(j, xsheet)
    override_shape_label(j, xsheet)
    j.click(j.map.find(MAIN_WINDOW), "Quit")
    return j.window("Attention!", timeout=10)


with Journey("languages") as j:
    main = j.first_start()
    j.quit(main)

    status, _ = j.command("-s", FILE)
    j.check(status == 0, f"-s {FILE} ended with status {status}")
    written = j.file_text(FILE)
    j.check("TAMLO LOCALIZED TEXT FILE" in written[:400] and "German / Deutsch" in written[:400],
            f"{FILE} begins {written[:400]!r}")
    # A run whose write of the file again fails half-way (its files limited to half the file's
    # size) leaves the file written before whole.
    limit = len(written.encode("utf-8")) // 2
    j.check(os.path.getsize(os.path.join(j.data_root(), "tamlodbg")) < limit // 2,
            "the log is too large for the limit of the program's files")
    status, output = j.command("-s", FILE, file_limit=limit)
    j.check(status == 1, f"-s {FILE} with its write cut short ended with status {status}, "
                         f"output {output!r}")
    kept = j.file_text(FILE)
    j.check(kept == written, f"{FILE} is {len(kept)} characters after the cut run, not the "
                             f"{len(written)} written before")
    beside = [n for n in os.listdir(j.folder) if n.startswith(FILE) and n != FILE]
    j.check(not beside, f"the cut run left {beside} beside {FILE}")
    j.step(f"translate twelve texts of {FILE} and install it in var/langs/")
    with open(os.path.join(j.folder, "var", "langs", FILE), "w", encoding="utf-8") as f:
        f.write(translated(j, written))

    status, report = j.command("-r", os.path.join("var", "langs", FILE))
    j.check(status == 0 and "not read: syntax error" not in report,
            f"-r reports (status {status}): {report[:600]}")
    j.check("Szenen..." in report and "\n      Über\n" in report and
            'Im Film "%s" gibt es ungesicherte Änderungen' in report,
            f"-r does not show the translations: {report[:600]}")

    j.start(fresh=False)
    main = j.main_window_with_movie("Unnamed")
    j.click(main, "About")
    preferences = j.window(PREFERENCES)
    j.choose(preferences, j.field_after(preferences, "Language:", "button"), "Deutsch")
    j.screenshot(preferences, "german_chosen")
    # The language takes effect at once; the restart that shows it sticks comes from a cache
    # redirected in the same visit, whose question offers "Restart now".
    j.choose(preferences, j.field_after(preferences, "Cache:", "button"), "By settings")
    j.click(preferences, "Close")
    restart = j.window("Attention!", timeout=10)
    j.screenshot(restart, "restart_question")
    begun = j.file_text("tamlodbg").count("<-- Begin")
    j.click(restart, "Restart now")
    j.wait_for("the program's end and new begin in its log",
               lambda m: j.file_text("tamlodbg").count("<-- Begin") == begun + 1)
    j.wait_for("the main window in German", lambda m: m.find(MAIN_WINDOW) and
               m.find(MAIN_WINDOW).gadget("Über", "button"))
    buttons = main_buttons(j)
    j.check(buttons[:5] == ["Quit", "Über", "Playlist", "Editor", "Szenen..."],
            f"the main window's buttons read {buttons}")
    main = j.map.find(MAIN_WINDOW)
    j.check(re.match(r"Tamlo Animation für Trickfilm \S+$", main.title),
            f'the main window is titled "{main.title}"')
    shot = j.screenshot(main, "german")
    for text in ("Über", "Szenen..."):
        j.check_drawn(shot, main, main.gadget(text, "button"))

    display_settings_labels(j, main)
    manual_texts(j, main)
    question = unsaved_question(j, main)
    shot = j.screenshot(question, "german_question")
    j.check(question.message() == QUESTION_SHOWN, f'the question reads "{question.message()}"')
    for gadget in question.gadgets:
        if gadget.kind == "label":
            j.check_drawn(shot, question, gadget)
    j.click(question, "Don't save")
    status = j.exited()
    j.check(status == 0, f"the program ended with status {status}")

    j.start("-l", "engl", fresh=False)
    main = j.main_window_with_movie("Unnamed")
    buttons = main_buttons(j)
    j.check(buttons[:5] == ["Quit", "About", "Playlist", "Editor", "Scenes..."],
            f"with -l engl the main window's buttons read {buttons}")
    j.screenshot(main, "english_again")
    j.quit(main)
