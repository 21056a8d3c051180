#!/usr/bin/env python3
"""Sound: a WAV made by sox loaded as the sound item "speech" with the x-sheet's "Load item" and
opened with "Edit" in the level window's Sounds content; a phoneme and a word typed into the
lip-sync strip's label band, each label centred on its marker; the level window back on its
Pictures tab, the scene saved with "Save scene", the program quit and started again on the same
data root; the scene's x-sheet opened again, its "Record" and the level window's "Sounds" tab;
the x-sheet window brought up over the level window and the level window brought back: the
item is listed and current, the item commands are enabled, and the strip shows the waveform,
the row names and the typed breakdown as before the restart."""
import os
import re
import subprocess

from steps import MAIN_WINDOW, Journey, run

PHONEME, WORD = "AI", "hello"


def strip_of(window):
    """The lip-sync strip: the largest plain gadget of the Sounds content."""
    return max((g for g in window.gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))


def pixels(j, png, rect):
    """The pixels of the rect in the screenshot, as rows of (r, g, b)."""
    x1, y1, x2, y2 = rect
    data = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                           "-depth", "8", "rgb:-"], capture_output=True, timeout=60)
    j.check(data.returncode == 0, f"convert failed: {data.stderr[:200]!r}")
    width, raw = x2 - x1, data.stdout
    return [[tuple(raw[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(y2 - y1)]


def dark(p):
    return max(p) < 100


class StripShot:
    """A screenshot of the strip read as the user reads it: its background, the waveform's
    colour (that of the amplitude grid's full-width lines), the label band below the lowest of
    those lines, and the band's two text lines."""

    def __init__(self, j, png, rect):
        self.rect = rect
        self.rows = pixels(j, png, rect)
        width = len(self.rows[0])
        self.background = self.rows[len(self.rows) // 2][0]
        lines = [y for y, row in enumerate(self.rows)
                 if sum(p == row[width // 2] for p in row) > width * 0.95
                 and row[width // 2] != self.background]
        j.check(lines, "the strip shows no amplitude grid")
        self.band_top = lines[-1] + 1
        self.line_colour = self.rows[lines[-1]][width // 2]
        j.check(len(self.rows) - self.band_top > 20,
                f"the strip's label band is {len(self.rows) - self.band_top} pixels high")

    def wave(self):
        """The share of the area above the band in the waveform's colour, the grid's lines (rows
        of that colour between rows mostly of another) left out."""
        rows = self.rows[:self.band_top]
        width = len(rows[0])
        share = [sum(p == self.line_colour for p in row) / width for row in rows]
        kept = [share[y] for y in range(1, len(rows) - 1)
                if not (share[y] > 0.95 and share[y - 1] < 0.5 and share[y + 1] < 0.5)]
        return sum(kept) / max(len(kept), 1)

    def band(self):
        return self.rows[self.band_top:]

    def ink(self, x1, x2, lower):
        """The dark pixels of the band between the columns, in its upper or lower half."""
        band = self.band()
        half = len(band) // 2
        rows = band[half:] if lower else band[:half]
        return sum(dark(p) for row in rows for p in row[max(x1, 0):x2])

    def marker_columns(self):
        """The columns of the band that are dark along most of its height: the markers' lines."""
        band = self.band()
        return [x for x in range(len(band[0]))
                if sum(dark(row[x]) for row in band) > len(band) * 0.7]


def label_sides(shot, x, lower):
    """The label's ink left and right of its marker's line at x (the line itself left out)."""
    return shot.ink(x - 40, x - 1, lower), shot.ink(x + 2, x + 41, lower)


def xsheet_of_scene(j, main):
    scenes = j.scene_list(main)
    row = next(r for g in j.map.get(scenes.id).gadgets for r in g.rows if r.text == "shot-1")
    j.click(scenes, row)
    j.click(scenes, "Edit scene")
    return j.window(re.compile(r'^Exposure sheet: "shot-1"'), timeout=10)


def sound_shown(j, level):
    """Waits until the Sounds content lists "speech" as the current item with its commands
    enabled (they stay disabled while no sound is shown)."""
    def ready(m):
        w = m.get(level.id)
        tab = w and w.gadget("Sounds", "button")
        capture = w and w.gadget("Capture", "button")
        return (tab and "on" in tab.flags and capture and "disabled" not in capture.flags and
                any(r.text == "speech" and "current" in r.flags for g in w.gadgets for r in g.rows))
    j.wait_for('"speech" shown in the Sounds content', ready, timeout=10)
    return j.map.get(level.id)


with Journey("sound") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    wav = os.path.join(j.folder, "speech.wav")
    run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "300:900",
         "vol", "0.8"])
    j.load_item(xsheet, wav)
    row = j.wait_for('"speech" in the x-sheet\'s item list', lambda m: next(
        (r for g in m.get(xsheet.id).gadgets for r in g.rows if r.text == "speech"), None),
        timeout=10)
    j.click(xsheet, row)
    j.click(xsheet, "Edit")
    level = j.window(re.compile(r"^Record: .shot-1."), timeout=10)
    shown = sound_shown(j, level)
    j.check(j.field_after(shown, "Item:").text == "speech",
            f'the item field shows "{j.field_after(shown, "Item:").text}"')

    # A phoneme in the band's upper half at a quarter of the strip, a word in its lower half at
    # the middle; Return stores each.
    strip = strip_of(shown)
    shot = StripShot(j, j.screenshot(level, "loaded"), strip.rect)
    j.check(shot.wave() > 0.2, f"the loaded sound shows a waveform over {shot.wave():.0%}")
    x1, y1, x2, y2 = strip.rect
    band_top, band_bottom = y1 + shot.band_top, y2 - 3
    quarter = (band_bottom - band_top) // 4
    j.click(level, (x1 + (x2 - x1) // 4, band_top + quarter))
    j.type_text(level, PHONEME + "\n")
    j.click(level, (x1 + (x2 - x1) // 2, band_bottom - quarter))
    j.type_text(level, WORD + "\n")
    j.idle()
    typed = StripShot(j, j.screenshot(level, "typed"), strip.rect)
    markers = typed.marker_columns()
    j.check(len(markers) == 2, f"the band shows marker lines at {markers}, not two")
    for x, lower, text in ((markers[0], False, PHONEME), (markers[1], True, WORD)):
        left, right = label_sides(typed, x, lower)
        j.check(left > 3 and right > 3 and 0.4 < left / right < 2.5,
                f'"{text}" at x {x} is not centred on its marker: {left} dark pixels left of the '
                f"line, {right} right")
    j.check(typed.ink(0, 60, False) > 10 and typed.ink(0, 60, True) > 10,
            "the band shows no row names")

    j.click(level, "Pictures", "button")
    j.click(level, "Save scene", "button")
    j.quit(j.map.find(MAIN_WINDOW))

    main = j.restart()
    xsheet = xsheet_of_scene(j, main)
    j.click(xsheet, "Actions")
    j.click(xsheet, "Record", "button")
    level = j.window(re.compile(r"^Record: .shot-1."), timeout=10)
    j.click(level, "Sounds", "button")
    shown = sound_shown(j, level)
    strip = strip_of(shown)
    j.check(strip.rect[2] - strip.rect[0] > 200, f"the strip is {strip!r} after the restart")
    # The user goes back to the x-sheet window, which comes up over the level window, and then to
    # the level window again (the screenshot brings it to the front).
    j.x.raise_and_focus(xsheet.id)
    j.idle()
    after = StripShot(j, j.screenshot(level, "reopened"), strip.rect)
    j.check(abs(after.wave() - typed.wave()) < 0.05,
            f"after the restart the waveform covers {after.wave():.0%} of the strip, before "
            f"{typed.wave():.0%}")
    j.check(after.ink(0, 60, False) > 10 and after.ink(0, 60, True) > 10,
            "after the restart the band shows no row names")
    if strip.rect == typed.rect:
        j.check(after.band() == typed.band(),
                "after the restart the label band does not show the breakdown as before")
    else:
        reopened = after.marker_columns()
        j.check(len(reopened) == 2 and after.ink(reopened[0] - 40, reopened[0] + 41, False) > 10
                and after.ink(reopened[1] - 40, reopened[1] + 41, True) > 10,
                f"after the restart the band shows marker lines at {reopened} without the labels")
    j.quit(j.map.find(MAIN_WINDOW))
