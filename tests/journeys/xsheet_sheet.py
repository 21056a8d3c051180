"""The x-sheet window's left table as the journeys see it: the places of its cells, measured on
a screenshot from where the cursor is drawn, and the texts of its cells, read from a print of the
x-sheet to a file (ps2ascii)."""
import os
import re

from steps import run

ROWS = 8  # the frames compared in each print


class Sheet:
    """The x-sheet window's left table as the journey sees it: its cells' places, measured once
    from where the cursor is drawn, and the cells' texts, read from a print of the x-sheet."""

    def __init__(self, j, window):
        self.j, self.window, self.prints = j, window, 0
        self.table = next(g for g in window.gadgets if g.kind == "gadget" and g.rect[0] > 0)

    def _pixel(self, png, x, y):
        return run(["convert", png, "-format", f"%[hex:p{{{x},{y}}}]", "info:"]).strip()

    def _box_of(self, png, colour):
        """The bounding box (window coordinates) of the colour inside the table."""
        x1, y1, x2, y2 = self.table.rect
        geometry = run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                        "-fill", "white", "-opaque", f"#{colour}", "-fill", "black", "+opaque",
                        "white", "-format", "%@", "info:"]).strip()
        m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", geometry)
        w, h, x, y = map(int, m.groups())
        return x1 + x, y1 + y, x1 + x + w, y1 + y + h

    def measure(self):
        """Clicks near the top left of the table (the cursor goes to A1) and measures the cursor
        cell there, then one column to the right: the size of a cell and the step between the
        columns."""
        j = self.j
        start = (self.table.rect[0] + 40, self.table.rect[1] + 35)
        j.click(self.window, start)
        shot = j.screenshot(self.window, "cursor_a1")
        colour = self._pixel(shot, *start)
        self.a1 = self._box_of(shot, colour)
        j.key(self.window, "Right")
        shot = j.screenshot(self.window, "cursor_b1")
        b1 = self._box_of(shot, colour)
        self.pitch = b1[0] - self.a1[0]
        self.row_height = self.a1[3] - self.a1[1]
        j.check(self.pitch > 0 and self.row_height > 8,
                f"the cursor cells measure A1 {self.a1} and B1 {b1}")

    def cell(self, column, frame):
        """The middle of the cell of a column (0 for A) and frame (1 for the first)."""
        x1, y1, x2, y2 = self.a1
        return ((x1 + x2) // 2 + column * self.pitch,
                (y1 + y2) // 2 + (frame - 1) * self.row_height)

    def head(self, column):
        """A point of the name zone of a level's head, right of its identifier."""
        x1, y1, x2, _ = self.a1
        return x1 + (x2 - x1) * 3 // 4 + column * self.pitch, y1 - self.row_height // 2

    def cells(self, what):
        """Prints the x-sheet to a file and reads it back with ps2ascii: the level identifiers
        and names of the head line, and for each one the texts of frames 1 to ROWS. A click on
        an empty cell first ends any block, which the print would print alone."""
        j = self.j
        j.click(self.window, self.cell(0, 15))
        self.prints += 1
        job = os.path.join(j.folder, f"xsheet-{self.prints}.ps")
        j.choose(self.window, "Print", "50 rows/page")
        j.print_to_file(job, rows=50)
        j.step(f"read the printed cells with ps2ascii ({what})")
        lines = run(["ps2ascii", job]).splitlines()
        head_at = next(i for i, line in enumerate(lines) if "Movie:" in line) + 1
        head = lines[head_at]
        starts = [m.start() for m in re.finditer(r"\S+", head)]
        names = head.split()
        frames = {}
        for line in lines[head_at + 1:]:
            m = re.match(r"^\s*(\d+) ", line)
            if m and int(m.group(1)) not in frames:
                frames[int(m.group(1))] = line
        columns = {}
        for i, (start, name) in enumerate(zip(starts, names)):
            end = starts[i + 1] if i + 1 < len(starts) else None
            texts = []
            for f in range(1, ROWS + 1):
                line = frames.get(f, "")
                words = line[start:end].split() if end else line[start:].split()[:1]
                texts.append(" ".join(w for w in words if w != str(f)))
            columns[name] = texts
        return columns


def filled(texts):
    """The texts without the empty cells at the end."""
    texts = list(texts)
    while texts and not texts[-1]:
        texts.pop()
    return texts
