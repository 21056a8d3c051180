"""The step library of the journeys: the built program driven as a user drives it.

A journey starts the program (the build's app/tamlo, hard-linked into the folder "program" of a
fresh folder together with the files the build ships beside it, the fresh folder being, through
-p, its data root, so the program asks its first-run question and keeps its own log "tamlodbg"
there) on the display in DISPLAY, and acts only through the pointer and the keys (XTest). It
finds windows and gadgets in the program's window map (the file that TAMLO_UI_MAP names, written
by gui/ui_map.cpp whenever the program goes idle): each open window with its X id, title and
gadgets (kind, rect, text, flags), list rows, popup entries.

Steps (methods of Journey; each prints its time, and the first that fails ends the journey):
  install()                         the program installed beside a fresh data root, not started
  start(), first_start()            start the program; first_start also accepts the first-run
                                    questions and preferences and answers the main window;
                                    start(fresh=False) starts it again on the same data root
  two_stations(scene, xsheet, station_scenes)
                                    first_start, a new scene, a second station "b" on the same
                                    data tree (with its scene list): the windows as Stations
  command(*options)                 a run with options that end it (-s, -r): status, output
  restart()                         after quit(): start(fresh=False), the main window answered
  window(title) -> Window           wait until a window of this program has the title
  gone(window)                      wait until the window is closed
  click(window, what, kind=None, held=())
                                    click the gadget that shows the text (or a Gadget, Row,
                                    Entry, or a point of the window), with modifier keys held;
                                    press(), drag_to() and release()
  choose(window, button, entry)     open a button's menu and choose the entry
  popup_choose(window, what, entry) open the popup menu of an element (right button) and choose
  field_after(window, label)        the text field right of a label
  type_text(window, text), key(window, name, *modifiers), replace_text(window, field, text)
                                    keys to the window (it gets the focus)
  idle()                            wait until the program has handled all input sent so far
  wait_for(what, predicate)         wait until the map satisfies the predicate
  screenshot(window, name)          build/test/screens/journeys/<journey>/<journey>_<name>.png;
  check_drawn(png, window, gadget, inset=0, darker=15)
                                    fail when the gadget's place in it shows no text
  check(condition, what)            fail the journey when the condition is false
  cache_dialog, new_scene, new_scene_xsheet, paint_window, save_scene_to_file, movie_to_file,
  load_item, print_to_file, print_refused, frame_to_file, check_postscript, quit, exited: shared longer
                                    steps
Waiting is on the program, never a fixed sleep: idle() sends a ping (a ClientMessage that the
program reads only after the input before it, display/ui_ping.h) and waits until the map shows
it. Every map read fails the journey at once on a "System fault" window; the end of every step
fails it on a sanitizer report on the program's standard error or an "exception fault:" line in
its log. Each journey runs on a private Xvfb (so journeys run in parallel without taking each
other's pointer and focus), or with --display on a given display, one journey at a time; the
program's windows are known by the map (and by _NET_WM_PID where they carry it), and the target
window is raised and given the focus before input, as a window manager would on a click.
"""

import argparse
import array
import ctypes
import fcntl
import glob
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import time

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TIMEOUT = float(os.environ.get("TAMLO_JOURNEY_TIMEOUT", "60"))
MAIN_WINDOW = re.compile(r"^Tamlo Animation ")
# The capture-card layer's test device (a test pattern of bars), offered when the environment
# variable TAMLO_TEST_CAPTURE_DEVICE is set, and the lumas of its bars (white, yellow, cyan,
# green, magenta, red, blue, black).
TEST_CAPTURE_DEVICE = "DeckLink: BMD Test pattern (test device)"
BAR_LUMAS = (235, 210, 170, 145, 106, 81, 41, 16)
PREFERENCES = "Tamlo - Animation software"
# The progress window of a stepped transfer: "Processing..." at first, then the share done.
PROGRESS = re.compile(r"^(Processing\.\.\.|\d+% processed)$")
# The message about a file that cannot be created (its path wraps at any character).
CANNOT_WRITE = re.compile(r'^Failed to open file "(.*)" ?for writing, operation canceled\.$')
# The message about a file whose writing failed part-way (its path wraps at any character).
WRITE_ERROR = re.compile(r'^Write error to file "(.*)" ?\. ?The result is damaged\.$')
# The letters beyond ASCII that journeys type, each on a key of its own.
ACCENTED_LETTERS = "\u00e4\u00f6\u00fc\u00e9\u00dc\u00ef"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "UndefinedBehaviorSanitizer", "AddressSanitizer:DEADLYSIGNAL")


class JourneyFailure(Exception):
    """A step or a check failed; checked tells a failed check between steps."""

    def __init__(self, reason, checked=False):
        super().__init__(reason)
        self.checked = checked


# ---------------------------------------------------------------------------------------------
# X through ctypes: XTest input, the ping, coordinates, stacking and focus, window pixels.

class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Image(ctypes.Structure):
    """The leading fields of an XImage, as far as its pixel layout."""
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class X:
    CLIENT_MESSAGE = 33
    SHIFT_KEYSYM = 0xFFE1
    MODIFIER_KEYSYMS = {"shift": 0xFFE1, "ctrl": 0xFFE3, "control": 0xFFE3, "alt": 0xFFE9}
    _error_handler = None  # the process's Xlib error handler (see __init__)
    CHAR_KEYSYMS = {" ": "space", "-": "minus", "_": "underscore", ".": "period", ",": "comma",
                    "/": "slash", "#": "numbersign", "@": "at", "!": "exclam", "+": "plus",
                    "=": "equal", ":": "colon", ";": "semicolon", "(": "parenleft",
                    ")": "parenright", "*": "asterisk", "'": "apostrophe", '"': "quotedbl",
                    "%": "percent", "&": "ampersand", "?": "question", "$": "dollar",
                    "\n": "Return"}

    def __init__(self):
        self.xlib = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x, t = self.xlib, self.xtst
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_Event)]
        x.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong)]
        x.XRaiseWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XKeycodeToKeysym.restype = ctypes.c_ulong
        x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
        t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                        ctypes.c_ulong]
        x.XQueryPointer.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]
        # A window of the program may close at any moment: requests on it fail quietly. Xlib's
        # error handler is the process's, so its callback lives as long as the process: one that
        # went with a closed connection would be called after it was freed.
        if X._error_handler is None:
            X._error_handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
                lambda display, error: 0)
            x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
            x.XSetErrorHandler(X._error_handler)
        name = os.environ.get("DISPLAY", "")
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise JourneyFailure(f'the X display "{name}" cannot be opened')
        self.root = x.XDefaultRootWindow(self.display)
        self.ping_atom = x.XInternAtom(self.display, b"TAMLO_UI_PING", 0)
        self.pid_atom = x.XInternAtom(self.display, b"_NET_WM_PID", 0)

    def close(self):
        self.xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xlib.XCloseDisplay(self.display)
        self.display = None

    def sync(self):
        self.xlib.XSync(self.display, 0)

    def to_root(self, window_id, x, y):
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.xlib.XTranslateCoordinates(self.display, window_id, self.root, x, y,
                                               ctypes.byref(rx), ctypes.byref(ry),
                                               ctypes.byref(child)):
            raise JourneyFailure(f"window 0x{window_id:x} is not on the screen")
        return rx.value, ry.value

    def top_window_at(self, x, y):
        """The top-level window that shows the root point."""
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.xlib.XTranslateCoordinates(self.display, self.root, self.root, x, y,
                                        ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(child))
        return child.value

    def pointer(self):
        root, child = ctypes.c_ulong(), ctypes.c_ulong()
        rx, ry, wx, wy, mask = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), \
            ctypes.c_uint()
        self.xlib.XQueryPointer(self.display, self.root, ctypes.byref(root), ctypes.byref(child),
                                ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx),
                                ctypes.byref(wy), ctypes.byref(mask))
        return rx.value, ry.value

    def raise_and_focus(self, window_id):
        self.xlib.XRaiseWindow(self.display, window_id)
        self.xlib.XSetInputFocus(self.display, window_id, 1, 0)  # RevertToPointerRoot
        self.sync()

    def pointer_to(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.sync()

    def button(self, number, press):
        self.xtst.XTestFakeButtonEvent(self.display, number, 1 if press else 0, 0)
        self.sync()

    def keysym(self, name):
        keysym = self.xlib.XStringToKeysym(name.encode())
        if not keysym:
            raise JourneyFailure(f'no key "{name}"')
        return keysym

    def key(self, keysym, press):
        code = self.xlib.XKeysymToKeycode(self.display, keysym)
        if not code:
            raise JourneyFailure(f"no key code for the keysym 0x{keysym:x}")
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if press else 0, 0)
        self.sync()

    @staticmethod
    def letter_keysym(char):
        """The keysym of a letter beyond ASCII: its code point for Latin-1, else the Unicode
        keysym."""
        code = ord(char)
        return code if code < 0x100 else 0x1000000 | code

    def letters_map(self, letters):
        """Gives spare key codes the keysyms of the letters (in both columns, so that no Shift is
        needed); done before the program connects, which reads the keyboard map once."""
        x = self.xlib
        x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(ctypes.c_int)]
        x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                          ctypes.POINTER(ctypes.c_int)]
        x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        x.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
        count = high.value - low.value + 1
        table = x.XGetKeyboardMapping(self.display, low.value, count, ctypes.byref(per))
        spare = [low.value + i for i in range(count - 1, -1, -1)
                 if all(table[i * per.value + k] == 0 for k in range(per.value))]
        # A start after another on the same display finds the letters mapped already: they keep
        # their keys, so that restarts do not use up the spare ones.
        mapped = {table[i] for i in range(count * per.value)}
        letters = [c for c in letters if self.letter_keysym(c) not in mapped]
        x.XFree(table)
        if len(spare) < len(letters):
            raise JourneyFailure(f"the keyboard has no spare keys for {letters!r}")
        for code, letter in zip(spare, letters):
            syms = (ctypes.c_ulong * 2)(self.letter_keysym(letter), self.letter_keysym(letter))
            x.XChangeKeyboardMapping(self.display, code, 2, syms, 1)
        self.sync()

    def char_keys(self, char):
        """The keysym that types the character and whether it needs Shift."""
        if ord(char) > 0x7F:
            keysym = self.letter_keysym(char)
            code = self.xlib.XKeysymToKeycode(self.display, keysym)
            if not code:
                raise JourneyFailure(f'the keyboard has no key for "{char}"')
            return keysym, False
        keysym = self.keysym(self.CHAR_KEYSYMS.get(char, char))
        code = self.xlib.XKeysymToKeycode(self.display, keysym)
        if not code:
            raise JourneyFailure(f'the keyboard has no key for "{char}"')
        return keysym, self.xlib.XKeycodeToKeysym(self.display, code, 0) != keysym

    def ping(self, window_id, number):
        event = _Event()
        event.client.type = self.CLIENT_MESSAGE
        event.client.window = window_id
        event.client.message_type = self.ping_atom
        event.client.format = 32
        event.client.data[0] = number
        self.xlib.XSendEvent(self.display, window_id, 0, 0, ctypes.byref(event))
        self.sync()

    def pixel_rows(self, window_id, width, height):
        """The window's width x height pixels as the screen shows them (XGetImage: quick enough
        to look again between two answers of the program): a row is an array of words
        0xRRGGBB."""
        x = self.xlib
        x.XGetImage.restype = ctypes.POINTER(_Image)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_Image)]
        image = x.XGetImage(self.display, window_id, 0, 0, width, height, 0xFFFFFF, 2)  # ZPixmap
        if not image:
            raise JourneyFailure(f"the pixels of window 0x{window_id:x} cannot be read")
        shown = image.contents
        try:
            if shown.bits_per_pixel != 32:
                raise JourneyFailure(f"the screen has {shown.bits_per_pixel} bits a pixel, not 32")
            raw = ctypes.string_at(shown.data, shown.bytes_per_line * shown.height)
            swapped = (shown.byte_order == 1) != (sys.byteorder == "big")  # MSBFirst is 1
            line = shown.bytes_per_line
        finally:
            x.XDestroyImage(image)
        rows = []
        for at in range(0, height * line, line):
            row = array.array("I", raw[at:at + 4 * width])
            if swapped:
                row.byteswap()
            rows.append(row)
        return rows

    def window_pid(self, window_id):
        """The window's _NET_WM_PID, None when it has none."""
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = self.xlib.XGetWindowProperty(self.display, window_id, self.pid_atom, 0, 1, 0,
                                              6, ctypes.byref(kind), ctypes.byref(fmt),
                                              ctypes.byref(count), ctypes.byref(after),
                                              ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        pid = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else None
        self.xlib.XFree(data)
        return pid


# ---------------------------------------------------------------------------------------------
# The window map.

_TEXT = r'"((?:[^"\\]|\\.)*)"'
_RECT = r"(-?\d+) (-?\d+) (-?\d+) (-?\d+)"


def _unquote(text):
    return re.sub(r"\\x([0-9A-F]{2})|\\(.)",
                  lambda m: chr(int(m.group(1), 16)) if m.group(1) else m.group(2), text)


def _flags(rest):
    words = rest.split()
    return {w.split("=")[0]: (w.split("=", 1)[1] if "=" in w else True) for w in words}


class Element:
    def __init__(self, rect, text, flags):
        self.rect, self.text, self.flags = rect, text, flags

    def centre(self):
        x1, y1, x2, y2 = self.rect
        return (x1 + x2) // 2, (y1 + y2) // 2

    def __repr__(self):
        return f'{type(self).__name__}({self.text!r} {self.rect} {sorted(self.flags)})'


class Gadget(Element):
    def __init__(self, kind, rect, text, flags):
        super().__init__(rect, text, flags)
        self.kind, self.rows = kind, []

    def __repr__(self):
        return f'{self.kind}({self.text!r} {self.rect} {sorted(self.flags)})'


class Row(Element):
    pass


class Entry(Element):
    pass


class Window:
    def __init__(self, xid, x, y, width, height, title, flags):
        self.id, self.title, self.flags = xid, title, flags
        self.x, self.y, self.width, self.height = x, y, width, height
        self.gadgets, self.popup, self.entries = [], None, []

    def texts(self, kind=None):
        return [g.text for g in self.gadgets if kind is None or g.kind == kind]

    def gadget(self, text, kind=None):
        """The first placed gadget that shows the text exactly, else None."""
        for g in self.gadgets:
            if g.text == text and (kind is None or g.kind == kind):
                return g
        return None

    def lines(self):
        """The texts of the labels top down, as a message window shows its lines."""
        labels = sorted((g for g in self.gadgets if g.kind == "label" and g.text),
                        key=lambda g: (g.rect[1], g.rect[0]))
        return [g.text for g in labels]

    def message(self):
        """The text of a message window: its label lines joined."""
        return " ".join(self.lines())

    def __repr__(self):
        return f'window 0x{self.id:x} "{self.title}"'


class UiMap:
    def __init__(self, text):
        self.pid = self.idle = self.ping = None
        self.held = False
        self.windows = []
        self.complete = False
        gadget = window = None
        for line in text.splitlines():
            word, _, rest = line.partition(" ")
            if word in ("pid", "idle", "ping"):
                setattr(self, word, int(rest))
            elif word == "held":
                self.held = True
            elif word == "window":
                m = re.match(r"0x([0-9a-f]+) (-?\d+) (-?\d+) (-?\d+) (-?\d+) " + _TEXT + "(.*)$",
                             rest)
                window = Window(int(m.group(1), 16), *map(int, m.group(2, 3, 4, 5)),
                                _unquote(m.group(6)), _flags(m.group(7)))
                self.windows.append(window)
            elif word in ("gadget", "row", "entry", "popup"):
                m = re.match(r"(?:(\w+) )?" + _RECT + "(?: " + _TEXT + ")?(.*)$", rest)
                rect = tuple(map(int, m.group(2, 3, 4, 5)))
                text = _unquote(m.group(6) or "")
                flags = _flags(m.group(7))
                if word == "gadget":
                    gadget = Gadget(m.group(1), rect, text, flags)
                    window.gadgets.append(gadget)
                elif word == "row":
                    gadget.rows.append(Row(rect, text, flags))
                elif word == "popup":
                    window.popup = Element(rect, "", {})
                else:
                    window.entries.append(Entry(rect, text, flags))
            elif word == "end":
                self.complete = True

    def find(self, title):
        """The newest window of the title (an exact text or a compiled pattern), else None."""
        found = [w for w in self.windows
                 if (title.search(w.title) if hasattr(title, "search") else w.title == title)]
        return max(found, key=lambda w: w.id) if found else None

    def get(self, window_id):
        return next((w for w in self.windows if w.id == window_id), None)

    def describe(self):
        lines = []
        for w in self.windows:
            lines.append(f"  {w!r} {sorted(w.flags)}")
            lines += [f"    {g!r}" + "".join(f"\n      {r!r}" for r in g.rows) for g in w.gadgets]
            lines += [f"    {e!r}" for e in w.entries]
        return "\n".join(lines) or "  (no window)"


# ---------------------------------------------------------------------------------------------
# The journey.

class XServer:
    """A private Xvfb for one journey: its windows, pointer and keyboard focus are the
    journey's own, so journeys run side by side without one program taking another's focus
    (a change of focus ends a field's editing and closes popups)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            raise JourneyFailure("Xvfb did not start")
        self.display = f":{number}"

    def stop(self):
        self.process.terminate()
        self.process.wait()


class DisplayLock:
    """Journeys on a display of their caller's run one after the other."""

    def __init__(self, folder, display):
        name = re.sub(r"[^0-9A-Za-z.]", "_", display)
        self.path = os.path.join(folder, f".display-lock-{name}")

    def __enter__(self):
        self.file = open(self.path, "w")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


def file_limit_setter(file_limit):
    """The step before a program starts that limits its files to that many bytes (none without
    a limit): a write past the limit fails, as one onto a full disk does."""
    if not file_limit:
        return None

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, resource.RLIM_INFINITY))
    return limit


class Journey:
    def __init__(self, name):
        parser = argparse.ArgumentParser(description=f"journey {name}")
        parser.add_argument("--build", default=os.environ.get(
            "TAMLO_BUILD_DIR", os.path.join(SOURCE_ROOT, "build", "test")),
            help="the build folder whose app/tamlo is driven (default: build/test)")
        parser.add_argument("--display", default=os.environ.get("TAMLO_JOURNEY_DISPLAY"),
                            help="drive the program on this display (one journey at a time) "
                                 "instead of a private Xvfb")
        args = parser.parse_args()
        self.name = name
        self.build = os.path.abspath(args.build)
        self.binary = os.path.join(self.build, "app", "tamlo")
        journeys = os.path.join(self.build, "journeys")
        self.folder = os.path.join(journeys, name)
        # A folder of the journey's own: journeys run side by side, and a name can begin with
        # another journey's name ("camera_move" and "camera_move_close").
        self.screens = os.path.join(self.build, "screens", "journeys", name)
        self.program = os.path.join(self.folder, "program", "tamlo")
        self.map_path = os.path.join(self.folder, "ui.map")
        self.log_path = os.path.join(self.folder, "tamlodbg")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        os.makedirs(journeys, exist_ok=True)
        shutil.rmtree(self.screens, ignore_errors=True)
        os.makedirs(self.screens, exist_ok=True)
        self.shared_display = args.display
        self.display_lock = DisplayLock(journeys, args.display) if args.display else None
        self.server = None
        self.process = None
        self.stderr = None
        self.x = None
        self.map = None
        self.pings = 0
        self.stations = []
        self.started = time.monotonic()
        self.step_name = "set-up"
        self.step_count = 0

    # -- the frame of a journey

    def __enter__(self):
        if self.shared_display:
            self.display_lock.__enter__()
            os.environ["DISPLAY"] = self.shared_display
        else:
            self.server = XServer()
            os.environ["DISPLAY"] = self.server.display
        print(f"journey {self.name}: {self.binary} on display {os.environ['DISPLAY']}",
              flush=True)
        return self

    def __exit__(self, kind, error, trace):
        if error is not None and not isinstance(error, JourneyFailure):
            error = JourneyFailure(f"{kind.__name__}: {error}")
        failure = error
        if failure is not None:
            for station in [self, *self.stations]:
                station._failure_evidence()
        for station in self.stations:
            station._stop_program()
        self._stop_program()
        if self.server:
            self.server.stop()
        if self.display_lock:
            self.display_lock.__exit__()
        if failure is None:
            try:
                for station in [self, *self.stations]:
                    station._check_reports()
            except JourneyFailure as late:
                failure = late
        took = time.monotonic() - self.started
        if failure is not None:
            where = "in a check after" if failure.checked else "at"
            print(f"journey {self.name}: FAILED {where} step {self.step_count} "
                  f"({self.step_name}): {failure}", flush=True)
            print(f"journey {self.name}: took {took:.1f} s", flush=True)
            sys.exit(1)
        print(f"journey {self.name}: passed; took {took:.1f} s", flush=True)
        return True

    def step(self, name):
        self.step_count += 1
        self.step_name = name
        print(f"[{time.monotonic() - self.started:7.2f} s] step {self.step_count}: {name}",
              flush=True)

    def fail(self, reason):
        raise JourneyFailure(reason)

    def _require(self, condition, what):
        if not condition:
            self.fail(what)

    def check(self, condition, what):
        """Fails the journey when the condition does not hold."""
        if not condition:
            raise JourneyFailure(what, checked=True)

    # -- the program

    def start(self, *arguments, fresh=True, file_limit=None):
        """Starts the program with a fresh data root (with fresh=False, again on the data root
        the journey's earlier runs left) and waits for its first window. With a file_limit the
        program's files may grow to that many bytes, as on a disk that is full past them."""
        self.step((("start the program" + (" with a fresh data root" if self.data_root() == self.folder
                                           else " on the shared data tree")) if fresh else
                   f"start the program again{' with ' + ' '.join(arguments) if arguments else ''}") +
                  (f", its files limited to {file_limit} bytes" if file_limit else ""))
        self._require(os.path.isfile(self.binary),
                      f"{self.binary} is missing: build the tamlo target first")
        if fresh:
            shutil.rmtree(self.folder, ignore_errors=True)
            os.makedirs(os.path.join(self.folder, "home"))
            self._install()
        elif os.path.exists(self.map_path):
            os.remove(self.map_path)
        if self.stderr:
            self.stderr.close()
        self.stderr = open(self.stderr_path, "w" if fresh else "a")
        # Letters beyond ASCII get keys before the program reads the keyboard map.
        keys = X()
        keys.letters_map(ACCENTED_LETTERS)
        keys.close()
        self.process = subprocess.Popen([self.program, "-p", self.data_root(), *arguments],
                                        cwd=self.folder, env=self._environment(),
                                        preexec_fn=file_limit_setter(file_limit),
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        if self.x is None:
            self.x = X()
        self._wait(lambda m: m.pid == self.process.pid and m.windows, "the program's first window")

    def install(self):
        """A fresh folder with the program installed and its data root never started: the
        command-line actions (command()) run on a data tree that does not exist yet."""
        self.step("install the program beside a data root that was never started")
        self._require(os.path.isfile(self.binary),
                      f"{self.binary} is missing: build the tamlo target first")
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(os.path.join(self.folder, "home"))
        self._install()

    def restart(self, *arguments):
        """Starts the program again on the data root of the run that has ended (after quit());
        answers the main window, which shows the movie "Unnamed"."""
        self._require(self.process is not None and self.process.poll() is not None,
                      "the program of the last start still runs")
        self.start(*arguments, fresh=False)
        return self.main_window_with_movie("Unnamed")

    def _install(self):
        """The program installed in its own folder with the files the build ships beside it
        (charmaps, English help), as an installation has them; its first run copies them into
        the data root."""
        folder = os.path.dirname(self.program)
        os.makedirs(folder)
        try:
            os.link(self.binary, self.program)
        except OSError:
            shutil.copy2(self.binary, self.program)
        shipped = os.path.join(self.build, "app", "var")
        if os.path.isdir(shipped):
            shutil.copytree(shipped, os.path.join(folder, "var"))

    def command(self, *arguments, file_limit=None):
        """Runs the program on the journey's data root with options that end the run (-s, -r,
        ...); fails on a sanitizer report; answers its exit status and standard output. With a
        file_limit, the program may write files of no more than that many bytes: a write past the
        limit fails, as one onto a full disk does."""
        self.step(f"run the program with {' '.join(arguments)}" +
                  (f", its files limited to {file_limit} bytes" if file_limit else ""))
        result = subprocess.run([self.program, "-p", self.data_root(), *arguments],
                                cwd=self.folder, env=self._environment(),
                                preexec_fn=file_limit_setter(file_limit),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        with open(self.stderr_path, "ab") as stderr:
            stderr.write(result.stderr)
        self._check_reports()
        return result.returncode, result.stdout.decode("utf-8", errors="replace")

    def _environment(self):
        env = dict(os.environ)
        env.update({
            "HOME": os.path.join(self.folder, "home"),
            "TAMLO_UI_MAP": self.map_path,
            "ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:allocator_may_return_null=1",
            "LSAN_OPTIONS": "suppressions=" + os.path.join(SOURCE_ROOT, "tests", "lsan.supp") +
                            ":print_suppressions=0:fast_unwind_on_malloc=0",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1",
        })
        return env

    def station(self, name):
        """A second station on this journey's data tree (see Station)."""
        station = Station(self, name)
        self.stations.append(station)
        return station

    def two_stations(self, scene=None, xsheet=False, station_scenes=False):
        """The start of a journey of two stations on one data tree: first_start here, the scene
        made through the scene list when one is named (its x-sheet window opened with "Edit
        scene" when asked), then a second station "b" started on the same tree, its scene list
        opened when asked. Answers the windows as a Stations record."""
        pair = Stations()
        pair.main_a = self.first_start()
        if scene and xsheet:
            pair.scenes_a, pair.xsheet_a = self.new_scene_xsheet(pair.main_a, scene)
        elif scene:
            pair.scenes_a = self.new_scene(pair.main_a, scene)
        pair.b = self.station("b")
        pair.b.start()
        pair.main_b = pair.b.main_window_with_movie("Unnamed")
        if station_scenes:
            pair.scenes_b = pair.b.scene_list(pair.main_b)
        return pair

    def first_start(self):
        """Starts the program, accepts the first-run questions and the first-run preferences;
        answers the main window, which shows the movie "Unnamed"."""
        self.start()
        question = self.window("Attention!")
        self.click(question, "Continue")
        self.gone(question)
        update = self.window("Attention!")
        self.click(update, "Continue")
        self.gone(update)
        main = self.main_window_with_movie("Unnamed")
        preferences = self.window(PREFERENCES)
        self.click(preferences, "Continue")
        self.gone(preferences)
        return self.main_window_with_movie("Unnamed")

    def quit(self, main, answer=None):
        """Quits through the main window's Quit button; with an answer, the question about
        unsaved changes must come and gets it. The program must end with status 0."""
        self.click(main, "Quit")
        if answer is not None:
            question = self.window("Attention!", timeout=10)
            self.click(question, answer)
        status = self.exited()
        self._require(status == 0, f"the program ended with status {status}")

    def cache_dialog(self, main):
        """Opens the preferences with the main window's "About", sets their cache menu to "By
        settings" and opens its "Set disk cache" dialog with "Set..."; answers the preferences
        and the dialog."""
        self.click(main, "About")
        preferences = self.window(PREFERENCES)
        label = self.current(preferences).gadget("Cache:", "label")
        mode = next(g for g in self.map.get(preferences.id).gadgets if g.kind == "button" and
                    g.rect[1] == label.rect[1] and g.rect[0] >= label.rect[2])
        self.choose(preferences, mode, "By settings")
        self.click(preferences, "Set...")
        return preferences, self.window("Set disk cache")

    def own_cache_folder(self, main, folder):
        """Sets the disk cache "By settings" to the folder (made here) and restarts the program
        for it with "Restart now"; answers the main window of the new run."""
        os.makedirs(folder)
        preferences, dialog = self.cache_dialog(main)
        self.replace_text(dialog, self.field_after(dialog, "Cache path:"), folder)
        self.click(dialog, "Set cache")
        self.gone(dialog)
        self.click(preferences, "Close")
        self.gone(preferences)
        question = self.wait_for("the question about the restart", lambda m: next(
            (w for w in m.windows if w.gadget("Restart now", "button")), None), timeout=10)
        self.click(question, "Restart now")
        return self.main_window_with_movie("Unnamed")

    def picture_scene(self, main, name, picture, frames):
        """A new scene and its x-sheet with a 640 x 480 picture made as the file picture, loaded
        as the item "plate" and typed into the first cell once for each frame; answers the scene
        list and the x-sheet."""
        subprocess.run(["convert", "-size", "640x480", "plasma:fractal", "-seed", "7", picture],
                       check=True, timeout=60)
        scenes, xsheet = self.new_scene_xsheet(main, name)
        self.load_item(xsheet, picture)
        table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
        self.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
        self.type_text(xsheet, "plate\n" * frames)
        return scenes, xsheet

    def saved_picture_scene(self, main, name, frames):
        """A picture_scene of the plate picture "plate.png" in the journey's folder, its x-sheet
        saved into the movie with "Save"; answers the scene list."""
        scenes, xsheet = self.picture_scene(main, name, os.path.join(self.folder, "plate.png"),
                                            frames)
        self.key(xsheet, "Escape")
        self.click(xsheet, "Save")
        self.saved(xsheet)
        return scenes

    def scene_list(self, main, button="Scenes..."):
        """Opens the scene list dialog with the main window's button of that text; answers the
        dialog."""
        self.click(main, button)
        return self.window(re.compile(r"^Scenes of movie: "), timeout=10)

    def new_scene(self, main, name, button="Scenes..."):
        """Makes a scene through the scene list dialog (opened with the main window's button of
        that text); answers the dialog."""
        scenes = self.scene_list(main, button)
        self.replace_text(scenes, self.field_after(scenes, "Name:"), name)
        self.click(scenes, "New scene")
        self.wait_for(f'the scene "{name}" listed', lambda m: any(
            r.text == name for g in m.get(scenes.id).gadgets for r in g.rows), timeout=10)
        return scenes

    def load_item(self, xsheet, path, wait=True):
        """Loads the file as an item with the x-sheet window's "Load item" (on its Actions page):
        the "Item from file" selector goes to the file's folder unless it shows it, and the
        file's row is double-clicked; the file loads in steps, with wait until its progress
        window (PROGRESS) closes. Answers the map that answered the double click."""
        self.click(xsheet, "Actions")
        self.click(xsheet, "Load item")
        selector = self.window("Item from file", timeout=10)
        folder, name = os.path.split(path)
        if self.map.get(selector.id).gadget(folder, "input") is None:
            self.replace_text(selector, self.field_after(selector, "Path:"), folder + "\n")
        row = next((r for g in self.map.get(selector.id).gadgets for r in g.rows if r.text == name),
                   None)
        self._require(row is not None, f'the selector lists no "{name}" in {folder}')
        answered = self.choose_row(selector, row, xsheet)
        self.gone(selector)
        if wait:
            self.wait_for(f'the end of the load of "{name}"',
                          lambda m: m.find(PROGRESS) is None, timeout=120)
        return answered

    def choose_row(self, selector, row, answering):
        """Double-clicks a file's row in a file selector, which closes at it; the ping after it
        goes to the answering window. Answers the map that answered the ping."""
        self.step(f'double-click {self._shown(row)} in "{selector.title}"')
        self._pointer_over(selector, row.centre())
        for _ in range(2):
            self.x.button(1, True)
            self.x.button(1, False)
        answered = self.idle(window=answering)
        self._check_reports()
        return answered

    def scene_file_selector(self, scenes, folder, name, kind):
        """Opens the scene list's "Save to file" selector with the folder and the name typed into
        it and the file type chosen; answers the selector, for its options and its "Save"."""
        self.click(scenes, "Save to file")
        selector = self.window("Save scene to file", timeout=10)
        self.replace_text(selector, self.field_after(selector, "Path:"), folder + "\n")
        self.replace_text(selector, self.field_after(selector, "File:"), name)
        self.choose(selector, self.field_after(selector, "File type:", "button"), kind)
        return selector

    def save_scene_to_file(self, scenes, folder, name, kind, wait=True):
        """Saves the scene list's current scene with "Save to file": the folder and the name
        typed into the selector, the file type chosen, "Save"; with wait, until the selector
        has closed."""
        selector = self.scene_file_selector(scenes, folder, name, kind)
        self.click(selector, "Save", "button")
        if wait:
            self.gone(selector)

    def movie_to_file(self, scenes, name, kind, folder="out", ticked=()):
        """Saves the scene list's current scene with "Save to file" into a fresh folder of the
        journey's folder, the selector's check boxes named in ticked ticked, and waits until the
        movie file is there and the program is back at its main window; answers the movie's
        path."""
        out = os.path.join(self.folder, folder)
        os.makedirs(out)
        selector = self.scene_file_selector(scenes, out, name, kind)
        for box in ticked:
            self.click(selector, check_box_point(self, selector, box))
        self.click(selector, "Save", "button")
        self.gone(selector)
        movie = os.path.join(out, name)
        self.wait_for(f'"{name}" written', lambda m: os.path.exists(movie) and
                      m.find("Save scene to file") is None and m.find(MAIN_WINDOW), timeout=60)
        self.idle()
        return movie

    def new_scene_xsheet(self, main, name):
        """Makes a scene through the scene list dialog and opens its x-sheet window with "Edit
        scene"; answers the scene list and the x-sheet window."""
        scenes = self.new_scene(main, name)
        self.click(scenes, "Edit scene")
        xsheet = self.window(re.compile(f'^Exposure sheet: "{re.escape(name)}"'), timeout=10)
        return scenes, xsheet

    def scene_files(self, versions="*.ba"):
        """The current scene files of the data tree's movies by path, with their bytes (with
        "*.ba*" also their other versions)."""
        return files_bytes(glob.glob(os.path.join(self.data_root(), "movies", "*", versions)))

    def movies_dialog(self, main, movie):
        """Opens the Movies dialog with the main window's movie button, with its "More control"
        part shown; answers the dialog."""
        def expanded(window):
            return window and window.gadget("Name:", "label") and window.gadget("Password:", "label")
        self.click(main, movie)
        movies = self.window("Movies", timeout=10)
        if not expanded(movies):
            self.click(movies, "More control")
            movies = self.wait_for("the expanded dialog", lambda m: expanded(m.get(movies.id)) and
                                   m.get(movies.id), timeout=10)
        return movies

    def write_over(self, xsheet, movie, scene):
        """Saves the x-sheet's scene over the movie's scene of that name: "Save as", the scene's
        row in the picker, "Write over", and "Write over" again in the question that follows."""
        self.click(xsheet, "Save as")
        picker = self.window(re.compile(f'^Save X-sheet to movie "{re.escape(movie)}"$'),
                             timeout=10)
        self.click(picker, next(r for g in picker.gadgets for r in g.rows if r.text == scene))
        self.click(picker, "Write over")
        question = self.window("Attention!", timeout=10)
        self.click(question, "Write over", "button")
        self.gone(question)

    def edit_scene(self, scenes, name):
        """Chooses the scene's row in the scene list (once it is listed) and opens its x-sheet
        window with "Edit scene"; answers the x-sheet window."""
        row = self.wait_for(f'the scene "{name}" listed', lambda m: next(
            (r for g in m.get(scenes.id).gadgets for r in g.rows if r.text == name), None),
            timeout=10)
        self.click(scenes, row)
        self.click(scenes, "Edit scene")
        return self.window(re.compile(rf'^(\[\*\] )?Exposure sheet: "{re.escape(name)}"'),
                           timeout=10)

    def paint_window(self, main, scene):
        """Opens the scene's x-sheet window from the scene list and, with the Actions page's
        "Edit", the level window in its Paint variant; answers the x-sheet and level windows."""
        scenes = self.scene_list(main)
        row = next(r for g in self.map.get(scenes.id).gadgets for r in g.rows if r.text == scene)
        self.click(scenes, row)
        self.click(scenes, "Edit scene")
        xsheet = self.window(re.compile(rf'^Exposure sheet: "{scene}"'), timeout=10)
        self.click(xsheet, "Actions")
        self.click(xsheet, "Edit")
        level = self.window(re.compile(rf"^(Record|Paint): .{scene}."), timeout=10)
        if self.map.get(level.id).gadget("Create...") is None:
            self.click(level, "Paint")
        self.wait_for("the Paint side panel", lambda m: m.get(level.id).gadget("Create..."),
                      timeout=10)
        return xsheet, level

    def saved(self, xsheet, timeout=20):
        """Waits until the x-sheet's title has lost its unsaved mark and the save's steps (its
        thumbnails too, after the title changed) have ended: until then the program drops
        input meant for any window but a progress window."""
        return self.wait_for("the scene saved", lambda m: not m.held and not
                             m.get(xsheet.id).title.startswith("[*]"), timeout=timeout)

    def close(self, *windows):
        """Closes each window with its "Close" button, in turn, and waits until it is gone."""
        for window in windows:
            self.click(window, "Close")
            self.gone(window)

    def exposed_xsheet(self, main, name, frames):
        """Makes a scene, opens its x-sheet window and types "1" with Return into the first
        frames of level A, from A1 down; answers the x-sheet window."""
        _, xsheet = self.new_scene_xsheet(main, name)
        table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
        self.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
        self.type_text(xsheet, "1\n" * frames)
        return xsheet

    def expose(self, xsheet, item, frames, column=0):
        """Makes a picture item through the Actions page ("New item" with the name in the Item
        field) and exposes it in the first cells of a column (0 the first, reached from A1
        with the Right key)."""
        if self.map.get(xsheet.id).gadget("New item", "button") is None:
            self.click(xsheet, "Actions")
        self.replace_text(xsheet, self.field_after(xsheet, "Item:"), item)
        self.click(xsheet, "New item")
        table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
        self.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
        if column:
            self.key(xsheet, "Right", times=column)
        self.type_text(xsheet, f"{item}\n" * frames)

    def record_window(self, xsheet):
        """Opens the level window in its Record variant with the x-sheet window's "Record"; the
        capture-card layer's test device (TAMLO_TEST_CAPTURE_DEVICE set) must be offered.
        Answers the level window."""
        self.click(xsheet, "Record", "button")
        level = self.window(re.compile(r"^Record: "), timeout=10)
        self.check(self.current(level).gadget(TEST_CAPTURE_DEVICE, "button") is not None,
                   f'the Record panel does not offer the test device "{TEST_CAPTURE_DEVICE}"')
        return level

    def load_exposed(self, xsheet, path, frames=1, empty=0):
        """Loads the file as an item with load_item and types the item's name (the file's name
        without its extension) with Return into the first frames of level A, from A1 down; with
        empty, that many frames first get a picture number no item has, so they stay empty and
        the item follows them."""
        self.load_item(xsheet, path)
        item = os.path.splitext(os.path.basename(path))[0]
        table = next(g for g in xsheet.gadgets if g.kind == "gadget" and g.rect[0] > 0)
        self.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
        self.type_text(xsheet, "1\n" * empty + f"{item}\n" * frames)

    def saved_exposed(self, xsheet, path, frames=1, empty=0):
        """load_exposed, then Escape out of the table and "Save" the x-sheet into the movie,
        waiting until the save has ended."""
        self.load_exposed(xsheet, path, frames, empty)
        self.key(xsheet, "Escape")
        self.click(xsheet, "Save")
        self.saved(xsheet)

    def mover_window(self, xsheet):
        """The mover level window opened from the x-sheet's Record menu, on its "Movers" page;
        answers it."""
        self.choose(xsheet, "Record", "Movers")
        camera = self.window(re.compile(r"^Record: "), timeout=10)
        self.click(camera, "Movers", "button")
        return camera

    def print_to_file(self, path, rows=50, pages=None, wait=True):
        """Answers the printer settings dialog: output "To file" at the path, the rows a page,
        with pages (first, last) "Begin:" ticked and the page numbers typed over the ones shown,
        "Print"; with wait, waits until the job is written (its "%%EOF"), else until the dialog
        has closed."""
        dialog = self.window("Printing...", timeout=10)
        self.choose(dialog, "Print cmd", "To file")
        dialog = self.map.get(dialog.id)
        # The command or path field shares the top row with the output menu.
        fields = [g for g in dialog.gadgets if g.kind == "input"]
        self._require(fields, "the printer dialog has no field for the path")
        field = min(fields, key=lambda g: (g.rect[1], g.rect[0]))
        self.replace_text(dialog, field, path)
        box = self.map.get(dialog.id).gadget("100 rows/page", "check")
        if box is not None and ("on" in box.flags) != (rows == 100):
            self.click(dialog, box)
        if pages is not None:
            self.click(dialog, check_box_point(self, dialog, "Begin:"))
            begin = self.map.get(dialog.id).gadget("Begin:", "check")
            numbers = sorted((g for g in self.map.get(dialog.id).gadgets
                              if g.kind == "input" and g.rect[1] == begin.rect[1]),
                             key=lambda g: g.rect[0])
            self._require(len(numbers) == 2, "the printer dialog has no fields for the pages")
            for field, page in zip(numbers, pages):
                self.replace_text(dialog, field, str(page))
        self.click(dialog, "Print", "button")
        self.gone(dialog)
        if not wait:
            return
        self.step(f"wait for the job in {os.path.relpath(path, self.build)}")
        deadline = time.monotonic() + TIMEOUT
        while not (os.path.exists(path) and open(path, "rb").read().rstrip().endswith(b"%%EOF")):
            self._running()
            self._require(time.monotonic() < deadline, f"no complete print job in {path}")
            self.idle()

    def print_refused(self, path, folder=False, kept=None, part_way=False):
        """After print_to_file(path, wait=False) for a path the program cannot write (with
        folder, a path that holds a folder; with kept, a file of those bytes): waits for the
        message that names the path as a file that cannot be opened for writing (with part_way,
        as a file whose writing failed), checks that nothing was put at the path (the folder
        stays one, empty; the file keeps its bytes), takes a screenshot of the message and
        answers it with "OK."."""
        told = WRITE_ERROR if part_way else CANNOT_WRITE
        message = self.wait_for("the message that the print file cannot be written", lambda m: next(
            (w for w in m.windows if told.match(w.message())), None), timeout=10)
        named = "".join(told.match(message.message()).group(1).split())
        self.check(named == path, f'the message names "{named}", not "{path}"')
        if folder:
            self.check(os.path.isdir(path) and not os.listdir(path), f"the folder {path} was replaced")
        elif kept is not None:
            with open(path, "rb") as f:
                now = f.read()
            self.check(now == kept, f"{path} is {len(now)} bytes, not the {len(kept)} it held")
        else:
            self.check(not os.path.exists(path), f"{path} was written")
        self.screenshot(message, "print_refused")
        self.click(message, "OK.")
        self.gone(message)

    def scene_drawing_saved(self, scenes, scene, drawing):
        """Opens the scene from the scene list, loads the picture file as the item "drawing",
        exposes it in the first cell, saves the scene and closes its x-sheet."""
        xsheet = self.edit_scene(scenes, scene)
        self.load_item(xsheet, drawing)
        table = next(g for g in self.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
        self.click(xsheet, (table.rect[0] + 40, table.rect[1] + 35))
        self.type_text(xsheet, "drawing\n")
        self.key(xsheet, "Escape")
        self.click(xsheet, "Save", "button")
        self.saved(xsheet)
        self.close(xsheet)

    def playlist_opened_on(self, main, scenes, scene):
        """Opens the playlist with the main window's "Playlist" and makes the scene the scene
        list's current row, ready for "Add to playlist"; answers the playlist."""
        self.click(main, "Playlist")
        playlist = self.window('Playlist of movie "Unnamed"', timeout=10)
        row = next(r for g in self.current(scenes).gadgets for r in g.rows if r.text == scene)
        self.click(scenes, row)
        return playlist

    def playlist_render(self, playlist, path):
        """The playlist's "Render file": the folder and the name typed into the selector,
        "Save"; answers once the selector has closed (the rendering runs on)."""
        self.click(playlist, "Render file")
        selector = self.window("Render playlist to file", timeout=10)
        self.replace_text(selector, self.field_after(selector, "Path:"), os.path.dirname(path) + "\n")
        self.replace_text(selector, self.field_after(selector, "File:"), os.path.basename(path))
        self.click(selector, "Save", "button")
        self.gone(selector)

    def rendered(self, what, paths):
        """Waits until the files that paths() names exist and no longer grow, then the program
        idle."""
        seen = {}

        def settled(_):
            sizes = tuple(os.path.getsize(p) if os.path.exists(p) else -1 for p in paths())
            stable = bool(sizes) and min(sizes) > 0 and seen.get("sizes") == sizes
            seen["sizes"] = sizes
            if not stable:
                time.sleep(0.3)
            return stable
        self.wait_for(what, settled, timeout=60)
        self.idle()

    def discs_and_tone(self, xsheet, colours):
        """Drawings of discs on white (PNG files made by ImageMagick, one a colour, named by
        colours' keys) loaded as items and exposed four frames each down column A in that order,
        and a two-second sox tone "tone" down column B beside them; answers the point of cell
        A1."""
        pictures = os.path.join(self.folder, "pictures")
        os.makedirs(pictures)
        for name, (r, g, b) in colours.items():
            run(["convert", "-size", "320x240", "xc:white", "-fill", f"rgb({r},{g},{b})", "-draw",
                 "circle 160,120 160,60", os.path.join(pictures, f"{name}.png")])
        tone = os.path.join(self.folder, "tone.wav")
        run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone, "synth", "2", "sine", "440",
             "vol", "0.5"])
        for name in colours:
            self.load_item(xsheet, os.path.join(pictures, f"{name}.png"))
        self.load_item(xsheet, tone)
        table = next(g for g in self.map.get(xsheet.id).gadgets if g.kind == "gadget" and g.rect[0] > 0)
        a1 = (table.rect[0] + 40, table.rect[1] + 35)
        self.click(xsheet, a1)
        for name in colours:
            self.type_text(xsheet, f"{name}\n" * 4)
        self.key(xsheet, "Escape")
        self.click(xsheet, a1)
        self.key(xsheet, "Right")
        self.type_text(xsheet, "tone\n" * (4 * len(colours)))
        self.key(xsheet, "Escape")
        return a1

    def playlist_of(self, main, scenes, xsheet, name):
        """The x-sheet's scene saved and its window closed, the playlist opened from the main
        window and the scene (chosen in the scene list) added to it; answers the playlist and
        the scene's row in it."""
        self.click(xsheet, "Save", "button")
        self.saved(xsheet)
        self.close(xsheet)
        self.click(main, "Playlist")
        playlist = self.window(re.compile(r'^Playlist of movie "'), timeout=10)
        self.click(scenes, next(r for g in self.current(scenes).gadgets for r in g.rows if r.text == name))
        self.click(playlist, "Add to playlist")
        entry = self.wait_for("the scene in the playlist", lambda m: next(
            (r for g in m.get(playlist.id).gadgets for r in g.rows if name in r.text), None),
            timeout=10)
        return playlist, entry

    def frame_to_file(self, player, path):
        """The player's "To file": a click on its face, the folder and the name typed into the
        file selector, "Save"."""
        self.click(player, "To file", "button")
        selector = self.window("Save current frame to file", timeout=10)
        self.replace_text(selector, self.field_after(selector, "Path:"),
                          os.path.dirname(path) + "\n")
        self.replace_text(selector, self.field_after(selector, "File:"), os.path.basename(path))
        self.click(selector, "Save", "button")
        self.gone(selector)

    def check_postscript(self, path, header):
        """Renders every page with Ghostscript and reads the text with ps2ascii; fails unless
        every page renders and the text holds the header. Answers the pages and the text."""
        self.step(f"render {os.path.basename(path)} with Ghostscript and read it with ps2ascii")
        pages = os.path.join(self.folder, "pages")
        shutil.rmtree(pages, ignore_errors=True)
        os.makedirs(pages)
        result = subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                 "-sDEVICE=pnggray", "-r36", "-o",
                                 os.path.join(pages, "page-%03d.png"), path],
                                capture_output=True, text=True, timeout=120)
        self._require(result.returncode == 0 and "Error" not in result.stdout + result.stderr,
                   f"Ghostscript fails on the job: {(result.stdout + result.stderr)[:500]}")
        count = len(os.listdir(pages))
        text = subprocess.run(["ps2ascii", path], capture_output=True, text=True,
                              timeout=120).stdout
        self._require(header in text, f'ps2ascii finds no "{header}" in the job: {text[:300]!r}')
        return count, text

    def main_window_with_movie(self, movie):
        self.step(f'wait for the main window showing the movie "{movie}"')
        return self._wait(lambda m: self._main_with(m, movie), f'"{movie}" on the main window')

    @staticmethod
    def _main_with(ui_map, movie):
        main = ui_map.find(MAIN_WINDOW)
        return main if main and main.gadget(movie, "button") else None

    def exited(self, timeout=TIMEOUT):
        """Waits until the program has ended; answers its exit status."""
        self.step("wait for the program to end")
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"the program still runs after {timeout:.0f} s")
        self._check_reports()
        return status

    # -- waiting

    def _read_map(self):
        try:
            with open(self.map_path, encoding="utf-8", errors="replace") as f:
                ui_map = UiMap(f.read())
        except FileNotFoundError:
            return None
        if not ui_map.complete:
            return None
        for window in ui_map.windows:
            text = window.message()
            if "System fault" in text:
                self.map = ui_map
                self.fail(f'the program shows a fault: "{text}"')
        self.map = ui_map
        return ui_map

    def _running(self):
        if self.process.poll() is not None:
            self.fail(f"the program ended (status {self.process.returncode})")

    def _poll(self, predicate, seconds):
        """The predicate's first true answer on the map within the seconds, else None."""
        deadline = time.monotonic() + seconds
        while True:
            self._running()
            ui_map = self._read_map()
            if ui_map:
                result = predicate(ui_map)
                if result:
                    return result
            if time.monotonic() > deadline:
                return None
            self._map_changed(min(0.5, max(0.0, deadline - time.monotonic())))

    def _wait(self, predicate, what, timeout=TIMEOUT):
        """Waits until the map satisfies the predicate; answers its result."""
        result = self._poll(predicate, timeout)
        if not result:
            self.fail(f"waited {timeout:.0f} s for {what}")
        return result

    def _map_changed(self, at_most):
        """Returns when the map file is replaced, or after at most the seconds."""
        try:
            before = os.stat(self.map_path).st_ino
        except FileNotFoundError:
            before = None
        end = time.monotonic() + at_most
        while time.monotonic() < end:
            try:
                if os.stat(self.map_path).st_ino != before:
                    return
            except FileNotFoundError:
                pass
            if self.process.poll() is not None:
                return
            time.sleep(0.01)

    def idle(self, timeout=TIMEOUT, window=None):
        """Waits until the program has handled everything sent to it so far: pings one of its
        windows (the given one while it is open, else the main window) and waits until the map shows the ping (again,
        to a window of the latest map, when the window closed before the ping reached it).
        Answers the map, or None when the program has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return None
            ui_map = self._read_map() or self.map
            if not ui_map or not ui_map.windows:
                self._map_changed(0.5)
                continue
            self.pings += 1
            number = self.pings
            # Without a window of its own the ping goes to the main window: the newest window
            # may be the one a click just closed, which would never read it.
            shown = window is not None and ui_map.get(window.id) is not None
            target = window if shown else ui_map.find(MAIN_WINDOW) or ui_map.windows[0]
            self.x.ping(target.id, number)
            try:
                answer = self._poll(
                    lambda m: m if m.ping is not None and m.ping >= number else None, 2.0)
            except JourneyFailure:
                if self.process.poll() is None:
                    raise
                return None
            if answer:
                return answer
        self.fail(f"waited {timeout:.0f} s for the program to become idle")

    def answered_ping(self):
        """Pings the main window and waits for its answer, however long the program takes to
        read it (up to a minute). Answers the map that answered it and the seconds it took."""
        window = self.map.find(MAIN_WINDOW).id
        self.pings += 1
        number, started = self.pings, time.monotonic()
        self.x.ping(window, number)
        while True:
            shown = self._read_map()
            if shown and shown.ping is not None and shown.ping >= number:
                return shown, time.monotonic() - started
            self._require(time.monotonic() - started < 60, "the program did not answer a ping")
            self._map_changed(0.005)

    def wait_for(self, what, predicate, timeout=TIMEOUT):
        """A step: waits until the predicate (on the map) answers something true."""
        self.step(f"wait for {what}")
        return self._wait(predicate, what, timeout)

    def wait_until(self, what, condition, seconds=60):
        """A step: waits until the condition (on files the program or its commands write) holds,
        looking again every few milliseconds; the program may have ended meanwhile."""
        self.step(f"wait until {what}")
        deadline = time.monotonic() + seconds
        while not condition():
            self._require(time.monotonic() < deadline, f"{what} did not happen within {seconds} s")
            time.sleep(0.02)

    def window(self, title, timeout=TIMEOUT):
        """Waits for the newest window of this program with the title (text or pattern)."""
        shown = title.pattern if hasattr(title, "pattern") else title
        self.step(f'find the window "{shown}"')
        window = self._wait(lambda m: m.find(title), f'the window "{shown}"', timeout)
        pid = self.x.window_pid(window.id)
        self._require(pid is None or pid == self.process.pid,
                   f"the window 0x{window.id:x} belongs to process {pid}, not to "
                   f"{self.process.pid}")
        return window

    def current(self, window):
        """The window as the latest map shows it, or None when it is closed."""
        self.idle()
        return self.map.get(window.id)

    def gone(self, window, timeout=TIMEOUT):
        self.step(f'wait until "{window.title}" is closed')
        self._wait(lambda m: m.get(window.id) is None, f'"{window.title}" to close', timeout)

    # -- input

    @staticmethod
    def _shown(what):
        if isinstance(what, tuple):
            return f"({what[0]}, {what[1]})"
        return repr(what) if isinstance(what, (Gadget, Row, Entry)) else f'"{what}"'

    def _target(self, window, what, kind):
        if isinstance(what, tuple):
            return what, self._shown(what)
        if isinstance(what, (Gadget, Row, Entry)):
            return what.centre(), self._shown(what)
        fresh = self.map.get(window.id)
        self._require(fresh is not None, f'the window "{window.title}" is closed')
        gadget = fresh.gadget(what, kind)
        if gadget is None:
            entry = next((e for e in fresh.entries if e.text == what), None)
            if entry is not None:
                return entry.centre(), f'the menu entry "{what}"'
            self.fail(f'"{window.title}" shows no {kind or "gadget"} "{what}"; it shows '
                      f"{fresh.texts()}")
        return gadget.centre(), f'"{what}"'

    def _pointer_over(self, window, point):
        """Raises and focuses the window and moves the pointer over the point of it."""
        self.x.raise_and_focus(window.id)
        rx, ry = self.x.to_root(window.id, *point)
        top = self.x.top_window_at(rx, ry)
        self._require(top == window.id,
                   f"the point ({rx}, {ry}) of \"{window.title}\" is covered by window 0x{top:x}")
        self.x.pointer_to(rx, ry)

    def click_unwaited(self, window, what, kind=None):
        """Clicks the gadget without waiting for the program to answer (for work that runs on
        while the program is to stay answering)."""
        point, _ = self._target(window, what, kind)
        self._pointer_over(window, point)
        self.x.button(1, True)
        self.x.button(1, False)
        self.x.sync()

    def click(self, window, what, kind=None, button=1, double=False, held=()):
        """Clicks the gadget of the window that shows the text (or the given element or point),
        with the modifier keys held ("shift", "ctrl", "alt"), and waits until the program is
        idle."""
        shown = "+".join([*held, self._shown(what)])
        self.step(f'click {shown} in "{window.title}"')
        point, _ = self._target(window, what, kind)
        self._pointer_over(window, point)
        keys = [self.x.MODIFIER_KEYSYMS[m.lower()] for m in held]
        for keysym in keys:
            self.x.key(keysym, True)
        for _ in range(2 if double else 1):
            self.x.button(button, True)
            self.x.button(button, False)
        for keysym in reversed(keys):
            self.x.key(keysym, False)
        self.idle()
        self._check_reports()

    def press(self, window, what, kind=None):
        """Presses and holds the pointer over the target (released by release())."""
        self.step(f'press {self._shown(what)} in "{window.title}"')
        point, _ = self._target(window, what, kind)
        self._pointer_over(window, point)
        self.x.button(1, True)
        self.idle()

    def drag_to(self, window, what, kind=None):
        """Moves the held pointer over the target and waits until the program is idle."""
        self.step(f'drag to {self._shown(what)} in "{window.title}"')
        point, _ = self._target(window, what, kind)
        rx, ry = self.x.to_root(window.id, *point)
        self.x.pointer_to(rx, ry)
        self.idle()

    def release(self, window, what=None, kind=None):
        shown = "the pointer"
        if what is not None:
            point, shown = self._target(window, what, kind)
            self._pointer_over(window, point)
        self.step(f'release {shown} in "{window.title}"')
        self.x.button(1, False)
        self.idle()

    def type_text(self, window, text):
        """Types the text into the window (its focused field) and waits until idle."""
        self.step(f'type {text!r} into "{window.title}"')
        self._keys_to(window)
        for char in text:
            keysym, shifted = self.x.char_keys(char)
            if shifted:
                self.x.key(X.SHIFT_KEYSYM, True)
            self.x.key(keysym, True)
            self.x.key(keysym, False)
            if shifted:
                self.x.key(X.SHIFT_KEYSYM, False)
        self.idle()
        self._check_reports()

    def key(self, window, name, *modifiers, times=1):
        """Presses and releases the named key (an X keysym name) with the modifiers held."""
        shown = "+".join([*modifiers, name]) + (f" {times} times" if times > 1 else "")
        self.step(f'press the key {shown} in "{window.title}"')
        self._keys_to(window)
        held = [self.x.MODIFIER_KEYSYMS[m.lower()] for m in modifiers]
        for keysym in held:
            self.x.key(keysym, True)
        keysym = self.x.keysym(name)
        for _ in range(times):
            self.x.key(keysym, True)
            self.x.key(keysym, False)
        for keysym in reversed(held):
            self.x.key(keysym, False)
        self.idle()
        self._check_reports()

    def choose(self, window, button, entry):
        """Opens the menu of the button that shows the text (or of the given button) and chooses
        the entry: presses the button (a menu that opens only when the held pointer leaves the
        button is pulled down out of it), moves to the entry in the popup and lets go there."""
        self.press(window, button, "button")
        fresh = self.map.get(window.id)
        if fresh is not None and not fresh.entries:
            face = button if isinstance(button, Gadget) else fresh.gadget(button, "button")
            self._pointer_over(window, (face.centre()[0], face.rect[3] + 4))
            fresh = self.idle().get(window.id)
        self._require(fresh is not None and fresh.entries,
                   f'"{button}" opened no menu in "{window.title}"')
        choice = next((e for e in fresh.entries if e.text == entry), None)
        self._require(choice is not None,
                   f'the menu of "{button}" has no entry "{entry}"; it shows '
                   f"{[e.text for e in fresh.entries]}")
        self.release(window, choice)

    def popup_choose(self, window, what, entry):
        """Opens the popup menu of the element or point (the right button held over it), moves to
        the entry and lets go there."""
        self.step(f'popup menu of {self._shown(what)} in "{window.title}": "{entry}"')
        point, _ = self._target(window, what, None)
        self._pointer_over(window, point)
        self.x.button(3, True)
        fresh = self.idle().get(window.id)
        choice = next((e for e in fresh.entries if e.text == entry), None) if fresh else None
        if choice is None:
            self.x.button(3, False)
            self.idle()
            self.fail(f'the popup menu in "{window.title}" has no entry "{entry}"; it shows '
                      f"{[e.text for e in fresh.entries] if fresh else []}")
        self._pointer_over(window, choice.centre())
        self.idle()
        self.x.button(3, False)
        self.idle()
        self._check_reports()

    def field_after(self, window, label, kind="input"):
        """The text field (or the gadget of another kind) to the right of the label, on its
        row."""
        fresh = self.map.get(window.id) or window
        mark = fresh.gadget(label, "label")
        self._require(mark is not None, f'"{window.title}" shows no label "{label}"; it shows '
                                     f"{fresh.texts()}")
        middle = (mark.rect[1] + mark.rect[3]) // 2
        fields = [g for g in fresh.gadgets if g.kind == kind and g.rect[0] >= mark.rect[2] - 2
                  and g.rect[1] <= middle < g.rect[3]]
        self._require(fields, f'"{window.title}" has no field right of "{label}"')
        return min(fields, key=lambda g: g.rect[0])

    def replace_text(self, window, field, text):
        """Clicks into the field, deletes what it holds and types the text."""
        self.click(window, field)
        fresh = self.map.get(window.id) or window
        now = next((g for g in fresh.gadgets if g.kind == "input" and g.rect == field.rect), field)
        if now.text:
            self.key(window, "Delete", times=len(now.text))
            self.key(window, "BackSpace", times=len(now.text))
        self.type_text(window, text)

    def _keys_to(self, window):
        """Gives the window the focus; a pointer outside it is brought to its middle (a pointer
        inside stays where the last click left it)."""
        self.x.raise_and_focus(window.id)
        if self.x.top_window_at(*self.x.pointer()) != window.id:
            fresh = self.map.get(window.id) or window
            self._pointer_over(window, (fresh.width // 2, fresh.height // 2))

    # -- evidence

    def screenshot(self, window, name):
        """Saves the window as the user sees it into build/test/screens/journeys/<journey>/."""
        path = os.path.join(self.screens, f"{self.name}_{name}.png")
        self.step(f'screenshot of "{window.title}" into {os.path.relpath(path, self.build)}')
        self.x.raise_and_focus(window.id)
        self.idle()
        self._import(window, path)
        return path

    def check_drawn(self, path, window, element, inset=0, darker=15):
        """Fails unless the element's rect in the screenshot holds ink: pixels near black, as the
        dark text of a message or a button gives (the faces and frames round a blank text are
        lighter). For a text of small marks ("..."), whose smoothed pixels are greys, look inside
        the frame (inset pixels in from each side) for pixels darker than a greater percentage."""
        fresh = self.map.get(window.id) or window
        x1, y1, x2, y2 = element.rect
        x1, y1, x2, y2 = x1 + inset, y1 + inset, x2 - inset, y2 - inset
        result = subprocess.run(
            ["convert", path, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
             "-colorspace", "Gray", "-threshold", f"{darker}%", "-format", "%[fx:(1-mean)*w*h]",
             "info:"], capture_output=True, text=True, timeout=60)
        self._require(result.returncode == 0, f"convert failed: {result.stderr.strip()}")
        ink = float(result.stdout)
        self.check(ink >= 4, f'{element!r} of "{fresh.title}" shows no text in '
                                f"{os.path.relpath(path, self.build)} ({ink:.0f} dark pixels)")

    def _import(self, window, path):
        result = subprocess.run(["import", "-window", f"0x{window.id:x}", path],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            self.fail(f"import could not take the screenshot: {result.stderr.strip()}")

    def _failure_evidence(self):
        """Prints the last map and saves a screenshot of every window of the program."""
        if self.map is None:
            return
        if self.process.poll() is not None:
            self.map = UiMap("")
        print(f"journey {self.name}: the program's windows at the failure:\n"
              f"{self.map.describe()}", flush=True)
        for window in self.map.windows:
            path = os.path.join(self.screens, f"{self.name}_failure_{window.id:x}.png")
            try:
                self.x.raise_and_focus(window.id)
                self._import(window, path)
                print(f"journey {self.name}: screenshot {path} ({window.title})", flush=True)
            except (JourneyFailure, subprocess.SubprocessError, OSError):
                pass

    def _check_reports(self):
        """Fails on a sanitizer report or a caught fault in the log."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            stderr = f.read()
        for mark in SANITIZER_MARKS:
            if mark in stderr:
                at = stderr.index(mark)
                excerpt = stderr[max(0, stderr.rfind("\n", 0, at - 200)):at + 3000]
                self.fail(f"sanitizer report on standard error:\n{excerpt}")
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                log = f.read()
        except FileNotFoundError:
            log = ""
        if "exception fault:" in log:
            at = log.index("exception fault:")
            self.fail(f"the log tells of a fault: {log[at:at + 200]!r}")

    def _stop_program(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            # SIGTERM runs the quit sequence, which may stop at a question nobody answers.
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()

    # -- reading what the program wrote

    def data_root(self):
        return self.folder

    def file_text(self, *parts):
        path = os.path.join(self.data_root(), *parts)
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()


class Stations:
    """The windows two_stations leaves open: this journey's main window, scene list and x-sheet
    window; the second station, its main window and scene list. None where none was opened."""

    def __init__(self):
        self.main_a = self.scenes_a = self.xsheet_a = None
        self.b = self.main_b = self.scenes_b = None


class Station(Journey):
    """Another station working on a journey's data tree: the same program installed in a folder
    of its own with a HOME of its own (so another user of the shared tree, with a user number of
    its own), on the journey's display. Its steps are the journey's; its windows, map and
    standard error are its own, the data tree and its log "tamlodbg" the journey's."""

    def __init__(self, journey, name):
        self.__dict__.update(journey.__dict__)
        self.journey = journey
        self.name = f"{journey.name}_{name}"
        self.folder = f"{journey.folder}_{name}"
        self.program = os.path.join(self.folder, "program", "tamlo")
        self.map_path = os.path.join(self.folder, "ui.map")
        self.stderr_path = os.path.join(self.folder, "stderr.txt")
        self.process = None
        self.stderr = None
        self.map = None
        self.pings = 0
        self.stations = []

    def data_root(self):
        return self.journey.folder

    def step(self, name):
        self.journey.step(f"[{self.name}] {name}")


def run(command):
    """Runs an outside tool (sox, convert, ...) and answers its output; raises when it fails."""
    result = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.strip()}")
    return result.stdout


def colour_at_middle(path):
    """The (r, g, b) of the picture file's middle pixel, as ImageMagick reads it."""
    text = run(["convert", path, "-gravity", "center", "-crop", "1x1+0+0", "+repage", "-format",
                "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"])
    return tuple(int(v) for v in text.split())


def mean_colour(path, x, y, size=9):
    """The mean (r, g, b) of the size x size square centred on the point of the picture file, as
    ImageMagick reads it."""
    text = run(["convert", path, "-crop", f"{size}x{size}+{x - size // 2}+{y - size // 2}", "+repage",
                "-format", "%[fx:255*mean.r] %[fx:255*mean.g] %[fx:255*mean.b]", "info:"])
    return tuple(float(v) for v in text.split())


def player_view_points(j, player):
    """The middle of the player's view and a point near its left edge: the view lies above the
    position slider, the widest scroller."""
    slider = max((g for g in j.current(player).gadgets if g.kind == "scroller"),
                 key=lambda g: g.rect[2] - g.rect[0])
    middle = ((slider.rect[0] + slider.rect[2]) // 2, slider.rect[1] // 2)
    return middle, (slider.rect[0] + 16, middle[1])


def levels_played(j, xsheet, paths, frames=1):
    """Loads each picture file as an item and puts it into the first frames of its own level
    (the first file into level A, the next into B, ...), then plays the scene and shows its first
    frame. Answers the player window, the x-sheet's table and cell(level, row), the point of that
    cell of the table."""
    for path in paths:
        j.load_item(xsheet, path)
    table = next(g for g in j.current(xsheet).gadgets if g.kind == "gadget" and g.rect[0] > 0)
    column = 84  # the width of a level column of the table

    def cell(level, row=0):
        return table.rect[0] + 40 + level * column, table.rect[1] + 35 + row * 21

    for level, path in enumerate(paths):
        j.click(xsheet, cell(0))
        for _ in range(level):
            j.key(xsheet, "Right")
        for _ in range(frames):
            j.type_text(xsheet, os.path.splitext(os.path.basename(path))[0] + "\n")
        j.key(xsheet, "Escape")
    j.click(xsheet, cell(0))
    j.click(xsheet, "Play")
    player = j.window(re.compile(r'^Playback: scene "'), timeout=10)
    frame_field = next(g for g in j.current(player).gadgets if g.kind == "input")
    j.replace_text(player, frame_field, "1\n")
    return player, table, cell


def disc_over_gradient_played(j, xsheet, radius):
    """Two picture levels made by ImageMagick at 552 x 414, A an opaque blue gradient without
    red, B a red disc of the radius on transparency in its middle, played as levels_played does.
    Answers the player, the table, cell(level, row), the middle of the player's view and the
    colour the view shows there."""
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    run(["convert", "-size", "552x414", "gradient:rgb(0,40,90)-rgb(0,160,230)", "-alpha", "off",
         os.path.join(pictures, "ground.png")])
    run(["convert", "-size", "552x414", "xc:none", "-fill", "rgb(255,0,0)", "-draw",
         f"circle 276,207 {276 + radius},207", os.path.join(pictures, "disc.png")])
    player, table, cell = levels_played(
        j, xsheet, [os.path.join(pictures, name) for name in ("ground.png", "disc.png")])
    middle, _ = player_view_points(j, player)
    return player, table, cell, middle, mean_colour(j.screenshot(player, "sharp"), *middle)


def level_focus_typed(j, xsheet, table, cell, level, focus):
    """The level's "Focus:" in its level properties (from its column head's popup menu) typed as
    focus, the program then idle. Answers the level properties window."""
    j.popup_choose(xsheet, (cell(level)[0], table.rect[1] + 12), "Level properties")
    properties = j.window("Level properties", timeout=10)
    j.replace_text(properties, j.field_after(properties, "Focus:"), f"{focus}\n")
    j.idle()
    return properties


def disc_red_profiles(j, player, radius, fractions):
    """The frames "To file" writes at "Normal quality" and at "Final quality" of the disc of
    disc_over_gradient_played: for each quality the red at the frame's middle and at the
    fractions of the disc's radius out along its middle row, the radius scaled to the frame's
    height."""
    frames = os.path.join(j.folder, "frames")
    os.makedirs(frames, exist_ok=True)
    profiles = {}
    for quality in ("Normal quality", "Final quality"):
        path = os.path.join(frames, quality.split()[0].lower() + ".png")
        width, height = player_frame_file(j, player, quality, path)
        scaled = radius * height / 414
        profiles[quality] = [mean_colour(path, int(width // 2 + f * scaled), height // 2, 5)[0]
                             for f in (0, *fractions)]
    return profiles


def menu_entry(j, window, button, entry):
    """Chooses the entry of a choice button's menu: the button pressed (its menu opens when the
    held pointer leaves it), the pointer let go on the entry."""
    j.press(window, button, "button")
    if not j.current(window).entries:
        face = j.current(window).gadget(button, "button")
        j.drag_to(window, (face.centre()[0], face.rect[3] + 4))
    j.release(window, next(e for e in j.current(window).entries if e.text == entry))


def colours_near(colour, wanted, reach=3):
    """Each channel of the colour within reach of the wanted one."""
    return all(abs(a - b) <= reach for a, b in zip(colour, wanted))


def rectangle_over_ground_played(j, xsheet, ground, rectangle, frames):
    """Two picture levels made by ImageMagick at 320 x 240, A opaque in the ground colour, B a
    rectangle (80, 60 to 240, 180) in the rectangle colour on a transparent picture, played as
    levels_played does for the frames."""
    pictures = os.path.join(j.folder, "pictures")
    os.makedirs(pictures)
    run(["convert", "-size", "320x240", f"xc:rgb{ground}", os.path.join(pictures, "ground.png")])
    run(["convert", "-size", "320x240", "xc:none", "-fill", f"rgb{rectangle}", "-draw",
         "rectangle 80,60 240,180", os.path.join(pictures, "rectangle.png")])
    return levels_played(j, xsheet, [os.path.join(pictures, name)
                                     for name in ("ground.png", "rectangle.png")], frames=frames)


def check_view_colours(j, player, name, rectangle, ground):
    """The player's view of rectangle_over_ground_played at normal quality, then rendered at
    final quality ("This frame"), shows the rectangle and the ground beside it in the colours."""
    middle, edge = player_view_points(j, player)
    for quality in ("normal", "final"):
        if quality == "final":
            menu_entry(j, player, "Final quality", "This frame")
        shot = j.screenshot(player, f"{name}_{quality}")
        for what, point, wanted in (("rectangle", middle, rectangle), ("ground", edge, ground)):
            shown = mean_colour(shot, *point)
            j.check(colours_near(shown, wanted),
                    f"with {name} at {quality} quality the {what} shows {shown}, not {wanted}")


def avi_frames(j, scenes, out, name):
    """The scene list's current scene saved with "Save to file" as the AVI movie of the name in
    the folder out, then decoded by ffmpeg into the PNG files of the folder "stills" beside it;
    answers the frame files in order."""
    j.save_scene_to_file(scenes, out, name, "AVI")
    movie = os.path.join(out, name)
    j.wait_for("the AVI movie", lambda m: os.path.exists(movie)
               and m.find("Save scene to file") is None, timeout=60)
    j.idle()
    stills = os.path.join(out, "stills")
    os.makedirs(stills)
    decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, os.path.join(stills, "%03d.png")],
                             capture_output=True, text=True, timeout=120)
    j.check(decoded.returncode == 0, f"ffmpeg cannot read the movie: {decoded.stderr.strip()}")
    return sorted(glob.glob(os.path.join(stills, "*.png")))


def effects_page(j, xsheet, point):
    """The cell at the point of the x-sheet's table made the cursor cell and the side panel's
    Effects page shown; answers the page's list of effects."""
    j.click(xsheet, point)
    j.click(xsheet, "Effects")
    return next(g for g in j.current(xsheet).gadgets if g.kind == "list")


def effect_cell(j, xsheet, effects, name, point, value):
    """The effect of the Effects page pasted into the cursor cell (at the point of the table),
    its begin and end values typed in the cell's "Adjust effect" dialog, OK."""
    j.popup_choose(xsheet, next(r for r in effects.rows if r.text == name), "Paste to the X-sheet")
    j.popup_choose(xsheet, point, "Adjust effect")
    dialog = j.window(re.compile(f"^{name}: "), timeout=10)
    for label in ("Begin:", "End:"):
        j.replace_text(dialog, j.field_after(dialog, label), f"{value}\n")
    j.click(dialog, "OK.")
    j.gone(dialog)


def player_frame_file(j, player, quality, path):
    """The frame written by the player's "To file" in that quality ("Normal quality", "Final
    quality") into the picture file: the folder and the name typed into its file selector, "Save"
    clicked. Answers the width and height of the file as ImageMagick reads it."""
    menu_entry(j, player, "To file", quality)
    selector = j.window("Save current frame to file", timeout=10)
    j.replace_text(selector, j.field_after(selector, "Path:"), os.path.dirname(path) + "\n")
    j.replace_text(selector, j.field_after(selector, "File:"), os.path.basename(path))
    j.click(selector, "Save", "button")
    j.gone(selector)
    j.idle()
    j.check(os.path.exists(path), f"To file at {quality} wrote no {path}")
    return tuple(int(v) for v in run(["identify", "-format", "%w %h", path]).split())


def list_rows(ui_map, window):
    """The texts of every list row of the window as the map shows it now ([] when it is gone)."""
    fresh = ui_map.get(window.id)
    return [r.text for g in fresh.gadgets for r in g.rows] if fresh else []


def dark_frames(movie):
    """For each picture of the movie as ffmpeg decodes it, whether it is mostly dark (as the
    clapper board, white writing on black)."""
    lumas = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-vf", "scale=8:8,format=gray",
                            "-f", "rawvideo", "-"], capture_output=True, check=True,
                           timeout=60).stdout
    return [sum(lumas[k:k + 64]) < 64 * 128 for k in range(0, len(lumas), 64)]


def timelapse_status(ui_map, panel):
    """The Timelapse panel's status label: the label on the gauge's row."""
    window = ui_map.get(panel.id)
    gauge = next((g for g in window.gadgets if g.kind == "gauge"), None)
    labels = [g.text for g in window.gadgets if g.kind == "label" and gauge is not None and
              g.rect[1] == gauge.rect[1]]
    return labels[0] if labels else None


def check_box_point(j, window, text):
    """The point of a check box's box (a check box answers only there)."""
    g = j.current(window).gadget(text, "check")
    j.check(g is not None, f'"{window.title}" shows no check box "{text}"')
    return g.rect[0] + 10, (g.rect[1] + g.rect[3]) // 2


def camera_layer_list(window):
    """The camera content's layer list: the list whose last row is the camera row."""
    return next(g for g in window.gadgets if g.kind == "list" and g.rows
                and g.rows[-1].text == "No mover")


def camera_row_window(j, xsheet):
    """The mover level window opened from the x-sheet's Record menu, its camera row current."""
    camera = j.mover_window(xsheet)
    j.click(camera, camera_layer_list(j.current(camera)).rows[-1])
    j.wait_for("the camera row current", lambda m: "current" in camera_layer_list(
        m.get(camera.id)).rows[-1].flags, timeout=10)
    return camera


def pointer_dragged(j, window, start, end, steps=5):
    """A press at start, the pointer moved to end in steps (the program idle after each), the
    release there: a drag as a hand makes it."""
    j.press(window, start)
    for step in range(1, steps + 1):
        j.x.pointer_to(*j.x.to_root(window.id, *(round(a + (b - a) * step / steps)
                                                 for a, b in zip(start, end))))
        j.idle()
    j.release(window)


def canvas_pixels(j, window, name):
    """The canvas view of a screenshot of the level window (the largest plain gadget): its width
    and its RGB bytes, and the box the picture's white paper takes in it."""
    png = j.screenshot(window, name)
    view = max((g for g in j.map.get(window.id).gadgets if g.kind == "gadget"),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))
    x1, y1, x2, y2 = view.rect
    rgb = subprocess.run(["convert", png, "-crop", f"{x2 - x1}x{y2 - y1}+{x1}+{y1}", "+repage",
                          "-depth", "8", "rgb:-"], capture_output=True, timeout=60).stdout
    width = x2 - x1
    pixels = [tuple(rgb[i:i + 3]) for i in range(0, len(rgb) - 2, 3)]
    whites = [i for i, p in enumerate(pixels) if p == (255, 255, 255)]
    j.check(whites, f"the canvas in {png} shows no white paper")
    box = (min(i % width for i in whites), min(i // width for i in whites),
           max(i % width for i in whites) + 1, max(i // width for i in whites) + 1)
    return (x1, y1), width, pixels, box


def largest_view(window):
    """A content's view (the camera view, the picture canvas): the window's largest view
    gadget."""
    return max((g for g in window.gadgets if g.kind in ("view", "gadget")),
               key=lambda g: (g.rect[2] - g.rect[0]) * (g.rect[3] - g.rect[1]))


def item_strip(ui_map, level):
    """The level window's item strip: the rightmost list of its side panel."""
    window = ui_map.get(level.id)
    return max((g for g in window.gadgets if g.kind == "list"), key=lambda g: g.rect[0])


def strip_rows(ui_map, level):
    """The names of the rows of the level window's item strip."""
    return [r.text for r in item_strip(ui_map, level).rows]


def file_pixels(j, path, width, height, form="rgb"):
    """The pixels of a picture file as an independent reader reads them, as raw bytes of the form
    ("rgb" or "rgba"): ImageMagick, or for Targa files ffmpeg, which keeps to their origin field.
    Fails the journey unless the reader reads the file at width x height."""
    if path.endswith(".tga"):
        pixel_format = "rgb24" if form == "rgb" else form
        command = ["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pixel_format,
                   "-"]
    else:
        command = ["convert", path, "-depth", "8", f"{form}:-"]
    result = subprocess.run(command, capture_output=True, timeout=60)
    j.check(result.returncode == 0 and len(result.stdout) == len(form) * width * height,
            f"{command[0]} does not read {path} at {width}x{height}: "
            f"{result.stderr.decode(errors='replace')[:200]}")
    return result.stdout


def files_bytes(paths):
    """The bytes of each of the files that is there when it is read, by path: a file the program
    writes beside its target and renames, or deletes, may go between the listing and the read."""
    found = {}
    for p in paths:
        try:
            with open(p, "rb") as f:
                found[p] = f.read()
        except (FileNotFoundError, IsADirectoryError):
            pass
    return found


def folder_names(folder):
    """The sorted names in a folder; none when it is not there."""
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []
