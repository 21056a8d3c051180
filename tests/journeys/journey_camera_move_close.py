#!/usr/bin/env python3
"""A camera move drawn on the camera row of the x-sheet's mover level window and not yet captured
is not lost without a word: "Close", a tab to another content, the x-sheet window's "Close" and
"Edit" on a picture item, "Record" chosen again and the program's "Quit" ask first. "Cancel" in
the question keeps the camera row with the drawn path (the second point's X and Y as dragged) and
every window; "Close" in it closes the window (the x-sheet window, the program), "Continue" shows
the other content (the pictures with the item current after "Edit") or opens the window afresh.
A window in which nothing was drawn, and one whose move was captured under a name ("Capture", the
item then listed in the level), close without a question."""
import os
import re
import subprocess

from steps import Journey, camera_row_window, item_strip, largest_view, pointer_dragged

QUESTION = "has not been captured and will be lost"


def question_of(ui_map):
    return next((w for w in ui_map.windows if QUESTION in w.message()), None)


def asked_and_cancelled(j, camera, values, go_on, what):
    """The question about the drawn move comes, offering "Cancel" and go_on; "Cancel" keeps the
    window with the path."""
    j.wait_for(f"the question when {what}", lambda m: question_of(m), timeout=10)
    question = question_of(j.map)
    j.check(question.gadget(go_on, "button") is not None,
            f"when {what} the question offers {question.texts('button')}")
    j.click(question, "Cancel", "button")
    j.gone(question)
    j.check(j.current(camera) is not None, f'"Cancel" when {what} closed the window')
    j.check(point_values(j, camera) == values,
            f"after \"Cancel\" when {what} the point shows {point_values(j, camera)}, not {values}")


def point_values(j, camera):
    window = j.current(camera)
    return j.field_after(window, "X:").text, j.field_after(window, "Y:").text


def drawn_path(j, camera):
    """A press in the view starts a motion path; the drag places its second point."""
    x1, y1, x2, y2 = largest_view(j.current(camera)).rect
    start = (x1 + (x2 - x1) // 3, y1 + (y2 - y1) // 2)
    end = (x1 + 2 * (x2 - x1) // 3, y1 + (y2 - y1) // 3)
    pointer_dragged(j, camera, start, end)
    values = point_values(j, camera)
    j.check(all(v.strip() for v in values), f"the dragged point shows no values {values}")
    return values


with Journey("camera_move_close") as j:
    main = j.first_start()
    scenes, xsheet = j.new_scene_xsheet(main, "shot-1")

    # Nothing drawn: the window closes at once.
    camera = camera_row_window(j, xsheet)
    j.click(camera, "Close", "button")
    j.gone(camera)
    j.check(question_of(j.map) is None, "closing a window without a drawn move asks a question")

    # Drawn and not captured: "Close" asks; "Cancel" keeps the window and the path.
    camera = camera_row_window(j, xsheet)
    values = drawn_path(j, camera)
    j.click(camera, "Close", "button")
    j.wait_for("the question about the move not captured", lambda m: question_of(m), timeout=10)
    question = question_of(j.map)
    j.screenshot(question, "question")
    j.check(question.message().endswith('press "Capture" to keep it.'),
            f"the question reads {question.message()!r}")
    j.check(j.current(camera) is not None, "the window closed before the question was answered")
    j.click(question, "Cancel", "button")
    j.gone(question)
    j.check(j.current(camera) is not None, "\"Cancel\" closed the window")
    j.check(point_values(j, camera) == values,
            f"after \"Cancel\" the point shows {point_values(j, camera)}, not {values}")
    j.screenshot(camera, "kept")

    # Asked again, "Close" closes it.
    j.click(camera, "Close", "button")
    j.wait_for("the question again", lambda m: question_of(m), timeout=10)
    question = question_of(j.map)
    j.click(question, "Close", "button")
    j.gone(question)
    j.gone(camera)

    # A tab to another content asks too: "Cancel" stays on the camera row with the path,
    # "Continue" shows the pictures.
    camera = camera_row_window(j, xsheet)
    values = drawn_path(j, camera)
    j.click(camera, "Pictures", "button")
    j.wait_for("the question before the pictures", lambda m: question_of(m), timeout=10)
    question = question_of(j.map)
    j.check(question.gadget("Continue", "button") is not None,
            f"the question offers {question.texts('button')}")
    j.click(question, "Cancel", "button")
    j.gone(question)
    j.check(point_values(j, camera) == values,
            f"after \"Cancel\" the point shows {point_values(j, camera)}, not {values}")
    j.click(camera, "Pictures", "button")
    j.wait_for("the question again", lambda m: question_of(m), timeout=10)
    j.click(question_of(j.map), "Continue", "button")
    j.wait_for("the pictures shown", lambda m: m.get(camera.id).gadget("X:", "label") is None
               and m.get(camera.id).gadget("Onion:", "check") is not None, timeout=10)
    j.click(camera, "Close", "button")
    j.gone(camera)
    j.check(question_of(j.map) is None, "closing the pictures asks about the camera move")

    # "Edit" on a picture item in the x-sheet window asks too: "Cancel" stays on the camera row
    # with the path, "Continue" shows the pictures with the item current.
    picture = os.path.join(j.folder, "pic1.png")
    subprocess.run(["convert", "-size", "64x48", "xc:white", "-fill", "black", "-draw",
                    "circle 32,24 32,8", picture], check=True)
    j.load_item(xsheet, picture)
    j.replace_text(xsheet, j.field_after(xsheet, "Item:"), "pic1")
    camera = camera_row_window(j, xsheet)
    values = drawn_path(j, camera)
    j.click(xsheet, "Edit", "button")
    asked_and_cancelled(j, camera, values, "Continue", '"Edit" shows a picture')
    j.check(j.current(camera).gadget("X:", "label") is not None,
            '"Cancel" when "Edit" shows a picture left the camera row')
    j.click(xsheet, "Edit", "button")
    j.wait_for('the question when "Edit" shows a picture again', lambda m: question_of(m), timeout=10)
    j.click(question_of(j.map), "Continue", "button")
    j.wait_for("the pictures shown with the item current",
               lambda m: m.get(camera.id).gadget("X:", "label") is None
               and "on" in m.get(camera.id).gadget("Pictures", "button").flags
               and "current" in next((r.flags for r in item_strip(m, camera).rows
                                      if r.text == "pic1"), ()), timeout=10)
    j.screenshot(camera, "edit_continued")
    j.click(camera, "Close", "button")
    j.gone(camera)

    # The x-sheet window's Close, "Record" chosen again and the program's Quit ask too; "Cancel"
    # keeps every window and the path.
    camera = camera_row_window(j, xsheet)
    values = drawn_path(j, camera)
    j.click(xsheet, "Close", "button")
    asked_and_cancelled(j, camera, values, "Close", "the x-sheet window closes")
    j.check(j.current(xsheet) is not None, "\"Cancel\" closed the x-sheet window")
    j.choose(xsheet, "Record", "Movers")
    asked_and_cancelled(j, camera, values, "Continue", "Record is chosen again")
    j.click(main, "Quit")
    asked_and_cancelled(j, camera, values, "Close", "the program quits")
    j.check(j.current(main) is not None, "\"Cancel\" ended the program")
    j.screenshot(camera, "kept_after_quit")
    # "Continue" opens the window afresh, on the camera row without the path.
    j.choose(xsheet, "Record", "Movers")
    j.wait_for("the question when Record is chosen again", lambda m: question_of(m), timeout=10)
    j.click(question_of(j.map), "Continue", "button")
    camera = j.window(re.compile(r"^Record: "), timeout=10)
    j.click(camera, "Close", "button")
    j.gone(camera)
    j.check(question_of(j.map) is None, "the window opened afresh asks about a move")

    # Captured under a name: no question, and the item is in the level.
    camera = camera_row_window(j, xsheet)
    drawn_path(j, camera)
    j.replace_text(camera, j.field_after(j.current(camera), "Item:"), "pan1")
    j.click(camera, "Capture", "button")
    j.wait_for("the captured move in the level",
               lambda m: any(g.kind == "list" and any(r.text == "pan1" for r in g.rows)
                             for g in m.get(camera.id).gadgets), timeout=10)
    j.click(camera, "Close", "button")
    j.gone(camera)
    j.check(question_of(j.map) is None, "closing after the move was captured asks a question")

    # A move drawn when the program quits: "Close" in the question goes on with the quit.
    camera = camera_row_window(j, xsheet)
    drawn_path(j, camera)
    j.click(main, "Quit")
    j.wait_for("the question when the program quits", lambda m: question_of(m), timeout=10)
    j.click(question_of(j.map), "Close", "button")
    question = j.window("Attention!", timeout=10)
    j.click(question, "Don't save")
    status = j.exited()
    j.check(status == 0, f"the program ended with status {status}")
