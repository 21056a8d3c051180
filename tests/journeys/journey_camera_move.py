#!/usr/bin/env python3
"""A camera move on the camera row of the x-sheet's mover level window, made with the pointer
and typed values: a press in the camera view starts a motion path and the drag places its second
point; the Extend key with the pointer over the view adds a third point there; the points' X and
Y are then typed exactly, the middle one made a key, and the path's length typed, so that the
keys stand at frames 1, 12 and 24. The view draws the path through the three points. Frames
typed into the frame field and stepped with the frame bar's arrow play the move: the camera
stands at each key on its frame and moves along the path a little every frame, never jumping.
One key's X is typed anew, which moves the path, and Undo puts the view back as it was.

Where the view shows what is found from the screenshot alone: the camera field's frame (its
dark blue lines, one field unit being half its height) places field points in the window; the
camera of the frame shown is drawn as a line up from its position, one field unit long, with a
line of the same length across its top end, in the paths' dark red."""
import subprocess

from steps import Journey, camera_row_window, largest_view, pointer_dragged

FIELD_FRAME = (0, 0, 63)
PATH_RED = (63, 0, 0)
# The keys: at frames 1, 12 and 24 of a path 23 frames long, the two segments' lengths being
# 11 to 12 (the points' speeds are all the same).
KEYS = [(-0.66, 0.44), (0.0, 0.0), (0.6, -0.6235)]
FRAMES = [1, 12, 24]


class Picture:
    """The pixels of the view's rect in a screenshot of the window."""

    def __init__(self, j, png, rect):
        x1, y1, x2, y2 = rect
        self.left, self.top, self.width, self.height = x1, y1, x2 - x1, y2 - y1
        result = subprocess.run(["convert", png, "-crop", f"{self.width}x{self.height}+{x1}+{y1}",
                                 "+repage", "-depth", "8", "rgb:-"], capture_output=True,
                                timeout=60)
        j.check(result.returncode == 0, f"convert failed: {result.stderr.decode().strip()}")
        self.rgb = result.stdout

    def at(self, x, y):
        """The colour at the window point, None outside the view."""
        x, y = x - self.left, y - self.top
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def points(self, colour):
        return [(self.left + i // 3 % self.width, self.top + i // 3 // self.width)
                for i in range(0, len(self.rgb), 3) if tuple(self.rgb[i:i + 3]) == colour]

    def near(self, point, colour, reach=2):
        x, y = round(point[0]), round(point[1])
        return any(self.at(x + dx, y + dy) == colour
                   for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1))


class Field:
    """Field units to window pixels, from the camera field's frame in a screenshot: the rows and
    columns that the frame's four lines fill."""

    def __init__(self, j, picture):
        navy = picture.points(FIELD_FRAME)
        rows, columns = {}, {}
        for x, y in navy:
            rows[y] = rows.get(y, 0) + 1
            columns[x] = columns.get(x, 0) + 1
        long_rows = [y for y, n in rows.items() if n > 60]
        long_columns = [x for x, n in columns.items() if n > 45]
        j.check(len(long_rows) >= 2 and len(long_columns) >= 2,
                "the camera view shows no camera field frame")
        top, bottom = min(long_rows), max(long_rows)
        left, right = min(long_columns), max(long_columns)
        self.cx, self.cy = (left + right) / 2, (top + bottom) / 2
        self.unit = (bottom - top) / 2
        aspect = (right - left) / (bottom - top)
        j.check(1.25 < aspect < 1.42, f"the field frame is {right - left}x{bottom - top}, not 4:3")

    def pixel(self, point):
        return self.cx + point[0] * self.unit, self.cy - point[1] * self.unit

    def point(self, pixel):
        return (pixel[0] - self.cx) / self.unit, (self.cy - pixel[1]) / self.unit


def camera_of(picture, field):
    """The camera's position in field units: the middle of the dark red line across, about a
    field unit long, that tops the camera's up line, one unit below it. The line may be broken
    where a marker square is drawn over it."""
    rows = {}
    for x, y in picture.points(PATH_RED):
        rows.setdefault(y, []).append(x)
    best = None
    for y, xs in rows.items():
        xs.sort()
        start = previous = xs[0]
        count = 1
        for x in xs[1:] + [None]:
            if x is not None and x - previous <= 14:
                previous, count = x, count + 1
                continue
            extent = previous - start + 1
            if 0.8 * field.unit <= extent <= 1.25 * field.unit and count >= 0.5 * field.unit and (
                    best is None or count > best[0]):
                best = (count, (start + previous) / 2, y)
            if x is not None:
                start = previous = x
                count = 1
    if best is None:
        return None
    _, x, y = best
    return field.point((x, y + field.unit))


def distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5


def value(j, window, label):
    return float(j.field_after(j.current(window), label).text)


def typed(j, window, label, text):
    """Types the value with Return into the field after the label; waits until it is shown."""
    j.replace_text(window, j.field_after(j.current(window), label), f"{text}\n")
    j.wait_for(f"{label} {text}", lambda m: abs(float(j.field_after(
        m.get(window.id), label).text or "nan") - float(text)) < 1e-4, timeout=10)


def at_values(j, window, point, what, tolerance):
    x, y = value(j, window, "X:"), value(j, window, "Y:")
    j.check(distance((x, y), point) < tolerance,
            f"{what} stands at ({x}, {y}), not at {point}")


with Journey("camera_move") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")
    camera = camera_row_window(j, xsheet)
    view = largest_view(j.current(camera))
    empty = Picture(j, j.screenshot(camera, "camera_row"), view.rect)
    field = Field(j, empty)
    pixel = [tuple(round(v) for v in field.pixel(p)) for p in KEYS]

    # With the pointer: a press at the first key starts the path, the drag takes its second
    # point to the second key, and the Extend key "e" adds a third point under the pointer.
    pointer_dragged(j, camera, pixel[0], pixel[1])
    at_values(j, camera, KEYS[1], "the dragged second point", 0.05)
    j.x.pointer_to(*j.x.to_root(camera.id, *pixel[2]))
    j.key(camera, "e")
    j.wait_for("the third point under the pointer", lambda m: distance(
        (float(j.field_after(m.get(camera.id), "X:").text),
         float(j.field_after(m.get(camera.id), "Y:").text)), KEYS[2]) < 0.05, timeout=10)

    # Typed values: each point picked by a click on its marker, its X and Y typed.
    typed(j, camera, "X:", KEYS[2][0])
    typed(j, camera, "Y:", KEYS[2][1])
    for index in (0, 1):
        j.click(camera, pixel[index])
        j.wait_for(f"point {index} picked", lambda m: distance(
            (float(j.field_after(m.get(camera.id), "X:").text),
             float(j.field_after(m.get(camera.id), "Y:").text)), KEYS[index]) < 0.05, timeout=10)
        typed(j, camera, "X:", KEYS[index][0])
        typed(j, camera, "Y:", KEYS[index][1])
    j.click(camera, "Key position")
    j.wait_for("the second point a key", lambda m: "on" in m.get(camera.id).gadget(
        "Key position").flags, timeout=10)
    typed(j, camera, "Length:", 23)

    # The path drawn through the three keys: the paths' red along both segments.
    path = Picture(j, j.screenshot(camera, "path"), view.rect)
    for a, b in zip(KEYS, KEYS[1:]):
        for share in (0.25, 0.5, 0.75):
            point = tuple(u + (v - u) * share for u, v in zip(a, b))
            j.check(path.near(field.pixel(point), PATH_RED),
                    f"the view draws no path at field point {point} between {a} and {b}")
    off_path = (0.6, 0.6)
    j.check(not path.near(field.pixel(off_path), PATH_RED, 4),
            f"the view draws the path at {off_path}, far from its keys")

    # Played: typed frame numbers show the camera at the keys, the frame bar's arrow steps it
    # along the path frame by frame.
    frame_field = max((g for g in j.current(camera).gadgets
                       if g.kind == "input" and g.rect[2] <= view.rect[2]), key=lambda g: g.rect[1])

    def frame_shown(m, frame):
        return any(g.kind == "input" and g.rect == frame_field.rect and g.text == str(frame)
                   for g in m.get(camera.id).gadgets)

    for frame, key in zip(FRAMES, KEYS):
        j.replace_text(camera, frame_field, f"{frame}\n")
        j.wait_for(f"frame {frame} shown", lambda m: frame_shown(m, frame), timeout=10)
        shown = camera_of(Picture(j, j.screenshot(camera, f"key_at_{frame}"), view.rect), field)
        j.check(shown is not None and distance(shown, key) < 0.04,
                f"at frame {frame} the camera stands at {shown}, not at the key {key}")

    j.replace_text(camera, frame_field, "1\n")
    j.wait_for("frame 1 shown", lambda m: frame_shown(m, 1), timeout=10)
    bar = next(g for g in j.current(camera).gadgets
               if g.kind == "scroller" and g.rect[1] >= frame_field.rect[1] - 2
               and g.rect[2] <= frame_field.rect[0])
    right_arrow = (bar.rect[2] - 6, (bar.rect[1] + bar.rect[3]) // 2)
    length = distance(KEYS[0], KEYS[1]) + distance(KEYS[1], KEYS[2])
    places = [camera_of(Picture(j, j.screenshot(camera, "frame_1"), view.rect), field)]
    for frame in range(2, 25):
        j.click(camera, right_arrow)
        j.wait_for(f"frame {frame} shown", lambda m: frame_shown(m, frame), timeout=10)
        places.append(camera_of(Picture(j, j.screenshot(camera, f"frame_{frame}"), view.rect),
                                field))
        j.check(places[-1] is not None, f"frame {frame} shows no camera")
        step = distance(places[-1], places[-2])
        j.check(0.2 * length / 23 < step < 2 * length / 23,
                f"from frame {frame - 1} to {frame} the camera moves by {step:.3f} field units, "
                f"where the path's {length:.3f} over 23 frames give {length / 23:.3f} a frame")

    # One key edited and undone: the middle key's X typed anew moves the path, Undo takes it
    # back and the view is as it was.
    j.replace_text(camera, frame_field, "12\n")
    j.wait_for("frame 12 shown", lambda m: frame_shown(m, 12), timeout=10)
    j.click(camera, pixel[1])
    j.wait_for("the middle key picked", lambda m: distance(
        (float(j.field_after(m.get(camera.id), "X:").text),
         float(j.field_after(m.get(camera.id), "Y:").text)), KEYS[1]) < 1e-4, timeout=10)
    before = Picture(j, j.screenshot(camera, "before_edit"), view.rect)
    typed(j, camera, "X:", 0.3)
    edited = Picture(j, j.screenshot(camera, "edited"), view.rect)
    j.check(edited.rgb != before.rgb, "the edited key left the view as it was")
    moved = tuple((u + v) / 2 for u, v in zip(KEYS[0], (0.3, 0.0)))
    j.check(edited.near(field.pixel(moved), PATH_RED),
            f"the edited path does not run through {moved} to the key's new place")
    j.click(camera, "Undo", "button")
    j.wait_for("X back at 0", lambda m: abs(float(j.field_after(
        m.get(camera.id), "X:").text)) < 1e-4, timeout=10)
    undone = Picture(j, j.screenshot(camera, "undone"), view.rect)
    j.check(undone.rgb == before.rgb, "after Undo the view differs from the view before the edit")

    # The move was never captured: the quit asks first, and "Close" gives it up.
    j.click(main, "Quit")
    question = j.wait_for("the question about the move not captured", lambda m: next(
        (w for w in m.windows if "has not been captured and will be lost" in w.message()), None),
        timeout=10)
    j.click(question, "Close", "button")
    status = j.exited()
    j.check(status == 0, f"the program ended with status {status}")
